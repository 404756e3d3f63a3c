#pragma once
// The popup menu drawn inside the editor: a panel per open (sub)menu, check marks, greyed items,
// separators, submenu arrows, scrolling when a menu is taller than the editor, and the keyboard
// (arrows, Return, Escape).
#include <vector>

#include "platform/igraphics/IControl.h"
#include "platform/iplug/IPlugExport.h"

namespace iplug
{
namespace igraphics
{

class IPopupMenuControl : public IControl
{
public:
  IPopupMenuControl();

  // Opens the menu under (or above) the anchor; the caller hears the choice.
  void ShowMenu(IControl& caller, IPopupMenu& menu, const IRECT& anchor, int valIdx);
  bool IsShowing() const { return !mPanels.empty(); }
  // Closes without a choice; the caller hears null.
  void Dismiss();
  // Closes without telling anyone (the caller is going away).
  K3_BACKEND_API void CloseSilently();
  IControl* GetCaller() const { return mCaller; }

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;
  bool IsHit(float x, float y) const override { return IsShowing(); }

  // See IGraphics::FindPopupMenuItem.
  bool FindItem(const char* text, IRECT& bounds, bool& final, float* wheel = nullptr) const;

  static constexpr float kRowHeight = 20.f;
  static constexpr float kSeparatorHeight = 7.f;

private:
  struct Panel
  {
    IPopupMenu* menu = nullptr;
    IRECT bounds;
    std::vector<IRECT> rows; // at scroll 0, in editor coordinates
    float scroll = 0.f;      // how far the rows are moved up
    float contentH = 0.f;
    int hover = -1;
    int parentRow = -1;      // the row of the panel before that opened this one
  };

  IText ItemText() const;
  void LayoutPanel(Panel& panel, const IRECT& anchor, bool beside);
  // The row rectangle as shown (after scrolling), clipped to the panel.
  IRECT ShownRow(const Panel& panel, int row) const;
  // Panel and row under the point; -1 when none.
  void HitTest(float x, float y, int& panel, int& row) const;
  void OpenSubmenu(int panel, int row);
  void CloseFrom(int panel);
  void Choose(int panel, int row);
  void UpdateBounds();
  void SetHover(int panel, int row);

  std::vector<Panel> mPanels;
  IControl* mCaller = nullptr;
  IPopupMenu* mRoot = nullptr;
  int mValIdx = 0;
  bool mPressedInside = false;
};

} // namespace igraphics
} // namespace iplug
