// A graphics context with nothing behind it, of a fixed size at draw scale 1: tests derive from it
// to record or measure what controls draw.
#pragma once

#include "platform/igraphics/IGraphics.h"

namespace k3test
{

class StubGraphics : public iplug::igraphics::IGraphics
{
public:
  StubGraphics(int width = 832, int height = 576) : mStubWidth(width), mStubHeight(height) {}
  int Width() const override { return mStubWidth; }
  int Height() const override { return mStubHeight; }
  float GetDrawScale() const override { return 1.f; }
  void Resize(int, int, float) override {}
  int NControls() const override { return 0; }
  void SetParameterValueFromDelegate(int, double, bool) override {}
  void SendControlMsgFromDelegate(int, int, int, const void*) override {}

private:
  int mStubWidth;
  int mStubHeight;
};

} // namespace k3test
