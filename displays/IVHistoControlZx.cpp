/*
 * Draws the loudness distribution held by a CLoudnessDistModel. Records reach the model through
 * OnMsgFromDelegate, and the setters change the model and mark the control dirty. DrawWidget draws
 * the grid, then each enabled profile's curve from the model's bins, then the tick labels. A click
 * sends mClickCommand to the delegate as a kUI parameter change.
 */
#include "displays/IVHistoControlZx.h"

#include "displays/DisplayDrawing.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;
using namespace k3displays;

namespace
{
// The fullest band of a smoothed profile ends this far short of the plot's right edge.
constexpr float kProfileMargin = 12.f;
constexpr float kTension = 0.15f;
} // namespace

IVHistoControlZx::IVHistoControlZx(const IRECT& bounds, int clickCommand, const char* label, const IVStyle& style,
                                   bool drawBackground)
  : IControl(bounds), IVectorBase(style), mDrawBackground(drawBackground), mClickCommand(clickCommand)
{
  AttachIControl(this, label);
  SetTrackSize(1.f);
  for (int k = 0; k < kProfiles; ++k)
    mCurveLineColor[k] = mCurveFillColor[k] = IColor(255, 0, 0, 0);
  // The plot is set here, before any resize, so the model has an area from the start.
  mModel.mPlot = ToPlot(mWidgetBounds).Inset(CLoudnessDistModel::kPlotInset);
}

void IVHistoControlZx::OnResize()
{
  // The rects are rebuilt first, because the model's plot is taken from the new widget bounds.
  SetTargetRECT(MakeRects(mRECT));
  mMouseIsOver = false;
  mModel.SetBounds(ToPlot(mWidgetBounds));
  SetDirty(false);
}

void IVHistoControlZx::OnMsgFromDelegate(int msgTag, int dataSize, const void* data)
{
  // A disabled control drops records, so its model takes no data by this path until the control is
  // enabled again.
  if (IsDisabled())
    return;
  if (mModel.OnRecord(msgTag, dataSize, data))
    SetDirty(false);
}

void IVHistoControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // A command of -1 means clicks do nothing.
  if (mClickCommand == -1)
    return;
  if (IGEditorDelegate* dlg = GetDelegate())
    dlg->OnParamChange(mClickCommand, iplug::kUI, -1);
}

void IVHistoControlZx::SetInfiniteMode(bool infinite)
{
  mModel.SetInfiniteMode(infinite);
  SetDirty(false);
}

void IVHistoControlZx::SetScale(int index)
{
  mModel.SetScale(index);
  SetDirty(false);
}

void IVHistoControlZx::SetCurveStyle(int profile, bool enabled, const IColor& line, const IColor& fill)
{
  if (profile < 0 || profile >= kProfiles)
    return;
  mCurveEnabled[profile] = enabled;
  mCurveLineColor[profile] = line;
  mCurveFillColor[profile] = fill;
  SetDirty(false);
}

void IVHistoControlZx::SetSquaredAxis(bool squared)
{
  mModel.SetSquaredAxis(squared);
  SetDirty(false);
}

void IVHistoControlZx::SetRequestedLength(size_t length)
{
  mModel.SetRequestedLength(length);
  SetDirty(false);
}

void IVHistoControlZx::ClearHistories()
{
  mModel.mHistory.Clear();
  SetDirty(false);
}

void IVHistoControlZx::Draw(IGraphics& g) { DrawDisplayControl(g, *this, *this, mDrawBackground); }

void IVHistoControlZx::DrawWidget(IGraphics& g)
{
  if (mModel.mPlot.Collapsed())
    return;
  if (mShowGrid)
    DrawScale(g, 0);
  if (mModel.mHistory.PointCount() > 0)
    for (int k = 0; k < kProfiles; ++k)
      if (mCurveEnabled[k])
        DrawHistogram(g, k, kSmooth, true);
  if (mShowLabels)
    DrawScale(g, 1);
}

void IVHistoControlZx::DrawHistogram(IGraphics& g, int profile, int mode, bool fill)
{
  // maxCount is the largest bin count of the profile; an empty profile or a single bin draws
  // nothing.
  const int maxCount = mModel.CountBins(profile);
  const size_t bins = mModel.mBinCount;
  if (maxCount <= 0 || bins < 2)
    return;
  const SPlotRect& p = mModel.mPlot;
  // The point buffers only grow, and they are reused across draws.
  if (mPx.size() < bins)
  {
    mPx.resize(bins);
    mPy.resize(bins);
  }
  const float less = mode == kSmooth ? kProfileMargin : 0.f;
  for (size_t j = 0; j < bins; ++j)
  {
    // x comes from the bin's count against maxCount, and y from the bin's level on the axis.
    mPx[j] = mModel.BinX(j, profile, maxCount, less);
    mPy[j] = mModel.LevelY(mModel.BinLevelDb(j));
  }
  const int n = static_cast<int>(bins);
  const IColor& line = mCurveLineColor[profile];
  g.PathClipRegion(IRECT(p.L + 1.f, p.T, p.R, p.B));
  g.PathFastAntialias(true);
  IStrokeOptions stroke;
  stroke.mMiterLimit = 10.f;
  if (mode == kBars)
  {
    // Each bar is a line from the left edge to its bin's x, as thick as the plot height divided by
    // the bin count: 200 px and 50 bins give 4 px.
    const float thickness = p.H() / static_cast<float>(n);
    for (int j = 0; j < n; ++j)
      g.DrawLine(line, p.L, mPy[j], mPx[j], mPy[j], &mBlend, thickness);
  }
  else if (mode == kPolyline)
  {
    g.PathClear();
    g.PathMoveTo(mPx[0], mPy[0]);
    for (int j = 1; j < n; ++j)
      g.PathLineTo(mPx[j], mPy[j]);
    g.PathStroke(line, 1.5f * GetTrackSize(), stroke, &mBlend);
  }
  else
  {
    // Appends one cubic segment for each bin after the first, so the path must already stand at
    // point 0.
    auto curve = [&] {
      for (int j = 1; j < n; ++j)
      {
        float c1x, c1y, c2x, c2y;
        CurveControls(mPx.data(), mPy.data(), n, j, kTension, c1x, c1y, c2x, c2y);
        g.PathCubicBezierTo(c1x, c1y, c2x, c2y, mPx[j], mPy[j]);
      }
    };
    // The fill closes the curve against the plot's left edge, from the y of the axis bottom to the
    // y of the axis top. The outline is then stroked over it, one track width wide when filled and
    // two when not.
    if (fill)
    {
      g.PathClear();
      g.PathMoveTo(p.L, mModel.LevelY(mModel.mAxis.mMinDb));
      g.PathLineTo(mPx[0], mPy[0]);
      curve();
      g.PathLineTo(p.L, mModel.LevelY(mModel.mAxis.mMaxDb));
      g.PathClose();
      g.PathFill(mCurveFillColor[profile], IFillOptions(), &mBlend);
    }
    g.PathClear();
    g.PathMoveTo(mPx[0], mPy[0]);
    curve();
    g.PathStroke(line, fill ? GetTrackSize() : 2.f * GetTrackSize(), stroke, &mBlend);
  }
  // Antialiasing and the clip are reset so that later drawing is not held to the plot.
  g.PathFastAntialias(false);
  g.PathClipRegion();
}

void IVHistoControlZx::DrawScale(IGraphics& g, int pass)
{
  const SPlotRect& p = mModel.mPlot;
  g.PathClipRegion(ToIRECT(p));
  if (pass == 0)
  {
    DrawTickLines(g, p, mModel.mAxis, mModel.TickRow(), CLoudnessDistModel::kTicksPerRow, GetColor(kFG),
                  mStyle.frameThickness, false, &mBlend);
    // Vertical guides at a quarter, half and three quarters of the plot width.
    for (float f : {0.25f, 0.5f, 0.75f})
      g.DrawVerticalLine(GetColor(kFG), ToIRECT(p), f, &mBlend, mStyle.frameThickness);
  }
  else if (mModel.ShowTickLabels())
    DrawTickLabels(g, p, mModel.mAxis, mModel.TickRow(), CLoudnessDistModel::kTicksPerRow, mStyle.labelText, false,
                   &mBlend);
  g.PathClipRegion();
}
