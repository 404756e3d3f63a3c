/*
 * Holds the transfer display's parameter values per slot and the handles derived from them. The
 * mode slot's row (classic, vari, source/target) decides which handles respond. Drags,
 * double-clicks and wheel steps build an SXferEdit of at most two slot writes. Apply stores those
 * writes and rebuilds the handles, so the next hit test matches the new values. MouseDown decides
 * what later MouseDrag calls move, and a press on no handle turns on the readout until MouseUp or
 * MouseOut.
 */
#include "displays/XferModel.h"

#include <cmath>

#include "dsp/Units.h"

CXferModel::CXferModel()
{
  // Until SetScale runs, the axis spans -60 to +12 dB.
  mAxis.SetRange(-60.f, 12.f);
  InitScaleTicks(mTicks);
}

void CXferModel::SetParamInfo(int slot, const SXferParamInfo& info)
{
  if (slot >= 0 && slot < kXferNumSlots)
    mInfo[slot] = info;
}

void CXferModel::SetBounds(const SPlotRect& widget)
{
  mPlot = widget.Inset(kPlotInset);
  UpdateHandles();
}

void CXferModel::SetScale(int index)
{
  mScaleIdx = index;
  // The top of the axis stays at 0 dB for every scale.
  mAxis.SetRange(DisplayScaleBottomDb(index), 0.f);
  UpdateHandles();
}

bool CXferModel::RefreshValues(const float (&real)[kXferNumSlots])
{
  bool changed = false;
  for (int s = 0; s < kXferNumSlots; ++s)
    if (std::isfinite(real[s]) && std::fabs(real[s] - mValues[s]) > 1e-5f)
    {
      mValues[s] = real[s];
      changed = true;
    }
  if (changed)
    UpdateHandles();
  return changed;
}

CXferModel::ERow CXferModel::Row() const
{
  const float m = mValues[kXferSlotMode];
  // Exact 0 is the classic row. Other values are rounded, so 1.4 gives the source/target row and
  // 1.6 gives vari; results such as 3 or -1 fall back to classic.
  if (m == 0.f)
    return kRowClassic;
  const long mode = std::lround(m);
  return mode == 2 ? kRowVari : (mode == 1 ? kRowSrcTrgt : kRowClassic);
}

float CXferModel::Curve(float inputDb, bool makeUpOnly) const
{
  // Without a curve function, the output equals the input and the make-up is 0.
  if (!mCurve)
    return makeUpOnly ? 0.f : inputDb;
  const float v = mCurve(inputDb, makeUpOnly);
  return std::isnan(v) ? static_cast<float>(k3units::kMinLevelDb) : v;
}

float CXferModel::DryGain() const
{
  const float dryDb = mValues[kXferSlotDryGain];
  // A dry gain at or below its parameter's minimum counts as off (linear gain 0).
  if (dryDb <= mInfo[kXferSlotDryGain].min)
    return 0.f;
  return static_cast<float>(k3units::DbToGain(dryDb));
}

float CXferModel::CurveOutputDb(float inputDb) const
{
  // The dry path and the wet curve are summed as linear gains, then converted back to dB.
  const double sum = std::fabs(k3units::DbToGain(inputDb) * DryGain() + k3units::DbToGain(Curve(inputDb, false)));
  const double out = k3units::GainToDb(sum);
  // A non-finite level, such as from a zero sum, becomes the minimum level. A positive overflow
  // becomes its negation.
  return std::isfinite(out) ? static_cast<float>(out) : static_cast<float>(out > 0.0 ? -k3units::kMinLevelDb : k3units::kMinLevelDb);
}

void CXferModel::UpdateHandles()
{
  const float* P = mValues;
  // With auto wet gain on, the handles use the curve's make-up at 0 dB input. Otherwise they use
  // the wet gain parameter.
  const float G = P[kXferSlotAutoWetGain] != 0.f ? Curve(0.f, true) : P[kXferSlotWetGain];
  auto point = [this](int slot, float x, float y) {
    mHandles[slot].cx = x;
    mHandles[slot].cy = y;
    mHandles[slot].rect = {x - kHandleHalf, y - kHandleHalf, x + kHandleHalf, y + kHandleHalf};
  };
  point(kXferSlotThreshold, X(P[kXferSlotThreshold]), Y(P[kXferSlotThreshold] + G));
  // The compression point lies at input -compression, so the vari curve's knee is reached at that
  // level.
  point(kXferSlotCompression, X(-P[kXferSlotCompression]), Y(G - P[kXferSlotCompression]));
  point(kXferSlotRatio, X(0.f), Y(Curve(0.f, false)));

  const float T = mPlot.T, B = mPlot.B, L = mPlot.L, R = mPlot.R;
  for (int s : {kXferSlotSourceMin, kXferSlotSourceMax})
  {
    const float x = X(P[s]);
    // Each source bar is a 4 px wide strip spanning the plot's height. Each target bar is the
    // matching horizontal strip.
    mHandles[s].rect = {x - 2.f, T, x + 2.f, B};
    mHandles[s].cx = x;
    mHandles[s].cy = (T + B) * 0.5f;
  }
  for (int s : {kXferSlotTargetMin, kXferSlotTargetMax})
  {
    const float y = Y(P[s]);
    mHandles[s].rect = {L, y - 2.f, R, y + 2.f};
    mHandles[s].cx = (L + R) * 0.5f;
    mHandles[s].cy = y;
  }
  // The range areas fill the space between their two bars, inset 2 px so they do not cover the
  // bars' strips.
  mSourceRangeHandle.rect = {X(P[kXferSlotSourceMin]) + 2.f, T, X(P[kXferSlotSourceMax]) - 2.f, B};
  mTargetRangeHandle.rect = {L, Y(P[kXferSlotTargetMax]) + 2.f, R, Y(P[kXferSlotTargetMin]) - 2.f};
  for (XferHandle* h : {&mSourceRangeHandle, &mTargetRangeHandle})
  {
    h->cx = (h->rect.L + h->rect.R) * 0.5f;
    h->cy = (h->rect.T + h->rect.B) * 0.5f;
  }
}

void CXferModel::Write(SXferEdit& e, int slot, float value) const
{
  // An edit holds at most two writes. A non-finite value, or one within 1e-5 of the current value,
  // adds nothing, so an edit can be empty.
  if (e.count >= 2 || !std::isfinite(value) || std::fabs(value - mValues[slot]) <= 1e-5f)
    return;
  e.slot[e.count] = slot;
  e.value[e.count] = value;
  ++e.count;
}

SXferEdit CXferModel::Apply(const SXferEdit& e)
{
  for (int i = 0; i < e.count; ++i)
    mValues[e.slot[i]] = e.value[i];
  if (e.count > 0)
    UpdateHandles();
  return e;
}

bool CXferModel::Grab(int slot, float x, float y)
{
  // The grab offset makes later drags move the handle's centre, not the pointer, to the target.
  // For example, a press 3 px right of centre makes drags use x - 3.
  if (!mHandles[slot].Contains(x, y))
    return false;
  mHover[slot] = mDrag[slot] = true;
  mGrabOffsetX = x - mHandles[slot].cx;
  mGrabOffsetY = y - mHandles[slot].cy;
  return true;
}

void CXferModel::MouseDown(float x, float y)
{
  mMouseX = x;
  mMouseY = y;
  // The offsets are reset so that bar and range drags use the raw pointer position.
  mGrabOffsetX = mGrabOffsetY = 0.f;
  if (mPlot.Collapsed())
    return;
  switch (Row())
  {
  case kRowClassic:
    // Threshold is tested before ratio, so where the two squares overlap, threshold wins.
    if (Grab(kXferSlotThreshold, x, y) || Grab(kXferSlotRatio, x, y))
      return;
    break;
  case kRowVari:
    if (Grab(kXferSlotCompression, x, y) || Grab(kXferSlotRatio, x, y))
      return;
    break;
  case kRowSrcTrgt:
    for (int s : {kXferSlotSourceMin, kXferSlotSourceMax, kXferSlotTargetMin, kXferSlotTargetMax})
      if (mHandles[s].Contains(x, y))
      {
        mHover[s] = mDrag[s] = true;
        return;
      }
    if (mSourceRangeHandle.Contains(x, y))
    {
      mDragSourceRange = true;
      return;
    }
    if (mTargetRangeHandle.Contains(x, y))
    {
      mDragTargetRange = true;
      return;
    }
    break;
  }
  // This is reached only when no handle took the press. MouseDrag then builds no edit until
  // MouseUp.
  mReadoutActive = true;
}

void CXferModel::MouseUp()
{
  for (bool& d : mDrag)
    d = false;
  mDragSourceRange = mDragTargetRange = false;
  mReadoutActive = false;
}

float CXferModel::Limit(int slot, float v) const
{
  const SXferParamInfo& i = mInfo[slot];
  // A slot whose min is not below its max passes values through unclamped.
  return i.min < i.max ? std::fmin(std::fmax(v, i.min), i.max) : v;
}

float CXferModel::RatioFromOutput(float outDb, float thresholdDb) const
{
  const float maxGr = mValues[kXferSlotMaxGr];
  // For example, threshold -20, max GR -40 and wet 0 give c = 0. An output of -10 then gives a
  // ratio of -20 / (-20 + 10) = 2. An output at or below the threshold gives 100.
  const float c = thresholdDb < maxGr ? maxGr - thresholdDb : 0.f;
  const float v = outDb - mValues[kXferSlotWetGain] - c;
  return v <= thresholdDb ? 100.f : thresholdDb / (thresholdDb - v);
}

SXferEdit CXferModel::MouseDrag(float x, float y, float dX, float dY, bool shift, bool control)
{
  mMouseX = x;
  mMouseY = y;
  SXferEdit e;
  if (mReadoutActive || mPlot.Collapsed())
    return e;
  const float* P = mValues;
  const bool autoWet = P[kXferSlotAutoWetGain] != 0.f;
  // A drag event with no movement builds no edit.
  const bool pointMoved = dX != 0.f || dY != 0.f;
  const float gx = x - mGrabOffsetX, gy = y - mGrabOffsetY;

  if (mDrag[kXferSlotThreshold] && Row() == kRowClassic)
  {
    if (!pointMoved)
      return e;
    float threshold = P[kXferSlotThreshold];
    float wet = P[kXferSlotWetGain];
    // The threshold stops at its range's ends, and the wet gain keeps the point under the pointer there.
    if (shift)
      threshold = Limit(kXferSlotThreshold, LevelAtX(gx));
    else if (control)
      wet = autoWet ? wet : LevelAtY(gy) - threshold;
    else
    {
      threshold = Limit(kXferSlotThreshold, LevelAtX(gx));
      // For example, a pointer at -20 dB in and -14 dB out gives threshold -20 and wet +6, if -20
      // is in range.
      wet = autoWet ? wet : LevelAtY(gy) - threshold;
    }
    // Write drops unchanged values, so a shift drag yields only the threshold entry, and a control
    // drag yields only the wet entry.
    Write(e, kXferSlotThreshold, threshold);
    Write(e, kXferSlotWetGain, wet);
    return Apply(e);
  }
  if (mDrag[kXferSlotCompression] && Row() == kRowVari)
  {
    if (!pointMoved)
      return e;
    float compression = P[kXferSlotCompression];
    float wet = P[kXferSlotWetGain];
    if (shift)
      compression = Limit(kXferSlotCompression, -LevelAtX(gx));
    else if (control)
      wet = autoWet ? wet : LevelAtY(gy) + compression;
    else
    {
      compression = Limit(kXferSlotCompression, -LevelAtX(gx));
      // For example, a pointer at -10 dB in and -4 dB out gives compression 10 and wet +6, since
      // the point's output is wet minus compression.
      wet = autoWet ? wet : LevelAtY(gy) + compression;
    }
    Write(e, kXferSlotCompression, compression);
    Write(e, kXferSlotWetGain, wet);
    return Apply(e);
  }
  if (mDrag[kXferSlotRatio] && Row() != kRowSrcTrgt)
  {
    if (!pointMoved)
      return e;
    // In the vari row, the ratio is taken against the compression point's input, -compression.
    const float T = Row() == kRowVari ? -P[kXferSlotCompression] : P[kXferSlotThreshold];
    Write(e, kXferSlotRatio, RatioFromOutput(LevelAtY(gy), T));
    return Apply(e);
  }
  if (Row() != kRowSrcTrgt)
    return e;

  if (mDrag[kXferSlotSourceMin] || mDrag[kXferSlotSourceMax])
    return dX != 0.f ? MoveBar(kXferSlotSourceMin, kXferSlotSourceMax, mDrag[kXferSlotSourceMin], LevelAtX(x)) : e;
  if (mDrag[kXferSlotTargetMin] || mDrag[kXferSlotTargetMax])
    return dY != 0.f ? MoveBar(kXferSlotTargetMin, kXferSlotTargetMax, mDrag[kXferSlotTargetMin], LevelAtY(y)) : e;
  if (mDragSourceRange && dX != 0.f)
    return ShiftRange(kXferSlotSourceMin, kXferSlotSourceMax, LevelAtX(x + dX) - LevelAtX(x));
  if (mDragTargetRange && dY != 0.f)
    return ShiftRange(kXferSlotTargetMin, kXferSlotTargetMax, LevelAtY(y + dY) - LevelAtY(y));
  return e;
}

SXferEdit CXferModel::MoveBar(int lo, int hi, bool movingLo, float v)
{
  SXferEdit e;
  // For example, with min -40 and max -10, dragging min to -5 yields an empty edit.
  if (movingLo && v < mValues[hi])
    Write(e, lo, v);
  else if (!movingLo && v > mValues[lo])
    Write(e, hi, v);
  return Apply(e);
}

SXferEdit CXferModel::ShiftRange(int lo, int hi, float d)
{
  SXferEdit e;
  const float newLo = mValues[lo] + d, newHi = mValues[hi] + d;
  // The shift happens only if both ends stay within their limits, and nothing is partly clamped.
  // For example, a min already at its lower limit cannot shift down by any amount.
  if (newLo >= mInfo[lo].min && newHi <= mInfo[hi].max)
  {
    Write(e, lo, newLo);
    Write(e, hi, newHi);
  }
  return Apply(e);
}

SXferEdit CXferModel::DoubleClick(float x, float y)
{
  SXferEdit e;
  if (mPlot.Collapsed())
    return e;
  const ERow row = Row();
  if (row == kRowSrcTrgt)
    return e;
  const int point = row == kRowVari ? kXferSlotCompression : kXferSlotThreshold;
  if (mHandles[point].Contains(x, y))
  {
    // A double-click on the point resets it and the wet gain to their defaults. On the ratio
    // handle it resets only the ratio.
    Write(e, point, mInfo[point].defaultValue);
    Write(e, kXferSlotWetGain, mInfo[kXferSlotWetGain].defaultValue);
  }
  else if (mHandles[kXferSlotRatio].Contains(x, y))
    Write(e, kXferSlotRatio, mInfo[kXferSlotRatio].defaultValue);
  return Apply(e);
}

SXferEdit CXferModel::Wheel(float d, bool shift, bool control) const
{
  SXferEdit e;
  // This builds the edit only. Being const, it leaves the stored values and handles unchanged.
  if (mPlot.Collapsed() || !std::isfinite(d))
    return e;
  const ERow row = Row();
  if (row == kRowClassic && mHover[kXferSlotThreshold])
  {
    // Control wins when both modifiers are held: a step of 1 becomes 5 with control, or 0.5 with
    // shift only. The knee is not clamped here.
    const float s = control ? d * 5.f : (shift ? d * 0.5f : d);
    Write(e, kXferSlotKnee, mValues[kXferSlotKnee] + s);
  }
  else if (row == kRowVari && mHover[kXferSlotCompression])
  {
    // The vari tension knee uses coarser and finer factors: ×10 with control, ×0.1 with shift.
    const float s = control ? d * 10.f : (shift ? d * 0.1f : d);
    Write(e, kXferSlotTensionKnee, mValues[kXferSlotTensionKnee] + s);
  }
  return e;
}

void CXferModel::MouseOver(float x, float y)
{
  // Clearing first and returning on the first hit leaves at most one hovered handle.
  for (bool& h : mHover)
    h = false;
  mHoverSourceRange = mHoverTargetRange = false;
  if (mPlot.Collapsed())
    return;
  switch (Row())
  {
  case kRowClassic:
  case kRowVari:
    for (int s : {Row() == kRowVari ? static_cast<int>(kXferSlotCompression) : static_cast<int>(kXferSlotThreshold),
                  static_cast<int>(kXferSlotRatio)})
      if (mHandles[s].Contains(x, y))
      {
        mHover[s] = true;
        return;
      }
    break;
  case kRowSrcTrgt:
    for (int s : {kXferSlotSourceMin, kXferSlotSourceMax, kXferSlotTargetMin, kXferSlotTargetMax})
      if (mHandles[s].Contains(x, y))
      {
        mHover[s] = true;
        return;
      }
    if (mSourceRangeHandle.Contains(x, y))
      mHoverSourceRange = true;
    else if (mTargetRangeHandle.Contains(x, y))
      mHoverTargetRange = true;
    break;
  }
}

void CXferModel::MouseOut()
{
  // Leaving the display ends any drag and the readout, just as a release does.
  MouseUp();
  for (bool& h : mHover)
    h = false;
  mHoverSourceRange = mHoverTargetRange = false;
}

bool CXferModel::ReadoutValues(float& inputDb, float& outputDb) const
{
  if (!mReadoutActive || mPlot.Collapsed())
    return false;
  // These are the levels at the position last recorded by MouseDown or MouseDrag. MouseOver does
  // not update that position.
  inputDb = LevelAtX(mMouseX);
  outputDb = LevelAtY(mMouseY);
  return std::isfinite(inputDb) && std::isfinite(outputDb);
}
