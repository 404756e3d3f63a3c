#pragma once
// The editor's rotary knob: the framework knob, whose arc can show a live level (written by the
// idle work) while the pointer keeps showing the parameter value.
#include "platform/igraphics/IControls.h"

class IVKnobControlZx : public iplug::igraphics::IVKnobControl
{
public:
  using IVKnobControl::IVKnobControl;

  void DrawWidget(iplug::igraphics::IGraphics& g) override;

  // The angle the arc ends at: the level's when shown, else the value's.
  float GetTrackAngle() const;

  bool mShowLevel = false;
  // Normalised value of the knob's own parameter, 0..1.
  float mLevel = 0.f;
};
