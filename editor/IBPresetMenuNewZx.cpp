/*
 * Draws and drives the preset bar. Clicks on the arrows step through the store's factory list
 * followed by its user list, restoring entries in place or, when user presets go through files, by
 * setting mFilePath and sending the load command. A click on the name sends the rescan command and
 * rebuilds the popup menu. The menu's remembered item positions and per-category index lists let
 * OnPopupMenuSelection map a chosen item back to a store entry. The load and save commands read
 * mFilePath through GetPresetBarPath, so it is set before Send, and each file command is followed
 * by the plug-in's message, if any.
 */
#include "editor/IBPresetMenuNewZx.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Kelvane3.h"
#include "editor/EditorBuilder.h"
#include "editor/EditorCommand.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsUTF8.h"
#include "state/PresetStore.h"

using namespace iplug::igraphics;

namespace
{

// Indexes into PresetBarSettings::commands; slots 4 (after reset) and 5 (after a preset change)
// are used by number.
enum ECommandSlot
{
  kLoad = 0,
  kSave,
  kSaveDefault,
  kRescan
};

// The bar covers the name field and both arrows.
IRECT Bounds(const PresetBarSettings& s)
{
  // The union of the three rectangles, so clicks anywhere on the arrows or the name reach this
  // control.
  return IRECT(std::min({s.nameField.L, s.prevButton.L, s.nextButton.L}),
               std::min({s.nameField.T, s.prevButton.T, s.nextButton.T}),
               std::max({s.nameField.R, s.prevButton.R, s.nextButton.R}),
               std::max({s.nameField.B, s.prevButton.B, s.nextButton.B}));
}

} // namespace

IBPresetMenuNewZx::IBPresetMenuNewZx(Kelvane3* plug, const PresetBarSettings& settings)
  : IControl(Bounds(settings)), mPlug(plug),
    mSettings(settings)
{
  mText = settings.text;
  SetAcceptsDrops(true); // preset files dragged onto the bar
}

std::string IBPresetMenuNewZx::EllipsizeName(const char* name, int m)
{
  const std::string s = name ? name : "";
  // Characters, not bytes: a cut never falls inside one (a byte that does not decode counts as one).
  const std::vector<size_t> starts = CharacterStarts(s);
  const int length = static_cast<int>(starts.size());
  // Names shorter than m characters come back whole, and so do an m below 7 and an empty name.
  // Otherwise the result keeps half-2 leading and m-half-3 trailing characters around the
  // 5-character " ... ", m in all: with m 19 and a 25-character name, that is characters 0-6, then
  // 18-24.
  if (m < 7 || s.empty() || length < m)
    return s;
  const int half = m / 2;
  // Maps a character index to its byte offset; an index at or past the end gives the string's
  // size, so substr takes the rest.
  auto at = [&](int c) { return c < length ? starts[static_cast<size_t>(c)] : s.size(); };
  return s.substr(0, at(half - 2)) + " ... " + s.substr(at(length - (m - half) + 3));
}

k3state::EPresetFileProblem IBPresetMenuNewZx::DropProblem(const char* path) const
{
  using k3state::EPresetFileProblem;
  const std::string p = path ? path : "";
  // The length is checked before the file, so an over-long path is refused even if the file
  // exists.
  if (p.size() > kMaxPresetBarPathChars)
    return EPresetFileProblem::kPathTooLong;
  // The name decides nothing: the load reads what the file holds, as "Load preset ..." does.
  return k3state::PresetPathProblem(p.c_str());
}

std::string IBPresetMenuNewZx::CurrentPresetName() const
{
  const iplug::IPreset* p = mPlug ? mPlug->GetPreset(mPlug->GetCurrentPresetIdx()) : nullptr;
  if (!p)
    return std::string();
  // strnlen bounds the read at kMaxPresetNameLen - 1 bytes, so a name with no terminator inside
  // the array stops there.
  return std::string(p->mName, strnlen(p->mName, iplug::kMaxPresetNameLen - 1));
}

int IBPresetMenuNewZx::NPresetsTotal() const
{
  const IPresetListHolder* s = mSettings.store;
  // Positions run over the factory list first, then the user list; with no store there are none.
  return s ? s->mFactoryPresets.GetSize() + s->mUserPresets.GetSize() : 0;
}

const iplug::IPreset* IBPresetMenuNewZx::EntryAt(int position) const
{
  const IPresetListHolder* s = mSettings.store;
  if (!s || position < 0)
    return nullptr;
  const int nFactory = s->mFactoryPresets.GetSize();
  // Example: with 40 factory and 3 user presets, position 41 is user entry 1.
  return position < nFactory ? s->mFactoryPresets.Get(position) : s->mUserPresets.Get(position - nFactory);
}

void IBPresetMenuNewZx::Send(int which)
{
  // Only the six command slots are valid; any other index sends nothing.
  if (which < 0 || which >= 6)
    return;
  SendEditorCommand(*this, mSettings.commands[which]);
  // Slots 0 to 3 are the file commands. The message is read from the plug-in after the command
  // ran, and only when the slot holds a command.
  if (which <= kRescan && mSettings.commands[which] != -1)
    ShowPresetMessage();
}

void IBPresetMenuNewZx::ShowPresetMessage()
{
  IGraphics* g = GetUI();
  // No box appears when the plug-in left no message.
  if (g && mPlug && mPlug->mPresetMessage.GetLength() > 0)
    g->ShowMessageBox(mPlug->mPresetMessage.Get(), kMessageTitle, kMB_OK);
}

bool IBPresetMenuNewZx::TakePath(const std::string& path, bool save)
{
  if (path.size() <= kMaxPresetBarPathChars)
  {
    mFilePath = path;
    return true;
  }
  mFilePath.clear();
  if (mPlug)
    mPlug->ReportPresetFileProblem(save, nullptr, k3state::EPresetFileProblem::kPathTooLong);
  ShowPresetMessage();
  return false;
}

void IBPresetMenuNewZx::Restore(const iplug::IPreset* preset, bool all)
{
  if (!mPlug || !preset)
    return;
  // The params-only flag is raised before the restore and always lowered after it, so a later
  // restore takes the whole preset unless it asks again.
  if (!all)
    mPlug->mPresetParamsOnly = true;
  // Every store entry is copied into framework slot 0 and restored from there.
  mPlug->CopyPresetToSlot(preset, 0);
  mPlug->RestorePreset(0);
  mPlug->mPresetParamsOnly = false;
}

void IBPresetMenuNewZx::RestorePosition(int position)
{
  const iplug::IPreset* e = EntryAt(position);
  if (!e)
    return;
  // The position is recorded before the load, whether or not the file load then succeeds.
  mCurrentPosition = position;
  const int nFactory = mSettings.store ? mSettings.store->mFactoryPresets.GetSize() : 0;
  // User entries with userPresetsThroughFiles load from fileFolder/name.openExt; factory entries,
  // and user entries otherwise, restore from memory, parameters only.
  if (position >= nFactory && mSettings.userPresetsThroughFiles)
  {
    if (TakePath(mSettings.fileFolder + "/" + e->mName + "." + mSettings.openExt, false))
    {
      // The file load also takes parameters only: the flag is held across the load command.
      mPlug->mPresetParamsOnly = true;
      Send(kLoad);
      mPlug->mPresetParamsOnly = false;
    }
  }
  else
    Restore(e, false);
  Send(5);
}

void IBPresetMenuNewZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mPressedPrev = mPressedNext = false;
  const int n = NPresetsTotal();
  // The current position clamped to the store. With no position yet (-1), i is 0, so next restores
  // entry 1 and prev only sets the position to 0.
  const int i = std::clamp(std::max(mCurrentPosition, 0), 0, std::max(n - 1, 0));
  if (mSettings.showArrows && mSettings.prevButton.Contains(x, y))
  {
    // At the first entry prev does not wrap; it only fixes the position, -1 when the store is
    // empty.
    if (i <= 0)
      mCurrentPosition = n == 0 ? -1 : 0;
    else
      RestorePosition(i - 1);
    mPressedPrev = true;
  }
  else if (mSettings.showArrows && mSettings.nextButton.Contains(x, y))
  {
    // At the last entry next does not wrap; the position becomes n-1.
    if (i + 1 < n)
      RestorePosition(i + 1);
    else
      mCurrentPosition = n - 1;
    mPressedNext = true;
  }
  else if (mSettings.nameField.Contains(x, y))
  {
    // The rescan goes out before the menu is built, so the menu reads the store after that command
    // ran; its message, if any, shows first.
    Send(kRescan);
    SetDirty(false);
    CreatePresetMenu();
  }
  // Redraws for the pressed arrow images set above.
  SetDirty(false);
}

void IBPresetMenuNewZx::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  // Any release clears both pressed images, wherever the mouse is.
  mPressedPrev = mPressedNext = false;
  SetDirty(false);
}

void IBPresetMenuNewZx::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // Each rectangle is tested on its own; Draw uses these flags for the hover wash and the white
  // name.
  mOverName = mSettings.nameField.Contains(x, y);
  mOverPrev = mSettings.prevButton.Contains(x, y);
  mOverNext = mSettings.nextButton.Contains(x, y);
  IControl::OnMouseOver(x, y, mod);
  SetDirty(false);
}

void IBPresetMenuNewZx::OnMouseOut()
{
  mPressedPrev = mPressedNext = mOverName = mOverPrev = mOverNext = false;
  IControl::OnMouseOut();
  SetDirty(false);
}

bool IBPresetMenuNewZx::OnDrop(const char* str)
{
  // A null or empty string is refused without a message.
  if (!str || !*str)
    return false;
  // Only an existing preset file, whole; the path is data, never a format.
  const k3state::EPresetFileProblem problem = DropProblem(str);
  if (problem != k3state::EPresetFileProblem::kNone)
  {
    // A refused drop empties mFilePath, so a later command cannot read the previous path, and the
    // reason is reported together with the dropped path.
    mFilePath.clear();
    if (mPlug)
      mPlug->ReportPresetFileProblem(false, str, problem);
    ShowPresetMessage();
    return false;
  }
  // The path is stored before Send so that the load command reads it through GetPresetBarPath.
  mFilePath = str;
  Send(kLoad);
  SetDirty(false);
  // The load command leaves a message exactly when it failed.
  return mPlug && mPlug->mPresetMessage.GetLength() == 0;
}

void IBPresetMenuNewZx::OnDropRefused(const char* why)
{
  mFilePath.clear();
  // With no reason given, the message says nothing was dropped.
  if (mPlug)
    mPlug->SetPresetFailure("Could not load the preset", why && *why ? why : "nothing was dropped");
  ShowPresetMessage();
}

void IBPresetMenuNewZx::OnResize() { SetDirty(false); }

void IBPresetMenuNewZx::CreatePresetMenu()
{
  // Every rebuild starts from empty menus and lists; the item positions recorded below are what
  // OnPopupMenuSelection compares against.
  mMenu.Clear();
  mMenu.SetChosenItemIdx(-1);
  mCategoryMenus.assign(mSettings.categories.size(), nullptr);
  mCategoryIndexes.assign(mSettings.categories.size(), {});
  mFactoryIndexes.clear();
  mFactoryMenu = mUserMenu = nullptr;

  mMenu.AddItem(">> Preset menu <<", -1, IPopupMenu::Item::kTitle);
  mMenu.AddSeparator();
  // Each position is taken from NItems() just before its add, so it counts the title and the
  // separators.
  mLoadPos = mMenu.NItems();
  mMenu.AddItem("Load preset ...");
  mResetPos = mMenu.NItems();
  mMenu.AddItem("Reset to default");
  mMenu.AddSeparator();
  mSavePos = mMenu.NItems();
  mMenu.AddItem("Save preset ...");
  mSaveDefaultPos = mMenu.NItems();
  mMenu.AddItem("Save as default");

  const IPresetListHolder* s = mSettings.store;
  const int nFactory = s ? s->mFactoryPresets.GetSize() : 0;
  const int nCategories = static_cast<int>(mSettings.categories.size());
  // The indexes of the factory presets whose mGroup is c, in store order; with no store nFactory
  // is 0 and the list is empty.
  auto inCategory = [&](int c) {
    std::vector<int> list;
    for (int i = 0; i < nFactory; ++i)
      if (s->mFactoryPresets.Get(i)->mGroup == c)
        list.push_back(i);
    return list;
  };
  // Category 0 ("Top" in MakePresetBarSettings) goes straight into the main menu after one
  // separator. OnPopupMenuSelection relies on that when it subtracts mSaveDefaultPos + 2: with
  // mSaveDefaultPos 6, item 8 is entry 0 of that list.
  if (nCategories > 0)
  {
    mCategoryIndexes[0] = inCategory(0);
    if (!mCategoryIndexes[0].empty())
    {
      mMenu.AddSeparator();
      for (int i : mCategoryIndexes[0])
        mMenu.AddItem(s->mFactoryPresets.Get(i)->mName);
      mCategoryMenus[0] = &mMenu;
    }
  }
  // Each further category with presets gets its own submenu; an empty category gets no item and
  // keeps a null menu pointer.
  for (int c = 1; c < nCategories; ++c)
  {
    mCategoryIndexes[static_cast<size_t>(c)] = inCategory(c);
    if (mCategoryIndexes[static_cast<size_t>(c)].empty())
      continue;
    auto* sub = new IPopupMenu();
    for (int i : mCategoryIndexes[static_cast<size_t>(c)])
      sub->AddItem(s->mFactoryPresets.Get(i)->mName);
    mMenu.AddItem(mSettings.categories[static_cast<size_t>(c)], sub);
    mCategoryMenus[static_cast<size_t>(c)] = sub;
  }
  // Presets of group -1 go to the "Factory" submenu; a group that matches neither -1 nor a
  // category index appears nowhere.
  mFactoryIndexes = inCategory(-1);
  if (s && !mFactoryIndexes.empty())
  {
    mMenu.AddSeparator();
    mFactoryMenu = new IPopupMenu();
    for (int i : mFactoryIndexes)
      mFactoryMenu->AddItem(s->mFactoryPresets.Get(i)->mName);
    mMenu.AddItem("Factory", mFactoryMenu);
  }
  // User presets keep store order, so item i maps to position nFactory + i.
  if (s && s->mUserPresets.GetSize() > 0)
  {
    mMenu.AddSeparator();
    mUserMenu = new IPopupMenu();
    for (int i = 0; i < s->mUserPresets.GetSize(); ++i)
      mUserMenu->AddItem(s->mUserPresets.Get(i)->mName);
    mMenu.AddItem("User", mUserMenu);
  }
  // The popup opens at the bar's rectangle; with no UI the menu is built but not shown.
  if (GetUI())
    GetUI()->CreatePopupMenu(*this, mMenu, mRECT);
}

void IBPresetMenuNewZx::PromptAndSend(bool save)
{
  IGraphics* g = GetUI();
  // Emptied before the dialog opens; only the callback sets it again, through TakePath.
  mFilePath.clear();
  if (!g)
    return;
  mDialogFolder.Set(mSettings.fileFolder.c_str());
  const std::string& ext = save ? mSettings.saveExt : mSettings.openExt;
  // The command goes out from the dialog's callback, after the path is taken. An over-long path
  // sends nothing and is reported by TakePath.
  g->PromptForFile(mDialogFile, mDialogFolder, save ? EFileAction::Save : EFileAction::Open, ext.c_str(),
                   [this, save](const WDL_String& file, const WDL_String&) {
                     if (TakePath(file.Get(), save))
                       Send(save ? kSave : kLoad);
                     SetDirty(false);
                   });
}

void IBPresetMenuNewZx::OnPopupMenuSelection(IPopupMenu* menu, int valIdx)
{
  if (!menu)
    return;
  const int i = menu->GetChosenItemIdx();
  const IPresetListHolder* s = mSettings.store;
  // Restores the factory entry found at index at of a category list; indexes past the list, which
  // the main menu's later items give, are ignored.
  auto pickFactory = [&](const std::vector<int>& indexes, int at) {
    if (at >= 0 && at < static_cast<int>(indexes.size()))
      RestorePosition(indexes[static_cast<size_t>(at)]);
  };
  if (menu == &mMenu)
  {
    // Index 0 is the title, and a negative index means no choice.
    if (i <= 0)
      return;
    if (i == mLoadPos)
      PromptAndSend(false);
    else if (i == mResetPos)
    {
      // Reset restores the store's init preset whole, not parameters only, then sends slot 4.
      if (s)
        Restore(&s->mInitPreset, true);
      Send(4);
    }
    else if (i == mSavePos)
      PromptAndSend(true);
    else if (i == mSaveDefaultPos)
      Send(kSaveDefault);
    else if (i > mSaveDefaultPos + 1 && !mCategoryIndexes.empty())
      pickFactory(mCategoryIndexes[0], i - mSaveDefaultPos - 2);
  }
  else if (menu == mFactoryMenu)
    pickFactory(mFactoryIndexes, i);
  else if (menu == mUserMenu && s)
  {
    // User item i is position nFactory + i, matching the split in RestorePosition.
    if (i >= 0 && i < s->mUserPresets.GetSize())
      RestorePosition(s->mFactoryPresets.GetSize() + i);
  }
  else
    for (size_t c = 1; c < mCategoryMenus.size(); ++c)
      if (menu == mCategoryMenus[c])
        pickFactory(mCategoryIndexes[c], i);
  SetDirty(false);
}

void IBPresetMenuNewZx::Draw(IGraphics& g)
{
  // Each arrow draws the hover wash first and then its on or off image, so the image lies over the
  // wash.
  if (mSettings.showArrows)
  {
    if (mOverPrev && mSettings.hoverHighlight)
      g.FillRoundRect(mSettings.hoverColor, mSettings.prevButton, 2.f, &mBlend);
    g.DrawSVG(mPressedPrev ? mSettings.prevOn : mSettings.prevOff, mSettings.prevButton, &mBlend);
    if (mOverNext && mSettings.hoverHighlight)
      g.FillRoundRect(mSettings.hoverColor, mSettings.nextButton, 2.f, &mBlend);
    g.DrawSVG(mPressedNext ? mSettings.nextOn : mSettings.nextOff, mSettings.nextButton, &mBlend);
  }
  const std::string name = CurrentPresetName();
  IText text = mText;
  // Hover turns the name white and keeps its alpha.
  if (mOverName)
    text.mFGColor = IColor(text.mFGColor.A, 255, 255, 255);
  // The name is drawn shortened to maxNameLength characters, while the tooltip set next carries it
  // whole.
  g.DrawText(text, EllipsizeName(name.c_str(), mSettings.maxNameLength).c_str(), mSettings.nameText, &mBlend);
  SetTooltip(("Preset menu: " + name).c_str());
}

PresetBarSettings MakePresetBarSettings(Kelvane3& plug, IGraphics* g, float left, float top)
{
  PresetBarSettings s;
  // The bar's rectangles are written at the header position (286, 8) and moved by (left-286,
  // top-8); with left 300 and top 8, everything shifts 14 to the right.
  const float dx = left - 286.f, dy = top - 8.f;
  auto at = [&](float l, float t, float r, float b) { return IRECT(l + dx, t + dy, r + dx, b + dy); };
  // The name field is 184 by 24 with its text inset 8 on each side; the arrows are 24 by 24 with a
  // 2-pixel gap between them.
  s.nameField = at(286.f, 8.f, 470.f, 32.f);
  s.nameText = at(294.f, 8.f, 462.f, 32.f);
  s.prevButton = at(470.f, 8.f, 494.f, 32.f);
  s.nextButton = at(496.f, 8.f, 520.f, 32.f);
  if (g)
  {
    // Without graphics the arrow images stay empty.
    s.prevOff = g->LoadSVG("button_prev_off.svg");
    s.prevOn = g->LoadSVG("button_prev_on.svg");
    s.nextOff = g->LoadSVG("button_next_off.svg");
    s.nextOn = g->LoadSVG("button_next_on.svg");
  }
  // The header's preset name style, the same whatever the colour theme.
  s.text = IText(16.f, k3editor::HexColorStrToIColor("#b4b7bc", 255), plug.mFontBold, EAlign::Center, EVAlign::Middle);
  // A list index is the mGroup value that a factory preset needs to land in that category; index 0
  // goes into the main menu.
  s.categories = {"Top", "Bass", "Drums", "Guitar", "Keys", "Vocals", "Mixbus", "Mastering", "Loudness"};
  // Slots 4 and 5 are -1, so a reset and a preset change send no further command.
  const int commands[6] = {kCmdLoadPreset, kCmdSavePreset, kCmdSaveDefaultPreset, kCmdRescanPresets, -1, -1};
  std::copy(std::begin(commands), std::end(commands), s.commands);
  s.store = &plug.mPresetStore;
  s.fileFolder = plug.mDataFolder.Get();
  s.openExt = s.saveExt = "qvx";
  return s;
}
