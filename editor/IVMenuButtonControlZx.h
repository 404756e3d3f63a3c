#pragma once
// A vector button showing the current choice of a choice parameter: a click opens the list of
// choices, the wheel steps through them (when enabled).
#include "platform/igraphics/IControl.h"

class IVMenuButtonControlZx : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  IVMenuButtonControlZx(const iplug::igraphics::IRECT& bounds, int paramIdx, const char* label,
                        const iplug::igraphics::IVStyle& style, bool wheelEnabled);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void DrawWidget(iplug::igraphics::IGraphics& g) override;
  void DrawValue(iplug::igraphics::IGraphics& g, bool mouseOver) override;

  bool mWheelEnabled;
};
