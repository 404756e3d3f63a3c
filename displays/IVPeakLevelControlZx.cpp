/*
 * Draws the level history display in this order: grid tick lines, the enabled traces of the
 * model's point histories, up to two marker lines, tick labels and a cursor readout. Delegate
 * records, scale and marker settings and mouse input all go to the model. The control redraws when
 * a setter runs or when the model reports a change. The traces are cached in a layer that is
 * scrolled and patched at its right end as points arrive. That layer is redrawn in full whenever
 * STraceLook, the point count or the history's clear count differs from what it was drawn with.
 */
#include "displays/IVPeakLevelControlZx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "displays/DisplayDrawing.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;
using namespace k3displays;

namespace
{
// Trace 2 hangs from the top: its fill closes over the top edge and its gradients run the other
// way.
constexpr int kGainTrace = 2;
// The far end of the gradient-stroked traces.
const IColor kTraceShade(127, 26, 22, 49);
} // namespace

IVPeakLevelControlZx::IVPeakLevelControlZx(const IRECT& bounds, const char* label, const IVStyle& style,
                                           bool drawBackground, bool reserveLabelSpace)
  : IControl(bounds), IVectorBase(style), mDrawBackground(drawBackground), mModel(reserveLabelSpace)
{
  AttachIControl(this, label);
  SetTrackSize(1.f);
  mModel.SetBounds(ToPlot(mWidgetBounds), mStyle.labelText.mSize);
}

void IVPeakLevelControlZx::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
  mMouseIsOver = false;
  mModel.SetBounds(ToPlot(mWidgetBounds), mStyle.labelText.mSize);
  SetDirty(false);
}

void IVPeakLevelControlZx::OnMsgFromDelegate(int msgTag, int dataSize, const void* data)
{
  // While disabled, records never reach the model.
  if (IsDisabled())
    return;
  // Redraws only when the model accepted the record.
  if (mModel.OnRecord(msgTag, dataSize, data))
    SetDirty(false);
}

void IVPeakLevelControlZx::SetScale(int index)
{
  mModel.SetScale(index);
  SetDirty(false);
}

void IVPeakLevelControlZx::SetInfiniteMode(bool infinite)
{
  mModel.SetInfiniteMode(infinite);
  SetDirty(false);
}

void IVPeakLevelControlZx::SetPointDuration(float ms)
{
  mModel.SetPointDuration(ms);
  SetDirty(false);
}

void IVPeakLevelControlZx::SetTraceStyle(int trace, bool enabled, const IColor& line, const IColor& fill, bool filled)
{
  if (trace < 0 || trace >= kTraces)
    return;
  mTraceEnabled[trace] = enabled;
  mTraceLineColor[trace] = line;
  mTraceFillColor[trace] = fill;
  mTraceFilled[trace] = filled;
  SetDirty(false);
}

void IVPeakLevelControlZx::SetMarkerLine(int marker, bool enabled, const IColor& color)
{
  // Only markers 0 and 1 exist; any other index is ignored.
  if (marker < 0 || marker > 1)
    return;
  mModel.mMarkerEnabled[marker] = enabled;
  mMarkerColor[marker] = color;
  SetDirty(false);
}

void IVPeakLevelControlZx::SetSquaredAxis(bool squared)
{
  mModel.SetSquaredAxis(squared);
  SetDirty(false);
}

void IVPeakLevelControlZx::SetMarkerLevel(int marker, float level)
{
  mModel.SetMarkerLevel(marker, level);
  SetDirty(false);
}

void IVPeakLevelControlZx::ClearHistories()
{
  mModel.ClearHistories();
  SetDirty(false);
}

void IVPeakLevelControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mModel.MouseDown(x, y);
  SetDirty(false);
}

void IVPeakLevelControlZx::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  // Redraws only when the model reports that the drag changed something.
  if (mModel.MouseDrag(x, y))
    SetDirty(false);
}

void IVPeakLevelControlZx::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  mModel.MouseUp();
  SetDirty(false);
}

void IVPeakLevelControlZx::OnMouseOut()
{
  mModel.MouseOut();
  mMouseIsOver = false;
  SetDirty(false);
}

void IVPeakLevelControlZx::Draw(IGraphics& g) { DrawDisplayControl(g, *this, *this, mDrawBackground); }

void IVPeakLevelControlZx::DrawWidget(IGraphics& g)
{
  const SPlotRect& plot = mModel.mPlot;
  if (plot.Collapsed())
    return;
  // Tick lines go under the traces and labels over them; both are clipped to the plot.
  if (mShowGrid)
  {
    g.PathClipRegion(ToIRECT(plot));
    DrawTickLines(g, plot, mModel.mAxis, mModel.TickRow(), CLevelDisplayModel::kTicksPerRow, GetColor(kFG),
                  mStyle.frameThickness, true, &mBlend);
    g.PathClipRegion();
  }
  DrawTraces(g, mModel.mHistory.PointCount());
  for (int m = 0; m < 2; ++m)
    if (mModel.mMarkerEnabled[m])
      DrawMarkerLine(g, m);
  if (mShowGrid && mModel.ShowTickLabels())
  {
    g.PathClipRegion(ToIRECT(plot));
    DrawTickLabels(g, plot, mModel.mAxis, mModel.TickRow(), CLevelDisplayModel::kTicksPerRow, mStyle.labelText, true,
                   &mBlend);
    g.PathClipRegion();
  }
  if (mModel.mReadoutActive)
    DrawCursorReadout(g);
}

bool IVPeakLevelControlZx::STraceLook::operator==(const STraceLook& o) const
{
  for (int t = 0; t < kTraces; ++t)
    if (enabled[t] != o.enabled[t] || filled[t] != o.filled[t] || !(line[t] == o.line[t]) || !(fill[t] == o.fill[t]))
      return false;
  return axis.mMinDb == o.axis.mMinDb && axis.mMaxDb == o.axis.mMaxDb && axis.mSquared == o.axis.mSquared &&
         plot.L == o.plot.L && plot.T == o.plot.T && plot.R == o.plot.R && plot.B == o.plot.B &&
         thickness == o.thickness && scale == o.scale && blend.mMethod == o.blend.mMethod &&
         blend.mWeight == o.blend.mWeight;
}

IVPeakLevelControlZx::STraceLook IVPeakLevelControlZx::TraceLook(float scale) const
{
  STraceLook look{};
  for (int t = 0; t < kTraces; ++t)
  {
    look.enabled[t] = mTraceEnabled[t];
    look.filled[t] = mTraceFilled[t];
    look.line[t] = mTraceLineColor[t];
    look.fill[t] = mTraceFillColor[t];
  }
  look.axis = mModel.mAxis;
  look.plot = mModel.mPlot;
  // The track size is the stroke width of the traces.
  look.thickness = GetTrackSize();
  look.scale = scale;
  look.blend = mBlend;
  return look;
}

// The traces go through a layer over the plot that is kept between frames: while the histories
// scroll by whole window pixels per point, the layer moves by the points appended since it was
// drawn and only its right end, where they and the joins next to them land, is drawn again.
void IVPeakLevelControlZx::DrawTraces(IGraphics& g, size_t n)
{
  // Points beyond the redrawn strip's left edge whose joins reach into it, and more beyond those
  // so that the partial path starts outside the strip.
  constexpr size_t kReach = 8;
  const SPlotRect& p = mModel.mPlot;
  const CLevelHistory<kTraces>& h = mModel.mHistory;
  const float s = g.GetTotalScale();
  // The layer covers the plot out to whole window pixels, so that it lands on them unscaled.
  const IRECT area = ToIRECT(p).GetPixelAligned(s);
  if (n < 2 || !area.HasArea())
  {
    mTracesLayer.reset();
    return;
  }
  const STraceLook look = TraceLook(s);
  // Window pixels per point. At scale 2, with a plot 300 wide and 600 points, step is 1, so each
  // appended point shifts the picture one pixel.
  const float step = s * p.W() / static_cast<float>(n);
  const size_t added = h.Appended() - mLayerAppended;
  // Scrolling by whole pixels keeps the old pixels exact only when the step is a whole number of
  // pixels, within 1e-3, and the history is not infinite.
  const bool scrolls = !h.Infinite() && step >= 1.f && std::fabs(step - std::round(step)) < 1e-3f;
  // The cached layer counts only if its bounds, look, point count and clear count all match, so a
  // clear or a length change forces a full redraw.
  const bool kept = g.CheckLayer(mTracesLayer) && mTracesLayer->Bounds() == area && mLayerLook == look &&
                    mLayerPoints == n && mLayerClears == h.Clears();
  // With n = 400, 3 points added and kReach = 8, first is 400 - 3 - 17 = 380. It is 0 when there
  // are too few points, which leads to a full redraw.
  const size_t first = n > added + 2 * kReach + 1 ? n - added - 2 * kReach - 1 : 0;
  bool drawn = kept && added == 0;
  if (kept && added > 0 && scrolls && first > 0)
  {
    // The right end is drawn apart, from a partial path that starts well left of the strip it
    // replaces (a clip at the strip's edge would place the edges crossing it a little apart).
    const float left = std::floor(mModel.PointX(first, n) * s) / s - 1.f / s;
    g.StartLayer(this, IRECT(left, area.T, area.R, area.B));
    // Trace 1 is drawn at the bottom, then 0, 2 and 3, with 4 on top.
    for (int trace : {1, 0, 2, 3, 4})
      if (mTraceEnabled[trace])
        DrawTrace(g, trace, first, n, ToIRECT(p));
    const ILayerPtr end = g.EndLayer();
    // Shifts the kept pixels left by the number of added points times the rounded step.
    g.ScrollLayer(mTracesLayer, -static_cast<int>(added * static_cast<size_t>(std::lround(step))));
    if (end && g.ResumeLayer(mTracesLayer))
    {
      // Clobber replaces the layer's stale right end instead of blending over it.
      const IBlend replace(EBlend::Clobber);
      // Only the part from point first + kReach rightwards is replaced, so the kReach points drawn
      // before it serve only to shape the joins.
      g.PathClipRegion(IRECT(std::floor(mModel.PointX(first + kReach, n) * s) / s, area.T, area.R, area.B));
      g.DrawLayer(end, &replace);
      mTracesLayer = g.EndLayer();
      // If resuming or ending the layer fails, drawn stays false and the full redraw below runs.
      drawn = mTracesLayer != nullptr;
    }
  }
  if (!drawn)
  {
    g.StartLayer(this, area);
    for (int trace : {1, 0, 2, 3, 4})
      if (mTraceEnabled[trace])
        DrawTrace(g, trace, 0, n, ToIRECT(p));
    mTracesLayer = g.EndLayer();
  }
  // Recorded so that the next frame can test whether the layer still matches and count the points
  // appended since.
  mLayerLook = look;
  mLayerPoints = n;
  mLayerAppended = h.Appended();
  mLayerClears = h.Clears();
  g.PathClipRegion();
  g.DrawLayer(mTracesLayer);
}

void IVPeakLevelControlZx::DrawTrace(IGraphics& g, int trace, size_t first, size_t n, const IRECT& clip)
{
  // At least two points from first on are needed to make a line.
  if (n < first + 2)
    return;
  const SPlotRect& p = mModel.mPlot;
  const float* h = mModel.mHistory.History(trace);
  const bool hanging = trace == kGainTrace;
  g.PathClipRegion(clip);
  g.PathFastAntialias(true);
  auto path = [&] {
    g.PathClear();
    g.PathMoveTo(mModel.PointX(first, n), mModel.ValueY(h[first]));
    for (size_t i = first + 1; i < n; ++i)
      g.PathLineTo(mModel.PointX(i, n), mModel.ValueY(h[i]));
  };
  if (mTraceFilled[trace])
  {
    path();
    // The fill closes one pixel beyond the top edge for the hanging trace and beyond the bottom
    // otherwise, so the closing edge lies outside the clipped plot.
    const float e = hanging ? p.T - 1.f : p.B + 1.f;
    g.PathLineTo(p.R, e);
    g.PathLineTo(mModel.PointX(first, n), e);
    g.PathClose();
    const IColor& fill = mTraceFillColor[trace];
    // Fill alpha rises from 25 at the bottom to 229 at the top; the hanging trace gets the
    // reverse.
    g.PathFill(hanging ? AlphaGradient(p.L, p.B, p.L, p.T, fill, 229, 25) : AlphaGradient(p.L, p.B, p.L, p.T, fill, 25, 229),
               IFillOptions(), &mBlend);
  }
  path();
  const IColor& line = mTraceLineColor[trace];
  IStrokeOptions stroke;
  stroke.mMiterLimit = 10.f;
  // Traces 2 and 3 use gradient strokes. Trace 2 runs from kTraceShade at the bottom to the line
  // colour at the top. Trace 3 runs from the line colour at mid-height to kTraceShade at the top.
  if (trace == 2 || trace == 3)
  {
    const IPattern shade = hanging ? IPattern::CreateLinearGradient(p.L, p.B, p.L, p.T, {{kTraceShade, 0.f}, {line, 1.f}})
                                   : IPattern::CreateLinearGradient(p.L, p.B - p.H() / 2.f, p.L, p.T,
                                                                    {{line, 0.f}, {kTraceShade, 1.f}});
    g.PathStroke(shade, GetTrackSize(), stroke, &mBlend);
  }
  else
    g.PathStroke(line, GetTrackSize(), stroke, &mBlend);
  // Fast antialiasing and the clip are reset so that later drawing is unaffected.
  g.PathFastAntialias(false);
  g.PathClipRegion();
}

void IVPeakLevelControlZx::DrawMarkerLine(IGraphics& g, int marker)
{
  const SPlotRect& p = mModel.mPlot;
  // A horizontal line across the whole plot at the marker's level, placed on the same axis as the
  // traces.
  const float y = mModel.ValueY(mModel.mMarkerLevel[marker]);
  g.PathClipRegion(ToIRECT(p));
  g.DrawLine(mMarkerColor[marker], p.L, y, p.R, y, &mBlend, mMarkerThickness);
  g.PathClipRegion();
}

void IVPeakLevelControlZx::DrawCursorReadout(IGraphics& g)
{
  float levelDb = 0.f, ageMs = 0.f;
  if (!mModel.ReadoutValues(levelDb, ageMs))
    return;
  const SPlotRect& p = mModel.mPlot;
  // The centre is clamped so the 54 px wide boxes stay inside the plot horizontally: with L = 0
  // and the mouse at x = 10, cx is 27 and the boxes span 0 to 54.
  float cx = std::min(std::max(p.L + 27.f, mModel.mMouseX), p.R - 27.f);
  // The level box ends at the cursor's y, and cy stays at least 18 below the top so that box fits.
  float cy = std::min(std::max(p.T + 18.f, mModel.mMouseY), p.B);
  const IRECT levelBox(cx - 27.f, cy - 18.f, cx + 27.f, cy);
  // The time box sits directly above the level box.
  const IRECT timeBox(cx - 27.f, cy - 36.f, cx + 27.f, cy - 18.f);
  const bool infinite = mModel.mHistory.Infinite();
  g.PathClipRegion(ToIRECT(p));
  const IColor shade(64, 0, 0, 0);
  g.FillRect(shade, levelBox, &mBlend);
  // In infinite mode only the level box is drawn.
  if (!infinite)
    g.FillRect(shade, timeBox, &mBlend);
  const IText text = mStyle.labelText.WithAlign(EAlign::Center).WithFGColor(GetColor(kHL));
  char s[32];
  // Level to one decimal, e.g. "-6.3 dB"; the age below is shown in whole milliseconds.
  std::snprintf(s, sizeof(s), "%.1f dB", levelDb);
  g.DrawText(text, s, levelBox, &mBlend);
  if (!infinite)
  {
    std::snprintf(s, sizeof(s), "%.0fms", ageMs);
    g.DrawText(text, s, timeBox, &mBlend);
  }
  g.PathClipRegion();
}
