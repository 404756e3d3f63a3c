/*
 * Draws the striped bar meter. The scale and the unlit stripes of each enabled bar are rendered
 * once into a cached layer, keyed by a vector of every value they depend on. Each frame draws only
 * the lit peak and loudness stripes, their marker stripes and the readouts over that layer. The
 * setters store values and styles in the model or in the control's arrays and mark the control
 * dirty. Geometry comes from the model's rects, which are rebuilt on resize and on layout change.
 * The scale follows the linked parameter: it is synced at the start of every draw and stepped by
 * the mouse wheel.
 */
#include "displays/IVMeterControlZx.h"

#include <cmath>
#include <cstdio>

#include "displays/DisplayDrawing.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug::igraphics;
using namespace k3displays;

namespace
{
// Stripes repeat every 4 px and are 3 px thick, which leaves a 1 px gap between them; DrawScale
// snaps tick lines to the same grid.
constexpr float kStripePitch = 4.f;
constexpr float kStripeThickness = 3.f;
// Alphas out of 255. Unlit stripes fade from 0 at the origin to kUnlitAlpha at the far edge. Lit
// layers run from their own origin alpha to kLitFarAlpha, so the loudness layer starts brighter
// than the peak layer.
constexpr int kUnlitAlpha = 12, kLitPeakAlpha = 25, kLitLoudnessAlpha = 51, kLitFarAlpha = 229;

// The stripes of a bar, from the origin side's first position in drawing order: rows down from the
// top in the vertical layout, columns leftwards from the right edge in the horizontal one.
struct Stripes
{
  SPlotRect bar;
  bool horizontal;

  int Count() const
  {
    // Counts positions up to the first one past the far edge; for a vertical bar with T = 0 and B
    // = 20 the positions are 2, 6, 10, 14 and 18, giving 5.
    int n = 0;
    for (float v = First(); horizontal ? v > bar.L : v < bar.B; v = Next(v))
      ++n;
    return n;
  }
  float First() const { return horizontal ? bar.R + 2.f : bar.T + 2.f; }
  float Next(float v) const { return horizontal ? v - kStripePitch : v + kStripePitch; }
  // First and Next applied i times, in closed form, so the loops can index stripes directly; At(0)
  // equals First().
  float At(int i) const { return horizontal ? bar.R + 2.f - kStripePitch * i : bar.T + 2.f + kStripePitch * i; }
  // A stripe is a line of thickness 3 across the bar; added as its rectangle, filled later (the
  // same pixels as the stroke, far cheaper to rasterise).
  void Add(IGraphics& g, float v) const
  {
    // Centred on v: a vertical-layout stripe at v = 10 covers 8.5 to 11.5 and spans the full bar
    // width.
    const float half = kStripeThickness / 2.f;
    if (horizontal)
      g.PathRect(IRECT(v - half, bar.T, v + half, bar.B));
    else
      g.PathRect(IRECT(bar.L, v - half, bar.R, v + half));
  }
};

// The gradient along a bar from its origin edge to the far edge.
IPattern BarGradient(const SPlotRect& b, bool horizontal, bool hanging, const IColor& c, int originAlpha, int farAlpha)
{
  // Hanging bars grow from the right edge (horizontal) or the top edge (vertical), so their
  // gradient starts there; rising bars start at the left or bottom edge.
  if (horizontal)
    return hanging ? AlphaGradient(b.R, b.T, b.L, b.T, c, originAlpha, farAlpha)
                   : AlphaGradient(b.L, b.T, b.R, b.T, c, originAlpha, farAlpha);
  return hanging ? AlphaGradient(b.L, b.T, b.L, b.B, c, originAlpha, farAlpha)
                 : AlphaGradient(b.L, b.B, b.L, b.T, c, originAlpha, farAlpha);
}
} // namespace

IVMeterControlZx::IVMeterControlZx(const IRECT& bounds, int scaleParam, int clickCommand, const char* label,
                                   const IVStyle& style, bool drawBackground, bool reserveLabelSpace)
  : IControl(bounds, scaleParam), IVectorBase(style), mDrawBackground(drawBackground),
    mReserveLabelSpace(reserveLabelSpace), mClickCommand(clickCommand)
{
  AttachIControl(this, label);
  SetTrackSize(1.f);
  for (int b = 0; b < kBars; ++b)
  {
    // Every bar starts grey, with the same colour for a layer and its marker, until SetBarStyle
    // replaces them.
    mPeakColor[b] = mPeakMarkerColor[b] = IColor(255, 127, 127, 127);
    mLoudnessColor[b] = mLoudnessMarkerColor[b] = IColor(255, 200, 200, 200);
  }
  MakeMeterRects();
}

void IVMeterControlZx::MakeMeterRects()
{
  mModel.MakeMeterRects(ToPlot(mWidgetBounds), mStyle.labelText.mSize, mReserveLabelSpace, mModel.mHorizontal);
}

void IVMeterControlZx::OnResize()
{
  // MakeRects recomputes the widget bounds first, and MakeMeterRects below reads them, so this
  // order is required.
  SetTargetRECT(MakeRects(mRECT));
  mMouseIsOver = false;
  MakeMeterRects();
  SetDirty(false);
}

void IVMeterControlZx::WritePeakValues(int bar, float levelDb, float markerDb, float maxDb)
{
  mModel.WritePeakValues(bar, levelDb, markerDb, maxDb);
  SetDirty(false);
}

void IVMeterControlZx::WriteLoudnessValues(int bar, float levelDb, float markerDb, float maxDb)
{
  mModel.WriteLoudnessValues(bar, levelDb, markerDb, maxDb);
  SetDirty(false);
}

void IVMeterControlZx::SetShowTickLines(bool show)
{
  mShowTickLines = show;
  SetDirty(false);
}

void IVMeterControlZx::SetLayoutMode(bool meterLayout)
{
  mShowLabels = meterLayout;
  // One flag switches both the tick labels and the bar direction, and the bar rects are rebuilt
  // for the new direction.
  mModel.mHorizontal = meterLayout;
  MakeMeterRects();
  SetDirty(false);
}

void IVMeterControlZx::SetBarStyle(int bar, bool enabled, const IColor& peak, const IColor& peakMarker,
                                   const IColor& loudness, const IColor& loudnessMarker, bool hanging)
{
  // Out-of-range bar indices are ignored rather than written past the arrays.
  if (bar < 0 || bar >= kBars)
    return;
  mBarEnabled[bar] = enabled;
  mPeakColor[bar] = peak;
  mPeakMarkerColor[bar] = peakMarker;
  mLoudnessColor[bar] = loudness;
  mLoudnessMarkerColor[bar] = loudnessMarker;
  mHanging[bar] = hanging;
  SetDirty(false);
}

void IVMeterControlZx::SetReadoutEnabled(int readout, bool enabled)
{
  if (readout < 0 || readout >= kBars)
    return;
  mReadoutEnabled[readout] = enabled;
  SetDirty(false);
}

void IVMeterControlZx::SetSquaredAxis(bool squared)
{
  mModel.mAxis.mSquared = squared;
  SetDirty(false);
}

void IVMeterControlZx::SyncScaleToParam()
{
  if (const iplug::IParam* p = GetParam())
    mModel.SyncScale(p->FromNormalized(GetValue()));
}

void IVMeterControlZx::SetParamRealValue(double value, int valIdx)
{
  if (const iplug::IParam* p = GetParam(valIdx))
    SetValue(p->ToNormalized(value), valIdx);
}

void IVMeterControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // -1 means no command is linked, so presses do nothing.
  if (mClickCommand == -1)
    return;
  if (IGEditorDelegate* dlg = GetDelegate())
    dlg->OnParamChange(mClickCommand, iplug::kUI, -1);
}

void IVMeterControlZx::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  const iplug::IParam* p = GetParam();
  if (!p)
    return;
  // Steps from the current real value, kept within the parameter's min and max; SetParamRealValue
  // then normalises the result.
  SetParamRealValue(CMeterModel::WheelScaleValue(p->FromNormalized(GetValue()), d, p->GetMin(), p->GetMax()));
  // SetDirty(true), unlike the false used by the other setters, also passes the new value on as a
  // parameter change.
  SetDirty(true);
}

void IVMeterControlZx::Draw(IGraphics& g) { DrawDisplayControl(g, *this, *this, mDrawBackground); }

void IVMeterControlZx::DrawWidget(IGraphics& g)
{
  // Runs first so that the static key and all extents below use the scale the parameter holds now.
  SyncScaleToParam();
  if (mModel.mPlot.Collapsed())
    return;
  // The bars lie side by side: the unlit stripes of all of them go under the lit ones.
  const float s = g.GetTotalScale();
  std::vector<float> key = StaticKey(s);
  // The layer is redrawn only when it has been lost or any value in the key has changed; otherwise
  // its cached pixels are reused.
  if (!g.CheckLayer(mStaticLayer) || key != mStaticKey)
  {
    IRECT r = ToIRECT(mModel.mPlot);
    // The layer must cover the plot and every drawn bar, and a bar rect may reach outside the
    // plot.
    for (int b = 0; b < kBars; ++b)
      if (mBarEnabled[b] && !mModel.mBarRects[b].Collapsed())
        r = r.Union(ToIRECT(mModel.mBarRects[b]));
    // Out to whole window pixels, so that the layer lands on them unscaled.
    g.StartLayer(this, r.GetPixelAligned(s));
    DrawScale(g);
    for (int b = 0; b < kBars; ++b)
      if (mBarEnabled[b] && !mModel.mBarRects[b].Collapsed())
        DrawUnlit(g, b);
    mStaticLayer = g.EndLayer();
    mStaticKey = std::move(key);
  }
  // Clears any leftover clip so that the whole layer is drawn.
  g.PathClipRegion();
  g.DrawLayer(mStaticLayer);
  for (int b = 0; b < kBars; ++b)
    if (mBarEnabled[b] && !mModel.mBarRects[b].Collapsed())
      DrawChannel(g, b);
  // Readouts come last so their boxes sit over the bars.
  for (int r = 0; r < kBars; ++r)
    if (mReadoutEnabled[r] && !mModel.mReadoutRects[r].Collapsed())
      DrawReadout(g, mModel.ReadoutValue(r), mModel.mReadoutRects[r], GetColor(kHL));
}

void IVMeterControlZx::DrawScale(IGraphics& g)
{
  const SPlotRect& p = mModel.mPlot;
  const bool horizontal = mModel.mHorizontal;
  const float s = mStyle.labelText.mSize;
  // In the horizontal layout, a top row of label-text height holds the tick labels, so tick lines
  // start below it.
  const float stripesTop = horizontal ? p.T + s : p.T;
  float w = 0.f, h = 0.f;
  if (mShowLabels)
    TickLabelSize(g, mStyle.labelText, w, h);
  const ScaleTick* row = mModel.TickRow();
  g.PathClipRegion(ToIRECT(p));
  char label[32];
  for (int i = 0; i < CMeterModel::kTicksPerRow; ++i)
  {
    if (!row[i].on)
      continue;
    const float t = mModel.mAxis.Fraction(row[i].db);
    if (row[i].line && mShowTickLines)
    {
      // Snapped to the stripe grid.
      if (horizontal)
      {
        // The line goes on the leftmost stripe position that lies more than 2 px right of the
        // tick. With L = 0, W = 100 and t = 0.5, limit is 48; positions run 102, 98, … 50, so x =
        // 50.
        const float limit = p.L + t * p.W() - 2.f;
        float x = p.R + 2.f;
        for (float v = x; v > p.L && v > limit; v -= kStripePitch)
          x = v;
        // If the loop never ran, x is still R + 2 and one of these tests fails, so no line is
        // drawn.
        if (x > limit && x > p.L)
          g.DrawLine(GetColor(kFG), x, stripesTop, x, p.B, &mBlend, mStyle.frameThickness);
      }
      else
      {
        // Mirror of the horizontal case: the line takes the last stripe row from the top lying
        // more than 2 px above the tick, and found stays false when there is none.
        const float limit = p.B - t * p.H() + 2.f;
        float y = p.T + 2.f;
        bool found = false;
        for (float v = p.T + 2.f; v < p.B && v < limit; v += kStripePitch)
        {
          y = v;
          found = true;
        }
        if (found)
          g.DrawLine(GetColor(kFG), p.L, y, p.R, y, &mBlend, mStyle.frameThickness);
      }
    }
    if (row[i].label && mShowLabels)
    {
      // "%.f" prints whole decibels, e.g. -12.
      std::snprintf(label, sizeof(label), "%.f", row[i].db);
      if (horizontal)
      {
        const float x = p.L + t * p.W();
        // Centred on the tick's x inside the top label row.
        g.DrawText(mStyle.labelText, label, IRECT(x - w / 2.f, p.T, x + w / 2.f, p.T + h), &mBlend);
      }
      else
      {
        const float y = p.B - t * p.H();
        // Right-aligned to the plot's right edge and centred on the tick's y.
        g.DrawText(mStyle.labelText, label, IRECT(p.R - w, y - h / 2.f, p.R, y + h / 2.f), &mBlend);
      }
    }
  }
  g.PathClipRegion();
}

// A change in any value here, including the draw scale, forces the static layer to be redrawn. The
// peak colours are included because the unlit stripes are tinted with them.
std::vector<float> IVMeterControlZx::StaticKey(float s) const
{
  std::vector<float> k;
  auto rect = [&k](const SPlotRect& r) { k.insert(k.end(), {r.L, r.T, r.R, r.B}); };
  auto color = [&k](const IColor& c) { k.insert(k.end(), {float(c.A), float(c.R), float(c.G), float(c.B)}); };
  const IText& t = mStyle.labelText;
  const CDbAxis& a = mModel.mAxis;
  k.insert(k.end(), {s, float(mModel.mHorizontal), a.mMinDb, a.mMaxDb, float(a.mSquared), float(mShowTickLines),
                     float(mShowLabels), mStyle.frameThickness, float(mBlend.mMethod), mBlend.mWeight, t.mSize,
                     float(t.mAlign), float(t.mVAlign)});
  rect(mModel.mPlot);
  color(GetColor(kFG));
  color(t.mFGColor);
  const ScaleTick* row = mModel.TickRow();
  for (int i = 0; i < CMeterModel::kTicksPerRow; ++i)
    k.insert(k.end(), {float(row[i].on), row[i].db, float(row[i].line), float(row[i].label)});
  for (int b = 0; b < kBars; ++b)
  {
    k.insert(k.end(), {float(mBarEnabled[b]), float(mHanging[b])});
    rect(mModel.mBarRects[b]);
    color(mPeakColor[b]);
  }
  return k;
}

void IVMeterControlZx::DrawUnlit(IGraphics& g, int bar)
{
  const SPlotRect& b = mModel.mBarRects[bar];
  const bool horizontal = mModel.mHorizontal;
  const Stripes stripes{b, horizontal};
  // All of the bar's stripes go into one path, filled once with one gradient. It is clipped to the
  // bar because stripes near the edges can reach past it.
  g.PathClipRegion(ToIRECT(b));
  g.PathClear();
  const int n = stripes.Count();
  for (int i = 0; i < n; ++i)
    stripes.Add(g, stripes.At(i));
  g.PathFill(BarGradient(b, horizontal, mHanging[bar], mPeakColor[bar], 0, kUnlitAlpha), IFillOptions(), &mBlend);
  g.PathClipRegion();
}

void IVMeterControlZx::DrawChannel(IGraphics& g, int bar)
{
  g.PathClipRegion(ToIRECT(mModel.mBarRects[bar]));
  // Peak first and loudness second, so the loudness layer lies over the peak layer where they
  // overlap.
  DrawLayer(g, bar, mModel.mPeakLevelDb[bar], mModel.mPeakMarkerDb[bar], mPeakColor[bar], mPeakMarkerColor[bar],
            kLitPeakAlpha);
  DrawLayer(g, bar, mModel.mLoudnessLevelDb[bar], mModel.mLoudnessMarkerDb[bar], mLoudnessColor[bar],
            mLoudnessMarkerColor[bar], kLitLoudnessAlpha);
  g.PathClipRegion();
}

void IVMeterControlZx::DrawLayer(IGraphics& g, int bar, float levelDb, float markerDb, const IColor& color,
                                 const IColor& markerColor, int litAlpha)
{
  const SPlotRect& b = mModel.mBarRects[bar];
  const bool horizontal = mModel.mHorizontal;
  const bool hanging = mHanging[bar];
  const float len = horizontal ? b.W() : b.H();
  // Extents are pixel lengths measured along the bar from its origin edge.
  const float h1 = mModel.Extent(levelDb, len), h2 = mModel.Extent(markerDb, len);
  // A hanging bar that its level fills shows no reduction: nothing of this layer.
  if (hanging && h1 >= len)
    return;
  const Stripes stripes{b, horizontal};
  const int n = stripes.Count();
  // Level and marker positions along the stripe axis.
  const float level = horizontal ? b.L + h1 : b.B - h1;
  const float mark = horizontal ? b.L + h2 : b.B - h2;
  // With vertical bars, B = 100 and h1 = 30, the level sits at y = 70: a rising bar lights stripes
  // with y > 70, a hanging bar those with y < 70.
  auto lit = [&](float v) {
    if (horizontal)
      return hanging ? v > level : v < level;
    return hanging ? v < level : v > level;
  };
  g.PathClear();
  bool any = false;
  for (int i = 0; i < n; ++i)
    if (lit(stripes.At(i)))
    {
      stripes.Add(g, stripes.At(i));
      any = true;
    }
  // The fill runs only when some stripe is lit.
  if (any)
    g.PathFill(BarGradient(b, horizontal, hanging, color, litAlpha, kLitFarAlpha), IFillOptions(), &mBlend);
  // The marker: the first stripe beyond the marker level, counted from the origin.
  bool found = false;
  float at = 0.f;
  for (int i = 0; i < n; ++i)
  {
    const float v = stripes.At(i);
    bool beyond;
    // Rising vertical example: with stripes at 2, 6, … 98 and mark = 70, the candidates are the
    // stripes above 70, and the largest, 66, becomes the marker.
    if (horizontal)
      beyond = hanging ? v <= mark : v > mark;
    else
      beyond = hanging ? v >= mark : v < mark;
    if (!beyond)
      continue;
    // Rising vertical: the largest y; hanging vertical: the smallest y; rising horizontal: the
    // smallest x; hanging horizontal: the largest x.
    const bool better = !found || (horizontal ? (hanging ? v > at : v < at) : (hanging ? v < at : v > at));
    if (better)
    {
      at = v;
      found = true;
    }
  }
  // No stripe lies beyond the marker, e.g. a marker at the far edge, so no marker is drawn.
  if (!found)
    return;
  g.PathClear();
  stripes.Add(g, at);
  // The marker is one stripe in a solid colour, not a gradient.
  g.PathFill(markerColor, IFillOptions(), &mBlend);
}

std::string IVMeterControlZx::GetShownText() const
{
  std::string shown;
  for (int r = 0; r < kBars; ++r)
    if (mReadoutEnabled[r] && !mModel.mReadoutRects[r].Collapsed())
    {
      char text[32];
      CMeterModel::FormatReadout(mModel.ReadoutValue(r), text, sizeof(text));
      std::string value = text;
      // Drops trailing spaces. On an all-space string find_last_not_of returns npos, and npos + 1
      // wraps to 0, which erases the whole string.
      value.erase(value.find_last_not_of(' ') + 1);
      AppendShownLine(shown, value);
    }
  return shown;
}

void IVMeterControlZx::DrawReadout(IGraphics& g, float valueDb, const SPlotRect& box, const IColor& color)
{
  const IRECT r = ToIRECT(box);
  g.PathClipRegion(r);
  // Alpha 128 of 255: a half-transparent black box under the right-aligned value.
  g.FillRect(IColor(128, 0, 0, 0), r, &mBlend);
  char text[32];
  CMeterModel::FormatReadout(valueDb, text, sizeof(text));
  g.DrawText(mStyle.labelText.WithAlign(EAlign::Far).WithFGColor(color), text, r, &mBlend);
  g.PathClipRegion();
}
