/*
 * Builds the plug-in popup afresh on every press and carries out the chosen entry. While it
 * builds, CreatePluginMenu writes each row's root index or submenu pointer back into the table.
 * OnPopupMenuSelection then matches the selection against those fields to find the row. A chosen
 * row sends an editor command, sets a parameter through a host-bracketed edit, or opens a target
 * once PluginMenuMayOpen accepts it under mOpenRules.
 */
#include "editor/ISBInfoMenuZx.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "editor/EditorCommand.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug::igraphics;

namespace
{

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The real path of an existing file or folder; false when it does not exist.
bool RealPath(const std::string& path, std::string& real)
{
  // realpath resolves links and relative parts into buf, which must hold PATH_MAX bytes.
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf))
    return false;
  real = buf;
  return true;
}

} // namespace

// An https address keeps the browser wording. An existing folder or file gets its own wording, and
// a path that stat cannot find falls back to the browser wording.
std::string NoOpenerMessage(const std::string& target)
{
  const char* what = "this address in a web browser";
  struct stat st;
  if (!StartsWith(target, "https://") && ::stat(target.c_str(), &st) == 0)
    what = S_ISDIR(st.st_mode) ? "this folder in a file manager" : "this file";
  return std::string("No program to open it was found (xdg-open).\nOpen ") + what + ":\n" + target;
}

bool PluginMenuMayOpen(const PluginMenuOpenRules& rules, const char* target, std::string& path)
{
  path.clear();
  if (!target || !*target)
    return false;
  const std::string t = target;
  if (StartsWith(t, "https://"))
  {
    // Under the site: the prefix followed by the end, a slash, a query or a fragment.
    const std::string& site = rules.sitePrefix;
    if (site.empty() || !StartsWith(site, "https://") || !StartsWith(t, site))
      return false;
    // The character after the prefix must be the end, '/', '?' or '#', so a prefix ending in
    // "docs" does not admit "docsx".
    const char next = t.size() > site.size() ? t[site.size()] : '\0';
    if (next != '\0' && next != '/' && next != '?' && next != '#')
      return false;
    // Whitespace, quotes, angle brackets and backslashes make the address unacceptable.
    if (t.find_first_of(" \t\r\n\"'<>\\") != std::string::npos)
      return false;
    path = t;
    return true;
  }
  std::string file = StartsWith(t, "file://") ? t.substr(7) : t;
  if (file.empty() || file[0] != '/')
    return false;
  std::string real;
  // Resolving first means a link inside an allowed folder is judged by where it actually leads.
  if (!RealPath(file, real))
    return false;
  struct stat st;
  if (::stat(real.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
    return false;
  // Each folder is resolved as well, so both sides compare in real form; empty or missing folders
  // are skipped. Comparing against root plus "/" keeps /a/bc from counting as inside /a/b.
  for (const std::string& folder : rules.folders)
  {
    std::string root;
    if (folder.empty() || !RealPath(folder, root))
      continue;
    if (real == root || StartsWith(real, root + "/"))
    {
      // The caller receives the resolved path, not the target as given.
      path = real;
      return true;
    }
  }
  return false;
}

ISBInfoMenuZx::ISBInfoMenuZx(IGEditorDelegate* plug, const IRECT& bounds, const ISVG& offImage, const ISVG& onImage,
                             const IPluginMenuItem* items, int nItems, bool hoverHighlight)
  : IControl(bounds), IBitmapBase(IBitmap()), IBSVGPairLook(offImage, onImage, hoverHighlight), mPlug(plug)
{
  AttachIControl(this);
  // A null table or a non-positive count leaves the menu with its title only.
  if (items && nItems > 0)
    mItems.assign(items, items + nItems);
}

void ISBInfoMenuZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mPressed = true;
  SetDirty(false);
  CreatePluginMenu();
}

void ISBInfoMenuZx::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  mPressed = false;
  SetDirty(false);
}

void ISBInfoMenuZx::OnMouseOver(float x, float y, const IMouseMod& mod) { SetMouseOver(*this, true); }

void ISBInfoMenuZx::OnMouseOut()
{
  mPressed = false;
  SetMouseOver(*this, false);
}

void ISBInfoMenuZx::CreatePluginMenu()
{
  // Rebuilding on each press lets checks and choices reflect the parameters' current values. The
  // group slots and their count start over too.
  mMenu.Clear();
  mMenu.SetChosenItemIdx(-1);
  mNGroups = 0;
  for (auto& m : mGroupMenus)
    m = nullptr;
  // The title sits at root index 0, which the selection handler skips.
  mMenu.AddItem(">> Plugin menu <<", -1, IPopupMenu::Item::kTitle);
  mMenu.AddSeparator();

  // Last build's submenu pointers are cleared first, so a stale pointer cannot match a selection.
  for (IPluginMenuItem& row : mItems)
    row.submenu = nullptr;
  for (IPluginMenuItem& row : mItems)
  {
    const char* text = row.text ? row.text : "";
    const iplug::IParam* p = mPlug ? mPlug->GetParam(row.tag) : nullptr;
    switch (row.kind)
    {
    case kPluginMenuSeparator: mMenu.AddSeparator(); break;
    case kPluginMenuToggle:
    {
      // The item count before adding is the new item's position, which is later compared with the
      // chosen index.
      row.rootIndex = mMenu.NItems();
      IPopupMenu::Item* item = mMenu.AddItem(text);
      item->SetChecked(p && static_cast<int>(p->Value()) == 1);
      item->SetEnabled(row.enabled);
      break;
    }
    case kPluginMenuChoice:
    {
      auto* sub = new IPopupMenu();
      mMenu.AddItem(text, sub)->SetEnabled(row.enabled);
      if (p)
      {
        for (int i = 0; i < p->NDisplayTexts(); ++i)
          sub->AddItem(p->GetDisplayText(i));
        sub->CheckItemAlone(static_cast<int>(p->Value()));
      }
      row.submenu = sub;
      break;
    }
    case kPluginMenuCommand:
    case kPluginMenuOpen:
      row.rootIndex = mMenu.NItems();
      mMenu.AddItem(text)->SetEnabled(row.enabled);
      break;
    case kPluginMenuSubmenuHead:
    {
      auto* sub = new IPopupMenu();
      // Only groups 0 and 1 fill mGroupMenus; other groups still get their submenu.
      if (row.group >= 0 && row.group < 2)
      {
        mGroupMenus[row.group] = sub;
        ++mNGroups;
      }
      mMenu.AddItem(text, sub)->SetEnabled(row.enabled);
      // Disabled entries are left out, so a position inside a submenu counts only the group's
      // enabled entries.
      for (IPluginMenuItem& entry : mItems)
        if (entry.enabled && entry.kind == kPluginMenuSubmenuEntry && entry.group == row.group)
        {
          sub->AddItem(entry.text ? entry.text : "");
          entry.submenu = sub;
        }
      break;
    }
    default: break; // submenu entries come with their head
    }
  }
  if (GetUI())
    GetUI()->CreatePopupMenu(*this, mMenu, mRECT);
}

void ISBInfoMenuZx::OnPopupMenuSelection(IPopupMenu* selectedMenu, int valIdx)
{
  if (!selectedMenu)
    return;
  // The chosen index is read from the menu itself; valIdx plays no part.
  const int i = selectedMenu->GetChosenItemIdx();
  // The first row pointing at this submenu decides. For a group, that is its first enabled entry,
  // whose tag is sent after the picked position is stored for the command to read.
  if (selectedMenu != &mMenu)
  {
    for (const IPluginMenuItem& row : mItems)
    {
      if (row.submenu != selectedMenu)
        continue;
      if (row.kind == kPluginMenuSubmenuEntry && row.tag != -1)
      {
        mLastSubmenuIndex = i;
        SendEditorCommand(*this, row.tag);
      }
      else if (row.kind == kPluginMenuChoice && row.tag != -1)
        SetChoiceParamItem(row.tag, i);
      return;
    }
    return;
  }
  // Index 0 is the title; a negative index means nothing was chosen.
  if (i <= 0)
    return;
  for (const IPluginMenuItem& row : mItems)
  {
    if (row.rootIndex != i || !(row.kind == kPluginMenuToggle || row.kind == kPluginMenuCommand ||
                                row.kind == kPluginMenuOpen))
      continue;
    // Command rows need a non-negative tag. A toggle sends 0 when the parameter reads 1, and 1
    // otherwise.
    if (row.kind == kPluginMenuOpen)
      OpenItem(row);
    else if (row.kind == kPluginMenuCommand && row.tag >= 0)
      SendEditorCommand(*this, row.tag);
    else if (row.kind == kPluginMenuToggle && row.tag != -1 && mPlug && mPlug->GetParam(row.tag))
      ToggleParamItem(row.tag, static_cast<int>(mPlug->GetParam(row.tag)->Value()) == 1 ? 0.0 : 1.0);
    return;
  }
}

void ISBInfoMenuZx::OpenItem(const IPluginMenuItem& item)
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  std::string path;
  if (PluginMenuMayOpen(mOpenRules, item.address, path))
  {
    // Without a desktop opener (xdg-open) the user gets the address to open by hand.
    if (!g->OpenURL(path.c_str()))
      g->ShowMessageBox(NoOpenerMessage(path).c_str(), item.text ? item.text : "", kMB_OK);
    return;
  }
  // Only a missing local file is worth a word; other targets are refused quietly.
  const char* a = item.address ? item.address : "";
  // An existing file outside the allowed folders also lands here and reads as not found.
  if (a[0] == '/' || std::strncmp(a, "file://", 7) == 0)
  {
    std::string message = "Not found:\n";
    message += a;
    g->ShowMessageBox(message.c_str(), item.text ? item.text : "", kMB_OK);
  }
}

void ISBInfoMenuZx::SetParamItem(int paramIdx, double value)
{
  iplug::IParam* p = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  if (!p)
    return;
  // On the step and within the range. The controls follow after the gesture: a host may set the
  // parameter back to its own value inside beginEdit.
  const double normalized = std::clamp(p->ToNormalized(p->Constrain(value)), 0.0, 1.0);
  // Bracketed, so that hosts record the menu's change as one edit.
  mPlug->BeginInformHostOfParamChangeFromUI(paramIdx);
  mPlug->SendParameterValueFromUI(paramIdx, normalized);
  mPlug->EndInformHostOfParamChangeFromUI(paramIdx);
  mPlug->SendParameterValueFromDelegate(paramIdx, p->Value(), false);
}

void ISBInfoMenuZx::ToggleParamItem(int paramIdx, double value)
{
  const iplug::IParam* p = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  // Nothing is sent when the parameter already holds the value, so the host never sees an empty
  // edit.
  if (!p || p->Value() == value)
    return;
  SetParamItem(paramIdx, value);
}

void ISBInfoMenuZx::SetChoiceParamItem(int paramIdx, int entry)
{
  const iplug::IParam* p = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  // Picking the entry that is already current sends nothing.
  if (!p || static_cast<int>(p->Value()) == entry)
    return;
  SetParamItem(paramIdx, static_cast<double>(entry));
}

void ISBInfoMenuZx::Draw(IGraphics& g)
{
  // With mDrawSVG false the icon is hidden, but a press still opens the menu.
  if (mDrawSVG)
    DrawLook(g, *this, mPressed);
}
