#pragma once
// A picture: one SVG scaled into the rectangle, always fully opaque. It takes the mouse over its
// rectangle and does nothing with it.
#include "platform/igraphics/IControl.h"

class ISVGControlZx : public iplug::igraphics::IControl
{
public:
  ISVGControlZx(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::ISVG& svg) : IControl(bounds), mSVG(svg)
  {
  }

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override {}
  void Draw(iplug::igraphics::IGraphics& g) override;

private:
  iplug::igraphics::ISVG mSVG;
};
