#pragma once
// The point test of the editor's own controls: left and top edges inside, right and bottom edges
// outside, and an all-zero rectangle holds no point.
#include "platform/igraphics/IGraphicsStructs.h"

inline bool HoldsPoint(const iplug::igraphics::IRECT& r, float x, float y)
{
  if (r.L == 0.f && r.T == 0.f && r.R == 0.f && r.B == 0.f)
    return false;
  return x >= r.L && x < r.R && y >= r.T && y < r.B;
}
