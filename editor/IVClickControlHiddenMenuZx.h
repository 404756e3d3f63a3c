#pragma once
// An invisible area that sends its first command id when clicked with any button.
#include <array>

#include "platform/igraphics/IControl.h"

class IVClickControlHiddenMenuZx : public iplug::igraphics::IControl
{
public:
  IVClickControlHiddenMenuZx(const iplug::igraphics::IRECT& bounds, int cmd0, int cmd1 = -1, int cmd2 = -1,
                             int cmd3 = -1)
    : IControl(bounds), mCommandIds{cmd0, cmd1, cmd2, cmd3}
  {
  }

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override {}

  std::array<int, 4> mCommandIds;
};
