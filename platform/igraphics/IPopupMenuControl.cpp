/*
 * Shows a popup menu and its open submenus inside the editor as a stack of panels. ShowMenu lays
 * out the root panel at its anchor; hovering an item with a submenu, clicking it or pressing Right
 * pushes a panel beside that item's row, and CloseFrom pops panels from a given depth. Hit tests
 * run from the deepest panel down, so a submenu takes the mouse where it covers its parent. Choose
 * stores the index in the menu that holds the item, closes every panel, then tells the caller and
 * the root menu's function. Dismiss does the same with null. Panels taller than the editor scroll
 * by wheel or arrow keys.
 */
#include "platform/igraphics/IPopupMenuControl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/igraphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{

namespace
{

constexpr float kPad = 4.f;         // inside the panel, above the first and below the last row
constexpr float kCheckW = 22.f;     // the check-mark column
constexpr float kArrowW = 18.f;     // the submenu-arrow column
// UpdateBounds grows the control by this plus one to the right and bottom so the shadow is inside
// it.
constexpr float kShadow = 3.f;
const IColor kPanelColor(252, 46, 48, 52);
const IColor kFrameColor(255, 104, 106, 110);
const IColor kTextColor(255, 226, 228, 230);
const IColor kGreyedColor(255, 110, 112, 116);
const IColor kHoverColor(255, 82, 88, 98);
const IColor kSeparatorColor(255, 70, 72, 76);
const IColor kShadowColor(70, 0, 0, 0);

// E.g. item index 3 reads "4: Text" with prefix 1 and "004: Text" with prefix 2.
std::string ItemLabel(const IPopupMenu& menu, int i)
{
  std::string label = menu.GetItemText(i);
  if (menu.GetPrefix() == 1)
    label = std::to_string(i + 1) + ": " + label;
  else if (menu.GetPrefix() == 2)
  {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%03d: ", i + 1);
    label = buf + label;
  }
  return label;
}

// Depth first through the submenus; separators never match.
bool Contains(const IPopupMenu& menu, const char* text)
{
  for (int i = 0; i < menu.NItems(); ++i)
  {
    const IPopupMenu::Item* item = menu.GetItem(i);
    if (!item->GetIsSeparator() && std::strcmp(item->GetText(), text) == 0)
      return true;
    if (item->GetSubmenu() && Contains(*item->GetSubmenu(), text))
      return true;
  }
  return false;
}

} // namespace

IPopupMenuControl::IPopupMenuControl() : IControl(IRECT()) {}

IText IPopupMenuControl::ItemText() const
{
  return IText(14.f, kTextColor, "Roboto-Regular", EAlign::Near, EVAlign::Middle);
}

void IPopupMenuControl::ShowMenu(IControl& caller, IPopupMenu& menu, const IRECT& anchor, int valIdx)
{
  // A menu shown while another shows replaces it without calling back the old caller.
  mPanels.clear();
  mCaller = &caller;
  mRoot = &menu;
  mValIdx = valIdx;
  mPressedInside = false;
  Panel root;
  root.menu = &menu;
  LayoutPanel(root, anchor, false);
  mPanels.push_back(root);
  UpdateBounds();
}

// Row offsets are first measured from the panel top, with separators shorter, then moved to editor
// coordinates once the panel is placed. Width is the check column, the widest label and the arrow
// column (or 10 without arrows); a root panel is at least its anchor's width.
void IPopupMenuControl::LayoutPanel(Panel& panel, const IRECT& anchor, bool beside)
{
  IGraphics* g = GetUI();
  const IText text = ItemText();
  float textW = 0.f;
  panel.rows.clear();
  float y = kPad;
  bool anyArrow = false;
  for (int i = 0; i < panel.menu->NItems(); ++i)
  {
    const IPopupMenu::Item* item = panel.menu->GetItem(i);
    const float h = item->GetIsSeparator() ? kSeparatorHeight : kRowHeight;
    panel.rows.emplace_back(0.f, y, 0.f, y + h);
    y += h;
    if (!item->GetIsSeparator() && g)
    {
      IRECT r;
      textW = std::max(textW, g->MeasureText(text, ItemLabel(*panel.menu, i).c_str(), r));
    }
    anyArrow = anyArrow || item->GetSubmenu();
  }
  panel.contentH = y + kPad;
  // Without a UI the editor is taken as unbounded.
  const float editorW = g ? static_cast<float>(g->Width()) : 1e6f;
  const float editorH = g ? static_cast<float>(g->Height()) : 1e6f;
  float w = kCheckW + textW + (anyArrow ? kArrowW : 10.f);
  if (!beside)
    w = std::max(w, anchor.W());
  w = std::min(w, editorW);
  const float h = std::min(panel.contentH, editorH);

  float x, top;
  // A submenu overlaps its row by 2 on the right, flips left when it would pass the editor's right
  // edge, and starts kPad higher so its first row lines up with the parent row.
  if (beside)
  {
    x = anchor.R - 2.f;
    if (x + w > editorW)
      x = anchor.L - w + 2.f;
    top = anchor.T - kPad;
  }
  else
  {
    // E.g. an anchor from T=300 to B=320 in a 400-high editor with a 120-high panel: 320 + 120 >
    // 400, so it opens above at 180. When it fits neither below nor above, it sits against the
    // bottom edge.
    x = anchor.L;
    top = anchor.B;
    if (top + h > editorH)
      top = anchor.T - h >= 0.f ? anchor.T - h : editorH - h;
  }
  // Keeps the panel inside the editor; a panel taller than the editor was already cut to its
  // height and scrolls.
  x = std::clamp(x, 0.f, std::max(0.f, editorW - w));
  top = std::clamp(top, 0.f, std::max(0.f, editorH - h));
  panel.bounds = IRECT(x, top, x + w, top + h);
  for (IRECT& r : panel.rows)
    r = IRECT(x, top + r.T, x + w, top + r.B);
  panel.scroll = 0.f;
  panel.hover = -1;
}

IRECT IPopupMenuControl::ShownRow(const Panel& panel, int row) const
{
  // The row moved by the scroll and cut to the area between the paddings; a row scrolled out has
  // no area, which HitTest and FindItem rely on.
  const IRECT r = panel.rows[static_cast<size_t>(row)].GetVShifted(-panel.scroll);
  const IRECT inner = panel.bounds.GetPadded(0.f, kPad, 0.f, -kPad);
  return r.Intersect(inner);
}

void IPopupMenuControl::HitTest(float x, float y, int& panel, int& row) const
{
  panel = row = -1;
  // Deepest panel first. A point in a panel's padding returns that panel with row -1, so the press
  // is not a dismissal.
  for (int p = static_cast<int>(mPanels.size()) - 1; p >= 0; --p)
  {
    const Panel& pn = mPanels[static_cast<size_t>(p)];
    if (!pn.bounds.Contains(x, y))
      continue;
    panel = p;
    for (int r = 0; r < static_cast<int>(pn.rows.size()); ++r)
      if (ShownRow(pn, r).Contains(x, y))
      {
        row = r;
        break;
      }
    return;
  }
}

void IPopupMenuControl::UpdateBounds()
{
  IRECT all;
  // Union of all panels with their shadows.
  for (const Panel& p : mPanels)
    all = all.Union(p.bounds.GetPadded(0.f, 0.f, kShadow + 1.f, kShadow + 1.f));
  if (all != mRECT)
  {
    SetRECT(all);
    SetTargetRECT(all);
  }
  SetDirty(false);
}

void IPopupMenuControl::CloseFrom(int panel)
{
  // A negative panel closes all panels.
  if (panel < 0)
    panel = 0;
  if (panel < static_cast<int>(mPanels.size()))
    mPanels.erase(mPanels.begin() + panel, mPanels.end());
  // With no panels left the menu is hidden: caller and root are forgotten, the old area redraws
  // and the control shrinks to nothing.
  if (mPanels.empty())
  {
    mCaller = nullptr;
    mRoot = nullptr;
    if (!mRECT.Empty())
      InvalidateArea(mRECT);
    mRECT = mTargetRECT = IRECT();
    return;
  }
  UpdateBounds();
}

void IPopupMenuControl::OpenSubmenu(int panel, int row)
{
  const IPopupMenu::Item* item = mPanels[static_cast<size_t>(panel)].menu->GetItem(row);
  // Greyed items open no submenu.
  if (!item || !item->GetSubmenu() || !item->GetEnabled())
    return;
  // The submenu already open stays as it is, keeping its scroll and hover.
  if (panel + 1 < static_cast<int>(mPanels.size()) && mPanels[static_cast<size_t>(panel) + 1].menu == item->GetSubmenu())
    return;
  // Deeper panels close first, so only one chain of submenus is open.
  CloseFrom(panel + 1);
  Panel sub;
  sub.menu = item->GetSubmenu();
  sub.parentRow = row;
  LayoutPanel(sub, ShownRow(mPanels[static_cast<size_t>(panel)], row), true);
  mPanels.push_back(sub);
  UpdateBounds();
}

void IPopupMenuControl::SetHover(int panel, int row)
{
  if (panel < 0)
    return;
  Panel& p = mPanels[static_cast<size_t>(panel)];
  const IPopupMenu::Item* item = row >= 0 ? p.menu->GetItem(row) : nullptr;
  // Only choosable rows take the hover; separators, titles and greyed rows clear it.
  const int hover = item && !item->GetIsSeparator() && item->GetEnabled() && !item->GetIsTitle() ? row : -1;
  if (hover != p.hover)
  {
    p.hover = hover;
    SetDirty(false);
  }
  // On a plain item deeper panels close; on no item open submenus stay, so the mouse can cross to
  // them.
  if (hover >= 0 && item->GetSubmenu())
    OpenSubmenu(panel, hover);
  else if (hover >= 0)
    CloseFrom(panel + 1);
}

void IPopupMenuControl::Choose(int panel, int row)
{
  if (panel < 0 || row < 0)
    return;
  IPopupMenu* menu = mPanels[static_cast<size_t>(panel)].menu;
  const IPopupMenu::Item* item = menu->GetItem(row);
  if (!item)
    return;
  // Clicking a submenu entry opens it instead of choosing.
  if (item->GetSubmenu())
  {
    OpenSubmenu(panel, row);
    return;
  }
  // Titles and greyed items do nothing, and the menu stays open.
  if (!item->GetIsChoosable())
    return;
  menu->SetChosenItemIdx(row);
  // Copied before CloseFrom clears mCaller and mRoot.
  IControl* caller = mCaller;
  IPopupMenu* root = mRoot;
  const int valIdx = mValIdx;
  // Closed before the caller hears it: its handler may open the next menu.
  CloseFrom(0);
  if (caller)
    caller->OnPopupMenuSelection(menu, valIdx);
  // The root's function gets the submenu that holds the item, not the root.
  if (root && root->GetFunction())
    root->GetFunction()(menu);
}

void IPopupMenuControl::Dismiss()
{
  // With nothing shown nobody is called back.
  if (!IsShowing())
    return;
  IControl* caller = mCaller;
  IPopupMenu* root = mRoot;
  const int valIdx = mValIdx;
  CloseFrom(0);
  if (caller)
    caller->OnPopupMenuSelection(nullptr, valIdx);
  if (root && root->GetFunction())
    root->GetFunction()(nullptr);
}

// Closes every panel without calling anyone back.
void IPopupMenuControl::CloseSilently() { CloseFrom(0); }

void IPopupMenuControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  int panel, row;
  HitTest(x, y, panel, row);
  if (panel < 0)
  {
    Dismiss();
    return;
  }
  // ShowMenu clears this, so a release chooses only after a press inside the menu since it showed.
  mPressedInside = true;
  SetHover(panel, row);
}

void IPopupMenuControl::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  if (!mPressedInside)
    return;
  mPressedInside = false;
  int panel, row;
  HitTest(x, y, panel, row);
  // Chooses the row under the release, which need not be the row that was pressed.
  Choose(panel, row);
}

void IPopupMenuControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  int panel, row;
  HitTest(x, y, panel, row);
  SetHover(panel, row);
}

void IPopupMenuControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  int panel, row;
  HitTest(x, y, panel, row);
  SetHover(panel, row);
}

void IPopupMenuControl::OnMouseOut()
{
  for (Panel& p : mPanels)
    p.hover = -1;
  SetDirty(false);
}

void IPopupMenuControl::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  int panel, row;
  HitTest(x, y, panel, row);
  if (panel < 0)
    return;
  Panel& p = mPanels[static_cast<size_t>(panel)];
  const float maxScroll = std::max(0.f, p.contentH - p.bounds.H());
  // One wheel step moves three rows, kept between 0 and the rows hidden below; submenus close
  // since their rows moved.
  p.scroll = std::clamp(p.scroll - d * 3.f * kRowHeight, 0.f, maxScroll);
  CloseFrom(panel + 1);
  SetHover(panel, -1);
  SetDirty(false);
}

bool IPopupMenuControl::OnKeyDown(float x, float y, const IKeyPress& key)
{
  if (mPanels.empty())
    return false;
  // Keys act on the deepest panel.
  const int panel = static_cast<int>(mPanels.size()) - 1;
  Panel& p = mPanels.back();
  auto step = [&](int dir) {
    const int n = p.menu->NItems();
    int i = p.hover;
    for (int k = 0; k < n; ++k)
    {
      // Wraps around; from no hover (-1), Down starts at row 0. An empty menu changes nothing.
      i = (i + dir + n) % n;
      const IPopupMenu::Item* item = p.menu->GetItem(i);
      if (!item->GetIsSeparator() && item->GetEnabled() && !item->GetIsTitle())
      {
        p.hover = i;
        // Scroll the row into view.
        const IRECT& r = p.rows[static_cast<size_t>(i)];
        const float top = p.bounds.T + kPad, bottom = p.bounds.B - kPad;
        // Rows are in editor coordinates, so r.T - scroll is where the row shows now; the scroll
        // moves just enough to bring it between the paddings.
        if (r.T - p.scroll < top)
          p.scroll = r.T - top;
        if (r.B - p.scroll > bottom)
          p.scroll = r.B - bottom;
        CloseFrom(panel + 1);
        SetDirty(false);
        return;
      }
    }
  };
  switch (key.VK)
  {
    case kVK_DOWN: step(1); return true;
    case kVK_UP: step(-1); return true;
    // With no hover nothing opens, since GetItem gives null for -1.
    case kVK_RIGHT: OpenSubmenu(panel, p.hover); return true;
    case kVK_LEFT:
      // Left closes only the deepest submenu, never the root.
      if (panel > 0)
        CloseFrom(panel);
      return true;
    case kVK_RETURN: Choose(panel, p.hover); return true;
    case kVK_ESCAPE:
      if (panel > 0)
        CloseFrom(panel);
      else
        Dismiss();
      return true;
    // Every other key is taken while the menu shows.
    default: return true;
  }
}

// Finds where a pointer must go to reach the item with this text. Pass 0 looks for the item, pass
// 1 for an entry leading to a submenu that holds it, each from the deepest panel up. final tells
// whether bounds are the item itself.
bool IPopupMenuControl::FindItem(const char* text, IRECT& bounds, bool& final, float* wheel) const
{
  if (wheel)
    *wheel = 0.f;
  if (!text)
    return false;
  // The entry itself on an open panel, else the entry that opens the submenu holding it.
  for (int pass = 0; pass < 2; ++pass)
    for (int p = static_cast<int>(mPanels.size()) - 1; p >= 0; --p)
    {
      const Panel& pn = mPanels[static_cast<size_t>(p)];
      for (int r = 0; r < pn.menu->NItems(); ++r)
      {
        const IPopupMenu::Item* item = pn.menu->GetItem(r);
        const bool match = pass == 0 ? !item->GetIsSeparator() && std::strcmp(item->GetText(), text) == 0
                                     : item->GetSubmenu() && Contains(*item->GetSubmenu(), text);
        if (!match)
          continue;
        const IRECT shown = ShownRow(pn, r);
        // A match scrolled out of view has no area here.
        if (shown.HasArea())
        {
          bounds = shown;
          final = pass == 0;
          return true;
        }
        // Without wheel a hidden match is skipped and the search goes on.
        if (wheel)
        {
          // Scrolled out of view: the wheel over the panel's left edge brings it in.
          const IRECT& row = pn.rows[static_cast<size_t>(r)];
          *wheel = row.T - pn.scroll < pn.bounds.T ? 1.f : -1.f;
          // A 4 by 1 strip at the panel's left edge, halfway down. The wheel value is 1 for a row
          // above the view, because a positive step lowers the scroll in OnMouseWheel.
          bounds = IRECT(pn.bounds.L, pn.bounds.MH(), pn.bounds.L + 4.f, pn.bounds.MH() + 1.f);
          final = false;
          return true;
        }
      }
    }
  return false;
}

void IPopupMenuControl::Draw(IGraphics& g)
{
  const IText text = ItemText();
  for (const Panel& p : mPanels)
  {
    // Clears the last panel's row clip so the shadow and frame are drawn in full; later panels
    // draw over earlier ones.
    g.PathClipRegion();
    g.FillRect(kShadowColor, p.bounds.GetTranslated(kShadow, kShadow));
    g.FillRect(kPanelColor, p.bounds);
    g.DrawRect(kFrameColor, p.bounds.GetPadded(-0.5f));
    // Rows are clipped to the area between the paddings.
    g.PathClipRegion(p.bounds.GetPadded(0.f, kPad, 0.f, -kPad));
    for (int i = 0; i < p.menu->NItems(); ++i)
    {
      const IRECT r = p.rows[static_cast<size_t>(i)].GetVShifted(-p.scroll);
      // Skips rows wholly outside the panel; rows partly in the padding are cut by the clip.
      if (r.B < p.bounds.T || r.T > p.bounds.B)
        continue;
      const IPopupMenu::Item* item = p.menu->GetItem(i);
      if (item->GetIsSeparator())
      {
        g.DrawLine(kSeparatorColor, r.L + 6.f, r.MH(), r.R - 6.f, r.MH());
        continue;
      }
      if (i == p.hover)
        g.FillRect(kHoverColor, r.GetPadded(2.f, 0.f, -2.f, 0.f));
      const bool greyed = !item->GetEnabled();
      const IColor c = greyed ? kGreyedColor : kTextColor;
      if (item->GetChecked())
      {
        // A tick in the check column.
        const float cx = r.L + 0.5f * kCheckW, cy = r.MH();
        g.PathClear();
        g.PathMoveTo(cx - 4.5f, cy);
        g.PathLineTo(cx - 1.f, cy + 3.5f);
        g.PathLineTo(cx + 5.f, cy - 4.f);
        IStrokeOptions o;
        o.mCapOption = ELineCap::Round;
        o.mJoinOption = ELineJoin::Round;
        g.PathStroke(c, 1.8f, o);
      }
      // The label sits between the check column and the arrow column, grey when disabled.
      g.DrawText(text.WithFGColor(c), ItemLabel(*p.menu, i).c_str(), r.GetPadded(kCheckW, 0.f, -kArrowW, 0.f));
      if (item->GetSubmenu())
      {
        const float ax = r.R - 0.5f * kArrowW, ay = r.MH();
        g.FillTriangle(c, ax - 2.5f, ay - 4.f, ax + 2.5f, ay, ax - 2.5f, ay + 4.f);
      }
    }
    g.PathClipRegion();
    // Arrows where rows are scrolled out of view.
    const float maxScroll = p.contentH - p.bounds.H();
    if (maxScroll > 0.f)
    {
      const float mx = p.bounds.MW();
      // Up arrow while scrolled at all, down arrow until scrolled to the end.
      if (p.scroll > 0.f)
        g.FillTriangle(kTextColor, mx - 5.f, p.bounds.T + 4.f, mx + 5.f, p.bounds.T + 4.f, mx, p.bounds.T + 0.5f);
      if (p.scroll < maxScroll)
        g.FillTriangle(kTextColor, mx - 5.f, p.bounds.B - 4.f, mx + 5.f, p.bounds.B - 4.f, mx, p.bounds.B - 0.5f);
    }
  }
}

} // namespace igraphics
} // namespace iplug
