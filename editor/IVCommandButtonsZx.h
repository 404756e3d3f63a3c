#pragma once
// Two vector buttons that send an editor command on click and show a text that is not a parameter
// value: the "SOURCE" readout (its face never reacts to the mouse) and the push button.
#include <string>

#include "platform/igraphics/IControls.h"

class IVTextControl1Zx : public iplug::igraphics::IVSwitchControl
{
public:
  IVTextControl1Zx(const iplug::igraphics::IRECT& bounds, int commandId, const char* label, const char* text,
                   const iplug::igraphics::IVStyle& style, bool valueInButton);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void DrawWidget(iplug::igraphics::IGraphics& g) override;
  void DrawValue(iplug::igraphics::IGraphics& g, bool mouseOver) override;
  std::string GetShownText() const override;

  int mCommandId;
  std::string mValueText;
};

class IVPushControlZx : public iplug::igraphics::IVSwitchControl
{
public:
  IVPushControlZx(const iplug::igraphics::IRECT& bounds, int commandId, const char* label, const char* text,
                  const iplug::igraphics::IVStyle& style, bool valueInButton);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void Draw(iplug::igraphics::IGraphics& g) override;
  void DrawValue(iplug::igraphics::IGraphics& g, bool mouseOver) override;
  std::string GetShownText() const override;

  int mCommandId;
  std::string mValueText;
};
