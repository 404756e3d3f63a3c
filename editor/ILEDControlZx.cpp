/*
 * Draws the LED from the control's value: the value sets a lightness, the lightness sizes a glow
 * square around a fixed body square, and Draw outlines the body in grey before filling the glow
 * with a hued radial gradient whose blend weight is that same lightness.
 */
#include "editor/ILEDControlZx.h"

#include <algorithm>

#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;

float ILEDControlZx::GetLightness() const
{
  // Values outside 0..1 are clamped first; a value of 0.5 gives 0.325.
  return 0.65f * static_cast<float>(std::clamp(GetValue(), 0.0, 1.0));
}

IRECT ILEDControlZx::GetBody() const
{
  const float half = 0.5f * std::max(1.f, 0.5f * mRECT.W());
  return IRECT(mRECT.MW() - half, mRECT.MH() - half, mRECT.MW() + half, mRECT.MH() + half);
}

IRECT ILEDControlZx::GetGlow() const
{
  const IRECT b = GetBody();
  const float half = 0.5f * b.W() * (1.f + GetLightness());
  return IRECT(b.MW() - half, b.MH() - half, b.MW() + half, b.MH() + half);
}

void ILEDControlZx::Draw(IGraphics& g)
{
  const float l = GetLightness();
  const IColor active = IColor::FromHSLA(mHue, 1.f, l, 1.f);
  g.DrawEllipse(COLOR_GRAY, GetBody(), nullptr, 1.f);
  g.PathClear();
  g.PathEllipse(GetGlow());
  const IBlend blend(EBlend::Default, std::clamp(l, 0.f, 1.f));
  g.PathFill(IPattern::CreateRadialGradient(mRECT.MW(), mRECT.MH(), 0.5f * mRECT.W(),
                                            {{active, 0.f}, {IColor(0, 0, 0, 0), 1.f}}),
             IFillOptions(EFillRule::Winding), &blend);
}
