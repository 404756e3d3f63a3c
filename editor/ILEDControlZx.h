#pragma once
// A round activity LED: a grey ring and a glow in the LED's hue whose size, lightness and weight
// follow the value (0..1) the idle work sends by control tag.
#include "platform/igraphics/IControls.h"

class ILEDControlZx : public iplug::igraphics::ILEDControl
{
public:
  using ILEDControl::ILEDControl;

  void Draw(iplug::igraphics::IGraphics& g) override;

  // Lightness of the glow (0.65 × value); also the fill's blend weight.
  float GetLightness() const;
  // The body: a square of side max(1, width / 2) centred in the rectangle.
  iplug::igraphics::IRECT GetBody() const;
  // The body scaled about its centre by 1 + lightness.
  iplug::igraphics::IRECT GetGlow() const;
};
