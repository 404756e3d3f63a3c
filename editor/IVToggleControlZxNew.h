#pragma once
// A two-state push toggle bound to a two-state parameter: the off text, or the on text in the
// inverted value colour, inside its button.
#include <string>

#include "platform/igraphics/IControl.h"

class IVToggleControlZxNew : public iplug::igraphics::ISwitchControlBase, public iplug::igraphics::IVectorBase
{
public:
  IVToggleControlZxNew(const iplug::igraphics::IRECT& bounds, int paramIdx, const char* label,
                       const iplug::igraphics::IVStyle& style, const char* offText, const char* onText);

  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override {}
  void OnResize() override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void DrawWidget(iplug::igraphics::IGraphics& g) override;
  void DrawValue(iplug::igraphics::IGraphics& g, bool mouseOver) override;
  // The shown label, then the on or the off text.
  std::string GetShownText() const override;

  std::string mOffText;
  std::string mOnText;
};
