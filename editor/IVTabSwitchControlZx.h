#pragma once
// A row or column of buttons bound to one choice parameter. Options: state 0 without a button
// (clicking the lit button returns to it) and two labels per button (selected, unselected).
#include <string>
#include <vector>

#include "platform/igraphics/IControl.h"

class IVTabSwitchControlZx : public iplug::igraphics::ISwitchControlBase, public iplug::igraphics::IVectorBase
{
public:
  enum class ESegment { First, Middle, Last };

  // direction: 0 stacked top to bottom, 1 side by side.
  IVTabSwitchControlZx(const iplug::igraphics::IRECT& bounds, int paramIdx, const std::vector<const char*>& labels,
                       const char* label, const iplug::igraphics::IVStyle& style, iplug::igraphics::EVShape shape,
                       int direction, bool pairedLabels, bool firstStateIsOff);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void OnInit() override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  bool IsHit(float x, float y) const override;
  void DrawWidget(iplug::igraphics::IGraphics& g) override;
  // The shown label, then each button's text as drawn.
  std::string GetShownText() const override;

  // Index of the first button containing the point, -1 for none.
  int GetButtonForPoint(float x, float y) const;
  void DrawButton(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r, bool pressed, bool hovered,
                  ESegment segment, bool disabled);
  // Buttons: one per state, less state 0 in the first-state-off mode.
  int NButtons() const;
  // The state the value stands for.
  int SelectedState() const;
  // The value a click on button i gives.
  double ValueForButton(int i) const;

  int mMouseOverButton = -1;
  std::vector<iplug::igraphics::IRECT> mButtons;
  std::vector<std::string> mTabLabels;
  int mDirection;
  bool mFirstStateIsOff;
  bool mPairedLabels;
};
