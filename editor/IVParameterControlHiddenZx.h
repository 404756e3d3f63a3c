#pragma once
// Links a parameter to the editor without showing anything: it receives the parameter's values.
#include "platform/igraphics/IControl.h"

class IVParameterControlHiddenZx : public iplug::igraphics::IControl
{
public:
  IVParameterControlHiddenZx(const iplug::igraphics::IRECT& bounds, int paramIdx) : IControl(bounds, paramIdx) {}
  void Draw(iplug::igraphics::IGraphics& g) override {}
};
