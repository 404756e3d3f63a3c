/*
 * Draws and edits a level curve that maps input dB along x to output dB along y, with handles for
 * the slots that shape it, all held in the model mXfer. Mouse events go to the model, which
 * returns the edits; SendEdit writes each one through its parameter's range and step and sends
 * only the slots whose value moved. Each draw first refreshes the model from the slots, recomputes
 * the handles and samples the curve every 0.1 dB. It redraws the grid, labels, handles and curve
 * into a cached layer only when the key of everything they depend on changes. Level shading and
 * the pointer readout go over that layer on every draw.
 */
#include "displays/IVXFERControlZx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug::igraphics;

namespace
{
// Conversions between the two rectangle types, edge for edge.
SPlotRect ToPlot(const IRECT& r) { return {r.L, r.T, r.R, r.B}; }
IRECT ToRect(const SPlotRect& r) { return IRECT(r.L, r.T, r.R, r.B); }
// Takes the colour by value and returns the copy with only its alpha replaced.
IColor WithAlpha(IColor c, int alpha)
{
  c.A = alpha;
  return c;
}
} // namespace

// Without a curve function the model sees output equal to input and zero make-up gain. The model
// gets the full bounds here; OnResize later gives it the widget bounds.
IVXFERControlZx::IVXFERControlZx(const IRECT& bounds, std::initializer_list<int> params, CurveFunc curve,
                                 IGEditorDelegate* plug, const char* label, const IVStyle& style, bool drawBackground)
  : IControl(bounds, params), IVectorBase(style, false, false), mDrawBackground(drawBackground),
    mCurveFunc(std::move(curve)), mPlug(plug)
{
  AttachIControl(this, label);
  SetTrackSize(2.f);
  SetGesturesOnChange(true);
  mWidgetBounds = bounds;
  mXfer.SetCurve([this](float inputDb, bool makeUpOnly) {
    return mCurveFunc ? mCurveFunc(mPlug, inputDb, makeUpOnly) : (makeUpOnly ? 0.f : inputDb);
  });
  mXfer.SetBounds(ToPlot(bounds));
}

// Hands the model each slot's range and default in single precision. Slots past kXferNumSlots,
// past the control's values or without a parameter keep what the model has.
void IVXFERControlZx::OnInit()
{
  for (int s = 0; s < kXferNumSlots && s < NVals(); ++s)
    if (const iplug::IParam* p = GetParam(s))
      mXfer.SetParamInfo(s, {static_cast<float>(p->GetMin()), static_cast<float>(p->GetMax()),
                             static_cast<float>(p->GetDefault())});
}

// Plain value through the parameter's shape, neither clamped nor stepped; 0 for a slot without
// parameter.
float IVXFERControlZx::RealValue(int slot) const
{
  const iplug::IParam* p = GetParam(slot);
  return p ? static_cast<float>(p->FromNormalized(GetValue(slot))) : 0.f;
}

// A slot without parameter or a value that is not finite leaves the slot untouched. The normalised
// result is clamped to 0..1 before it is stored.
void IVXFERControlZx::SetParamRealValue(int slot, float value)
{
  const iplug::IParam* p = GetParam(slot);
  if (!p || !std::isfinite(value))
    return;
  // Constrain clamps, rounds a stepped parameter to its step and clamps again.
  const double plain = p->Constrain(std::clamp(static_cast<double>(value), p->GetMin(), p->GetMax()));
  SetValue(std::clamp(p->ToNormalized(plain), 0.0, 1.0), slot);
}

void IVXFERControlZx::RefreshValues()
{
  // With no parameter on the mode slot the model keeps its values as they are.
  if (!GetParam(kXferSlotMode))
    return;
  float real[kXferNumSlots];
  for (int s = 0; s < kXferNumSlots; ++s)
    real[s] = s < NVals() && GetParam(s) ? RealValue(s) : mXfer.mValues[s];
  mXfer.RefreshValues(real);
}

void IVXFERControlZx::SetScale(int scaleIdx)
{
  mXfer.SetScale(scaleIdx);
  SetDirty(false);
}

void IVXFERControlZx::SetSquaredAxis(bool squared)
{
  mXfer.SetSquaredAxis(squared);
  mXfer.UpdateHandles();
  SetDirty(false);
}

void IVXFERControlZx::SetHandleColor(const IColor& color)
{
  mHandleColor = color;
  SetDirty(false);
}

void IVXFERControlZx::SetLevels(float levelA_dB, float levelB_dB)
{
  mLevelA_dB = levelA_dB;
  mLevelB_dB = levelB_dB;
  SetDirty(false);
}

void IVXFERControlZx::SendEdit(const SXferEdit& e)
{
  // Applies the edit's count slot/value pairs in order, each through its parameter's range and
  // step.
  for (int i = 0; i < e.count; ++i)
  {
    const int slot = e.slot[i];
    const double before = GetValue(slot);
    SetParamRealValue(slot, e.value[i]);
    // Clamped or rounded onto the value it had: nothing changes, nothing is sent.
    if (GetValue(slot) != before)
      SendChangedValue(slot);
  }
}

void IVXFERControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Only a press that leaves the model's readout active needs a redraw.
  mXfer.MouseDown(x, y);
  if (mXfer.mReadoutActive)
    SetDirty(false);
}

void IVXFERControlZx::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  // The flag is read before the release reaches the model, so a press that showed a readout
  // redraws on release whatever the model then does with the flag.
  const bool readout = mXfer.mReadoutActive;
  mXfer.MouseUp();
  if (readout)
    SetDirty(false);
}

void IVXFERControlZx::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  // Shift and Control go to the model with the drag; the control redraws after every drag event,
  // even one that changed no slot.
  SendEdit(mXfer.MouseDrag(x, y, dX, dY, mod.S, mod.C));
  SetDirty(false);
}

// Double-click edits go out like drag edits, through SendEdit.
void IVXFERControlZx::OnMouseDblClick(float x, float y, const IMouseMod& mod) { SendEdit(mXfer.DoubleClick(x, y)); }

void IVXFERControlZx::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  // Steps add to the slots' current values, also when several come before the next draw.
  RefreshValues();
  SendEdit(mXfer.Wheel(d, mod.S, mod.C));
}

void IVXFERControlZx::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // Snapshots the per-slot hover flags and the two range hovers, so that moving over the plot
  // redraws only when one of them flips.
  bool before[kXferNumSlots + 2];
  std::copy(std::begin(mXfer.mHover), std::end(mXfer.mHover), before);
  before[kXferNumSlots] = mXfer.mHoverSourceRange;
  before[kXferNumSlots + 1] = mXfer.mHoverTargetRange;
  mXfer.MouseOver(x, y);
  const bool changed = !std::equal(std::begin(mXfer.mHover), std::end(mXfer.mHover), before) ||
                       before[kXferNumSlots] != mXfer.mHoverSourceRange ||
                       before[kXferNumSlots + 1] != mXfer.mHoverTargetRange;
  mMouseIsOver = true;
  if (changed)
    SetDirty(false);
}

void IVXFERControlZx::OnMouseOut()
{
  mXfer.MouseOut();
  mMouseIsOver = false;
  SetDirty(false);
}

void IVXFERControlZx::OnResize()
{
  // The model's plot follows the widget bounds that MakeRects leaves for the new area.
  SetTargetRECT(MakeRects(mRECT));
  mXfer.SetBounds(ToPlot(mWidgetBounds));
  SetDirty(false);
}

void IVXFERControlZx::Draw(IGraphics& g)
{
  // A plot without area shows nothing at all.
  if (mXfer.mPlot.Collapsed())
    return;
  // Background, widget and label draw in this order; the frame goes last, over all of them, with
  // the clip cleared.
  if (mDrawBackground)
    DrawBackground(g, mRECT);
  DrawWidget(g);
  DrawLabel(g);
  if (mStyle.drawFrame)
  {
    g.PathClipRegion();
    g.DrawRect(GetColor(kFR), mWidgetBounds, &mBlend, mStyle.frameThickness);
  }
}

void IVXFERControlZx::DrawWidget(IGraphics& g)
{
  // Values come first, so the handles and the curve of this draw use the slots' current values.
  RefreshValues();
  // The engine's curve comes a tick after an edit: the 0 dB point and the automatic wet gain follow
  // it also when no value changed since the edit.
  mXfer.UpdateHandles();
  if (mXfer.mPlot.Collapsed())
    return;
  // False when the axis spans less than 0.1 dB; then neither the curve nor the level shading is
  // drawn.
  const bool curve = ComputeCurve();
  const float s = g.GetTotalScale();
  // The key holds everything the cached layer shows; any difference in it, or a layer the graphics
  // no longer holds, rebuilds the layer.
  std::vector<float> key = StaticKey(s);
  if (!g.CheckLayer(mStaticLayer) || key != mStaticKey)
  {
    // Out to whole window pixels, so that the layer lands on them unscaled.
    const IRECT r = mRECT.Union(ToRect(mXfer.mPlot.Inset(-5.f)));
    g.StartLayer(this, r.GetPixelAligned(s));
    if (mShowGrid)
    {
      DrawGrid(g);
      DrawLabels(g);
    }
    // The model's row decides which handles are drawn.
    DrawHandles(g, mXfer.Row());
    if (curve)
      DrawCurve(g);
    mStaticLayer = g.EndLayer();
    mStaticKey = std::move(key);
  }
  // Cleared so that the layer is drawn whole, whatever clip its drawing left set.
  g.PathClipRegion();
  g.DrawLayer(mStaticLayer);
  // The level shading and the readout change with the signal and the pointer, so they are drawn
  // over the layer each time instead of being cached.
  if (curve)
    DrawLevels(g);
  if (mXfer.mReadoutActive)
    DrawReadout(g);
  g.PathClipRegion();
}

void IVXFERControlZx::DrawGrid(IGraphics& g)
{
  const SPlotRect& p = mXfer.mPlot;
  const IColor& fg = GetColor(kFG);
  const float t = mStyle.frameThickness;
  g.PathClipRegion(ToRect(p));
  // First the diagonal from the bottom-left to the top-right corner, then one horizontal and one
  // vertical line at the dB of each tick that is both on and a line.
  g.DrawLine(fg, p.L, p.B, p.R, p.T, &mBlend, t);
  for (const ScaleTick& tick : mXfer.mTicks[DisplayScaleRow(mXfer.mScaleIdx)])
  {
    if (!tick.on || !tick.line)
      continue;
    const float x = mXfer.X(tick.db), y = mXfer.Y(tick.db);
    g.DrawLine(fg, p.L, y, p.R, y, &mBlend, t);
    g.DrawLine(fg, x, p.T, x, p.B, &mBlend, t);
  }
}

void IVXFERControlZx::DrawLabels(IGraphics& g)
{
  const SPlotRect& p = mXfer.mPlot;
  const IText& text = mStyle.labelText;
  IRECT box;
  // Each label box is sized by the text "-99", so that all labels share one width and height.
  g.MeasureText(text, "-99", box);
  const float w = box.W(), h = box.H();
  g.PathClipRegion(mRECT);
  char str[16];
  for (const ScaleTick& tick : mXfer.mTicks[DisplayScaleRow(mXfer.mScaleIdx)])
  {
    if (!tick.on || !tick.label)
      continue;
    std::snprintf(str, sizeof(str), "%.f", tick.db);
    // Labels on the left edge appear only when the plot is taller than 100 px; labels along the
    // bottom edge appear always, centred on their tick.
    if (p.H() > 100.f)
    {
      const float y = mXfer.Y(tick.db);
      g.DrawText(text, str, IRECT(p.L, y - h / 2.f, p.L + w, y + h / 2.f), &mBlend);
    }
    const float x = mXfer.X(tick.db);
    g.DrawText(text, str, IRECT(x - w / 2.f, p.B - h, x + w / 2.f, p.B), &mBlend);
  }
}

void IVXFERControlZx::DrawPoint(IGraphics& g, int slot)
{
  const XferHandle& h = mXfer.mHandles[slot];
  // Hovered points draw at alpha 178 and the others at 127; the radius is half the handle rect's
  // width.
  g.FillCircle(WithAlpha(mHandleColor, mXfer.mHover[slot] ? 178 : 127), h.cx, h.cy, h.rect.W() / 2.f, &mBlend);
}

void IVXFERControlZx::DrawHandles(IGraphics& g, CXferModel::ERow row)
{
  const SPlotRect& p = mXfer.mPlot;
  const IRECT grown = ToRect(p.Inset(-5.f));
  const IColor& fg = GetColor(kFG);
  const IColor hover = WithAlpha(mHandleColor, 127);
  const float* P = mXfer.mValues;
  // Shaded bands span the source range across x and the target range across y, clipped 1 px inside
  // the plot. Source handles draw as vertical lines and target handles as horizontal ones.
  if (row == CXferModel::kRowSrcTrgt)
  {
    g.PathClipRegion(ToRect(p.Inset(1.f)));
    const IColor band = WithAlpha(fg, 76);
    g.FillRect(band, IRECT(mXfer.X(P[kXferSlotSourceMin]), p.T, mXfer.X(P[kXferSlotSourceMax]), p.B), &mBlend);
    g.FillRect(band, IRECT(p.L, mXfer.Y(P[kXferSlotTargetMax]), p.R, mXfer.Y(P[kXferSlotTargetMin])), &mBlend);
    g.PathClipRegion(grown);
    for (int s : {kXferSlotSourceMin, kXferSlotSourceMax, kXferSlotTargetMin, kXferSlotTargetMax})
    {
      const XferHandle& h = mXfer.mHandles[s];
      const IColor& c = mXfer.mHover[s] ? hover : fg;
      if (s == kXferSlotSourceMin || s == kXferSlotSourceMax)
        g.DrawLine(c, h.cx, h.rect.T, h.cx, h.rect.B, &mBlend, 2.f);
      else
        g.DrawLine(c, h.rect.L, h.cy, h.rect.R, h.cy, &mBlend, 2.f);
    }
    // A hovered range handle fills its rect in the hover colour.
    if (mXfer.mHoverSourceRange)
      g.FillRect(hover, ToRect(mXfer.mSourceRangeHandle.rect), &mBlend);
    if (mXfer.mHoverTargetRange)
      g.FillRect(hover, ToRect(mXfer.mTargetRangeHandle.rect), &mBlend);
    return;
  }
  // The classic row adds a dotted vertical line at the threshold's input level.
  if (row == CXferModel::kRowClassic)
  {
    g.PathClipRegion(ToRect(p));
    const float x = mXfer.X(RealValue(kXferSlotThreshold));
    g.DrawDottedLine(fg, x, p.T, x, p.B, &mBlend, 1.f, 4.f);
  }
  // Points are clipped to the plot grown by 5 px, so a disc at an edge is not cut there. The vari
  // row's first point is the compression slot; every other row's is the threshold.
  g.PathClipRegion(grown);
  DrawPoint(g, row == CXferModel::kRowVari ? kXferSlotCompression : kXferSlotThreshold);
  DrawPoint(g, kXferSlotRatio);
}

bool IVXFERControlZx::ComputeCurve()
{
  const CDbAxis& axis = mXfer.mAxis;
  // Points every 0.1 dB from the bottom of the axis to its top, computed from the index so that
  // the last one lands on the top.
  const int n = axis.mRangeDb > 0.f ? static_cast<int>(std::floor(axis.mRangeDb * 10.f + 1e-3f)) + 1 : 0;
  // A 60 dB axis gives floor(600.001) + 1 = 601 points, ending on the top. A 0.05 dB axis gives 1
  // point and an empty axis none, so neither draws a curve.
  if (n < 2)
    return false;
  mCurveX.resize(static_cast<size_t>(n));
  mCurveY.resize(static_cast<size_t>(n));
  mCurveInDb.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
  {
    const float v = axis.mMinDb + 0.1f * static_cast<float>(i);
    mCurveInDb[static_cast<size_t>(i)] = v;
    mCurveX[static_cast<size_t>(i)] = mXfer.X(v);
    mCurveY[static_cast<size_t>(i)] = mXfer.Y(mXfer.CurveOutputDb(v));
  }
  return true;
}

std::vector<float> IVXFERControlZx::StaticKey(float s) const
{
  std::vector<float> k;
  k.reserve(mCurveY.size() * 2 + 160);
  auto rect = [&k](const SPlotRect& r) { k.insert(k.end(), {r.L, r.T, r.R, r.B}); };
  auto color = [&k](const IColor& c) { k.insert(k.end(), {float(c.A), float(c.R), float(c.G), float(c.B)}); };
  const IText& t = mStyle.labelText;
  // Entries are appended in a fixed order, with bools and enums as floats, so two keys compare
  // equal only when every entry matches.
  k.insert(k.end(), {s, mRECT.L, mRECT.T, mRECT.R, mRECT.B, mXfer.mAxis.mMinDb, mXfer.mAxis.mMaxDb,
                     float(mXfer.mAxis.mSquared), float(mXfer.mScaleIdx), float(mShowGrid), float(mXfer.Row()),
                     mStyle.frameThickness, GetTrackSize(), float(mBlend.mMethod), mBlend.mWeight, t.mSize,
                     float(t.mAlign), float(t.mVAlign), float(mXfer.mHoverSourceRange), float(mXfer.mHoverTargetRange)});
  rect(mXfer.mPlot);
  color(GetColor(kFG));
  color(mHandleColor);
  color(t.mFGColor);
  // For each slot: its value, handle centre, hover flag and handle rect.
  for (int i = 0; i < kXferNumSlots; ++i)
  {
    k.insert(k.end(), {mXfer.mValues[i], mXfer.mHandles[i].cx, mXfer.mHandles[i].cy, float(mXfer.mHover[i])});
    rect(mXfer.mHandles[i].rect);
  }
  rect(mXfer.mSourceRangeHandle.rect);
  rect(mXfer.mTargetRangeHandle.rect);
  // The curve points go last, so a change in the curve function's output changes the key even when
  // no slot did.
  k.insert(k.end(), mCurveX.begin(), mCurveX.end());
  k.insert(k.end(), mCurveY.begin(), mCurveY.end());
  return k;
}

void IVXFERControlZx::DrawCurve(IGraphics& g)
{
  // Called only after ComputeCurve returned true, so there are at least two points.
  const size_t n = mCurveX.size();
  g.PathClipRegion(ToRect(mXfer.mPlot));
  g.PathClear();
  g.PathMoveTo(mCurveX[0], mCurveY[0]);
  for (size_t i = 1; i < n; ++i)
    g.PathLineTo(mCurveX[i], mCurveY[i]);
  IStrokeOptions stroke;
  stroke.mMiterLimit = 10.f;
  // A miter limit of 10 keeps sharp bends of the curve pointed instead of bevelled.
  g.PathStroke(IPattern(mHandleColor), GetTrackSize(), stroke, &mBlend);
}

void IVXFERControlZx::DrawLevels(IGraphics& g)
{
  const SPlotRect& p = mXfer.mPlot;
  const int n = static_cast<int>(mCurveX.size());
  g.PathClipRegion(ToRect(p));
  // The level areas: the curve up to the level, down to the bottom edge and back to its start.
  const IColor shade = WithAlpha(mHandleColor, 76);
  // B is shaded first and A over it in the same translucent colour, so where both cover, the
  // shading is darker.
  for (float level : {mLevelB_dB, mLevelA_dB})
  {
    // A NaN level or one below the axis bottom draws nothing; a level above the top shades under
    // the whole curve.
    if (std::isnan(level) || level < mCurveInDb[0])
      continue;
    int last = 0;
    // With the axis starting at -60 dB, a level of -30.05 dB stops at index 299 (-30.1 dB), since
    // index 300 is -30.0 dB.
    while (last + 1 < n && mCurveInDb[static_cast<size_t>(last + 1)] <= level)
      ++last;
    g.PathClear();
    g.PathMoveTo(mCurveX[0], mCurveY[0]);
    for (int i = 1; i <= last; ++i)
      g.PathLineTo(mCurveX[static_cast<size_t>(i)], mCurveY[static_cast<size_t>(i)]);
    // Straight down from the last point to the bottom edge, then back along it to below the first
    // point.
    g.PathLineTo(mCurveX[static_cast<size_t>(last)], p.B);
    g.PathLineTo(mCurveX[0], p.B);
    g.PathClose();
    g.PathFill(IPattern(shade), IFillOptions(), &mBlend);
  }
}

void IVXFERControlZx::DrawReadout(IGraphics& g)
{
  float in = 0.f, out = 0.f;
  if (!mXfer.ReadoutValues(in, out))
    return;
  const SPlotRect& p = mXfer.mPlot;
  IText text = mStyle.labelText;
  text.mAlign = EAlign::Far;
  text.mVAlign = EVAlign::Middle;
  IRECT box;
  g.MeasureText(text, "-99/-99", box);
  // The box is the text "-99/-99" plus 2 px of width; the text is right-aligned and centred
  // vertically in it.
  const float w = box.W() + 2.f, h = box.H();
  // Kept inside the plot; a plot narrower or lower than the box keeps it at the left or top edge.
  const float cx = std::max(p.L + w / 2.f, std::min(mXfer.mMouseX, p.R - w / 2.f));
  // The box's bottom follows the pointer, kept no higher than one box height below the top and no
  // lower than the bottom edge.
  const float bottom = std::min(p.B, std::max(mXfer.mMouseY, p.T + h));
  const IRECT r(cx - w / 2.f, bottom - h, cx + w / 2.f, bottom);
  g.PathClipRegion(mRECT);
  // A translucent black backing keeps the text readable over the curve and the shading.
  g.FillRect(IColor(64, 0, 0, 0), r, &mBlend);
  char str[48];
  // Input and output, each rounded to whole dB.
  std::snprintf(str, sizeof(str), "%.0f/%.0f", in, out);
  g.DrawText(text, str, r, &mBlend);
}
