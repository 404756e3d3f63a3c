/*
 * Keeps two parameter slots as one range on a horizontal track, caching their real values in mLow
 * and mHigh along with the rectangles derived from them. Each edit (handle or bar drag, wheel,
 * Control-click, double-click) first changes mLow or mHigh. StoreAndSend then writes them to the
 * slots, re-orders the pair through SetDirty and rebuilds the geometry. In the other direction,
 * DrawWidget calls SyncFromValues on every draw, so outside changes to the slots move the handles.
 * OnResize sets the track and boxes that UpdateGeometry and every hit test read.
 */
#include "editor/IVRangeSliderControlZx.h"

#include <algorithm>
#include <cmath>

#include "editor/HitTest.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug::igraphics;

namespace
{

// A stepped parameter with a zero or negative step counts as unstepped, so the wheel uses the
// continuous path for it.
bool Stepped(const iplug::IParam& p) { return p.GetStepped() && p.GetStep() > 0.0; }

// Subtracts 63 from R, G and B with a floor of 0 and keeps alpha: 100 becomes 37 and 40 becomes 0.
IColor Darker(IColor c)
{
  c.R = std::max(0, c.R - 63);
  c.G = std::max(0, c.G - 63);
  c.B = std::max(0, c.B - 63);
  return c;
}

} // namespace

IVRangeSliderControlZx::IVRangeSliderControlZx(const IRECT& bounds, std::initializer_list<int> params,
                                               const char* label, const IVStyle& style, float handleRadius,
                                               float trackThickness)
  : IControl(bounds, params), IVectorBase(style, false, false), mHandleRadius(handleRadius),
    mTrackThickness(trackThickness)
{
  AttachIControl(this, label);
  // Cleared so the value boxes can open text entry through PromptUserInput.
  mDisablePrompt = false;
  mText = style.valueText;
}

double IVRangeSliderControlZx::RealValueOf(int k) const
{
  const iplug::IParam* p = GetParam(k);
  // A slot without a parameter reads as 0.
  return p ? p->FromNormalized(GetValue(k)) : 0.0;
}

void IVRangeSliderControlZx::SetParamRealValue(double v, int k)
{
  const iplug::IParam* p = GetParam(k);
  if (!p)
    return;
  // Constrain puts v in range and on the step before normalising, and the clamp keeps the stored
  // value within 0 to 1.
  SetValue(std::clamp(p->ToNormalized(p->Constrain(v)), 0.0, 1.0), k);
}

void IVRangeSliderControlZx::SyncFromValues()
{
  if (!GetParam(0))
    return;
  bool moved = false;
  const float low = static_cast<float>(RealValueOf(0)), high = static_cast<float>(RealValueOf(1));
  // Differences under 0.00001 are ignored, so the float round trip alone does not rebuild the
  // geometry on each draw.
  if (std::fabs(low - mLow) > 0.00001f)
  {
    mLow = low;
    moved = true;
  }
  if (GetParam(1) && std::fabs(high - mHigh) > 0.00001f)
  {
    mHigh = high;
    moved = true;
  }
  if (moved)
    UpdateGeometry();
}

void IVRangeSliderControlZx::UpdateGeometry()
{
  if (const iplug::IParam* p = GetParam(0))
  {
    // The scale comes from slot 0 only, so both handles are placed on the low parameter's range.
    mMin = static_cast<float>(p->GetMin());
    mMax = static_cast<float>(p->GetMax());
    mSpan = mMax - mMin;
  }
  // A one-value parameter has no span: both handles sit at the track's left end.
  const float span = mSpan > 0.f ? mSpan : 1.f;
  const float w = mTrack.R - mTrack.L;
  // Example: min -60, span 60, a track from 10 to 210 and mLow -30 give xLow = 10 + 30 / 60 * 200
  // = 110.
  const float xLow = mTrack.L + (mLow - mMin) / span * w;
  const float xHigh = mTrack.L + (mHigh - mMin) / span * w;
  const float cy = 0.5f * (mTrack.T + mTrack.B);
  const float r = mHandleRadius;
  mBar = IRECT(xLow, mTrack.T, xHigh, mTrack.B);
  mBarCentre = IVec2(0.5f * (xLow + xHigh), cy);
  mLowCentre = IVec2(xLow, cy);
  mHighCentre = IVec2(xHigh, cy);
  mLowHandle = IRECT(xLow - r, cy - r, xLow + r, cy + r);
  mHighHandle = IRECT(xHigh - r, cy - r, xHigh + r, cy + r);
}

void IVRangeSliderControlZx::StoreAndSend(int k)
{
  // k is 0, 1 or -1 for both; any other value writes no slot but still marks dirty and rebuilds
  // the geometry.
  if (k == 0 || k == -1)
    SetParamRealValue(mLow, 0);
  if (k == 1 || k == -1)
    SetParamRealValue(mHigh, 1);
  // With triggerAction set, the override re-reads both slots and forces low to be no greater than
  // high.
  SetDirty(true, k);
  UpdateGeometry();
}

void IVRangeSliderControlZx::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
  mMouseIsOver = false;
  const IRECT& w = mWidgetBounds;
  const float r = mHandleRadius, t = mTrackThickness;
  const float yt = w.T + w.H() / 3.f;
  // The track sits at one third of the widget height and is inset by the handle radius plus 2 px,
  // so a handle at either end stays inside.
  mTrack = IRECT(w.L + r + 2.f, yt - t / 2.f, w.R - r - 2.f, yt + t / 2.f);
  const float h = mStyle.labelText.mSize + 1.f;
  const float yb = w.T + 5.f / 6.f * w.H();
  // The value boxes are centred at five sixths of the height, one text line high and 4.5 lines
  // wide, flush with the track's ends.
  mLowBox = IRECT(mTrack.L, yb - h / 2.f, mTrack.L + 4.5f * h, yb + h / 2.f);
  mHighBox = IRECT(mTrack.R - 4.5f * h, yb - h / 2.f, mTrack.R, yb + h / 2.f);
  UpdateGeometry();
  IControl::SetDirty(false);
}

void IVRangeSliderControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  mGrabDX = mGrabDY = 0.f;
  mDragLow = mDragHigh = mDragBar = false;
  // Handles are tested before the bar, so a handle over the bar wins. The grab offset stops the
  // handle from jumping to the pointer on the first drag.
  if (HoldsPoint(mLowHandle, x, y))
  {
    mDragLow = true;
    mGrabDX = x - mLowCentre.x;
    mGrabDY = y - mLowCentre.y;
  }
  else if (HoldsPoint(mHighHandle, x, y))
  {
    mDragHigh = true;
    mGrabDX = x - mHighCentre.x;
    mGrabDY = y - mHighCentre.y;
  }
  else if (HoldsPoint(mBar, x, y))
    mDragBar = true;

  // The boxes are tested apart from the handles. A plain click prompts for typing; Control-click
  // resets to the default, held on its side of the other handle.
  if (HoldsPoint(mLowBox, x, y))
  {
    if (!mod.C)
      PromptUserInput(mLowBox, 0);
    else if (const iplug::IParam* p = GetParam(0))
    {
      mLow = std::min(static_cast<float>(p->GetDefault()), mHigh);
      StoreAndSend(0);
    }
  }
  if (HoldsPoint(mHighBox, x, y))
  {
    if (!mod.C)
      PromptUserInput(mHighBox, 1);
    else if (const iplug::IParam* p = GetParam(1))
    {
      mHigh = std::max(static_cast<float>(p->GetDefault()), mLow);
      StoreAndSend(1);
    }
  }
  IControl::SetDirty(false);
}

void IVRangeSliderControlZx::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  mDragLow = mDragHigh = mDragBar = false;
  IControl::SetDirty(false);
}

void IVRangeSliderControlZx::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  const float w = mTrack.R - mTrack.L;
  // A track with no width would divide by zero, so drags do nothing until OnResize gives it one.
  if (w <= 0.f)
    return;
  if (mDragLow || mDragHigh)
  {
    if (dX == 0.f && dY == 0.f)
      return;
    // Track from 10 to 210, min -60, span 60 and a pointer-minus-offset of 110 give -60 + 60 * 100
    // / 200 = -30.
    const float v = mMin + mSpan * ((x - mGrabDX) - mTrack.L) / w;
    if (mDragLow)
    {
      mLow = std::min(v, mHigh);
      StoreAndSend(0);
    }
    else
    {
      mHigh = std::max(v, mLow);
      StoreAndSend(1);
    }
  }
  else if (mDragBar)
  {
    if (dX == 0.f)
      return;
    // Both ends shift by the same amount: dX of 50 px on a 200 px track with span 60 gives d = 15.
    const float d = mSpan * dX / w;
    const iplug::IParam* lo = GetParam(0);
    const iplug::IParam* hi = GetParam(1);
    // A move that would take either end outside its parameter's range is dropped whole, so the bar
    // keeps its width at the limits.
    if (!lo || !hi || mLow + d < lo->GetMin() || mHigh + d > hi->GetMax())
      return;
    mLow += d;
    mHigh += d;
    StoreAndSend(-1);
  }
}

void IVRangeSliderControlZx::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  if (HoldsPoint(mLowHandle, x, y))
    if (const iplug::IParam* p = GetParam(0))
    {
      mLow = std::min(static_cast<float>(p->GetDefault()), mHigh);
      StoreAndSend(0);
    }
  if (HoldsPoint(mHighHandle, x, y))
    if (const iplug::IParam* p = GetParam(1))
    {
      mHigh = std::max(static_cast<float>(p->GetDefault()), mLow);
      StoreAndSend(1);
    }
}

void IVRangeSliderControlZx::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  if (d == 0.f)
    return;
  for (int k = 0; k < 2; ++k)
  {
    const IRECT& box = k == 0 ? mLowBox : mHighBox;
    const iplug::IParam* p = GetParam(k);
    if (!p || !HoldsPoint(box, x, y))
      continue;
    // Unstepped, the normalised value moves 0.01 per unit of d, or 0.001 with Control or Shift:
    // 0.5 with d = 1 becomes 0.51.
    const double f = (mod.C || mod.S) ? 0.001 : 0.01;
    double v = GetValue(k);
    if (Stepped(*p))
    {
      // A stepped parameter moves exactly one step per event, up or down by the sign of d,
      // whatever its size.
      const double real = p->FromNormalized(v) + (d > 0.f ? p->GetStep() : -p->GetStep());
      v = std::clamp(p->ToNormalized(p->Constrain(real)), 0.0, 1.0);
    }
    else
      v = v + f * d;
    const float real = static_cast<float>(p->FromNormalized(v));
    if (k == 0)
      mLow = std::min(real, mHigh);
    else
      mHigh = std::max(real, mLow);
    StoreAndSend(k);
  }
}

void IVRangeSliderControlZx::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mOverLow = mOverHigh = mOverLowBox = mOverHighBox = mOverBar = false;
  // Only one hover flag is set, in the order low handle, low box, high handle, high box, bar.
  if (HoldsPoint(mLowHandle, x, y))
    mOverLow = true;
  else if (HoldsPoint(mLowBox, x, y))
    mOverLowBox = true;
  else if (HoldsPoint(mHighHandle, x, y))
    mOverHigh = true;
  else if (HoldsPoint(mHighBox, x, y))
    mOverHighBox = true;
  else if (HoldsPoint(mBar, x, y))
    mOverBar = true;
  IControl::OnMouseOver(x, y, mod);
  IControl::SetDirty(false);
}

void IVRangeSliderControlZx::OnMouseOut()
{
  mOverLow = mOverHigh = mOverLowBox = mOverHighBox = mOverBar = false;
  mDragLow = mDragHigh = mDragBar = false;
  IControl::OnMouseOut();
  IControl::SetDirty(false);
}

void IVRangeSliderControlZx::SetDirty(bool triggerAction, int valIdx)
{
  // Low is ordered against the cached high first, then high against the new low, so the pair ends
  // up ordered even if the host set high below low.
  if (triggerAction && GetParam(0) && GetParam(1))
  {
    mLow = std::min(static_cast<float>(RealValueOf(0)), mHigh);
    SetParamRealValue(mLow, 0);
    UpdateGeometry();
    mHigh = std::max(static_cast<float>(RealValueOf(1)), mLow);
    SetParamRealValue(mHigh, 1);
    UpdateGeometry();
  }
  IControl::SetDirty(triggerAction, valIdx);
}

void IVRangeSliderControlZx::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawLabel(g);
  DrawWidget(g);
}

void IVRangeSliderControlZx::DrawHandle(IGraphics& g, float cx, float cy, float r, bool pressed, bool hovered,
                                        bool disabled)
{
  // Disabled handles use the dimmed colours; the hover disc uses the plain foreground colour.
  auto colour = [&](EVColor c) { return disabled ? Darker(GetColor(c)) : GetColor(c); };
  if (pressed)
    g.FillCircle(colour(kPR), cx, cy, r + 2.f, &mBlend);
  else
  {
    if (mStyle.drawShadows)
      g.FillCircle(colour(kSH), cx + mStyle.shadowOffset, cy + mStyle.shadowOffset, r, &mBlend);
    g.FillCircle(colour(kFG), cx, cy, r, &mBlend);
  }
  if (hovered)
    g.FillCircle(GetColor(kFG), cx, cy, r + 1.f, &mBlend);
}

void IVRangeSliderControlZx::DrawWidget(IGraphics& g)
{
  SyncFromValues();
  g.DrawRoundRect(GetColor(kFR), mTrack, 2.f, &mBlend, mStyle.frameThickness);
  // While the bar is dragged, it is drawn padded by 2 px and the handles are left out.
  if (mDragBar)
    g.FillRoundRect(GetColor(kX1), mBar.GetPadded(2.f), 4.f, &mBlend);
  else
    g.FillRoundRect(GetColor(kX1), mBar, 2.f, &mBlend);
  if (mOverBar)
    g.FillRoundRect(GetColor(kX1), mBar.GetPadded(1.f), 3.f, &mBlend);
  if (!mDragBar)
  {
    DrawHandle(g, mLowCentre.x, mLowCentre.y, mHandleRadius, mDragLow, mOverLow, IsDisabled());
    DrawHandle(g, mHighCentre.x, mHighCentre.y, mHandleRadius, mDragHigh, mOverHigh, IsDisabled());
  }
  IText text = mStyle.valueText;
  text.mAlign = EAlign::Center;
  for (int k = 0; k < 2; ++k)
  {
    const IRECT& box = k == 0 ? mLowBox : mHighBox;
    const bool over = k == 0 ? mOverLowBox : mOverHighBox;
    g.DrawRoundRect(over ? IColor(255, 127, 127, 127) : IColor(255, 70, 70, 70), box, 2.f, &mBlend,
                    mStyle.frameThickness);
    if (const iplug::IParam* p = GetParam(k))
    {
      WDL_String s;
      p->GetDisplayWithLabel(s);
      g.DrawText(text, s.Get(), box, &mBlend);
    }
  }
}
