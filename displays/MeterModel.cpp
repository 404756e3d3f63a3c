/*
 * Holds per-bar peak and loudness values in dB, the scale index taken from a parameter, and the
 * rectangles of the bars and readouts for a vertical or horizontal layout. The write methods store
 * each bar's level, marker and maximum, replacing non-finite input with the silence level.
 * SyncScale moves the axis range. MakeMeterRects must run before the rectangles are used.
 * ReadoutValue and FormatReadout turn the held maxima into readout text.
 */
#include "displays/MeterModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Non-finite values, minus infinity included, become the silence level.
float Db(float v) { return std::isfinite(v) ? v : CMeterModel::kSilenceDb; }
} // namespace

CMeterModel::CMeterModel()
{
  mAxis.SetRange(-48.f, 0.f);
  for (int b = 0; b < kBars; ++b)
    mPeakLevelDb[b] = mPeakMarkerDb[b] = mPeakMaxDb[b] = mLoudnessLevelDb[b] = mLoudnessMarkerDb[b] =
      mLoudnessMaxDb[b] = kSilenceDb;
  InitScaleTicks(mTicks);
}

void CMeterModel::WritePeakValues(int bar, float levelDb, float markerDb, float maxDb)
{
  WriteLayer(mPeakLevelDb, mPeakMarkerDb, mPeakMaxDb, bar, levelDb, markerDb, maxDb);
}

void CMeterModel::WriteLoudnessValues(int bar, float levelDb, float markerDb, float maxDb)
{
  WriteLayer(mLoudnessLevelDb, mLoudnessMarkerDb, mLoudnessMaxDb, bar, levelDb, markerDb, maxDb);
}

void CMeterModel::WriteLayer(float* level, float* marker, float* max, int bar, float levelDb, float markerDb,
                             float maxDb)
{
  if (bar < 0 || bar >= kBars)
    return;
  level[bar] = Db(levelDb);
  marker[bar] = Db(markerDb);
  max[bar] = Db(maxDb);
}

bool CMeterModel::SyncScale(double realValue)
{
  // A value within 1e-5 of the current index changes nothing and returns false.
  if (!std::isfinite(realValue) || std::fabs(realValue - mScaleIdx) <= 1e-5)
    return false;
  // The value is clamped to -1 through kNumDisplayScales, then truncated toward zero: 2.7 gives 2
  // and -0.5 gives 0.
  const double clamped = std::min(std::max(realValue, -1.0), static_cast<double>(kNumDisplayScales));
  mScaleIdx = static_cast<int>(clamped);
  mAxis.SetRange(DisplayScaleBottomDb(mScaleIdx), 0.f);
  return true;
}

float CMeterModel::ReadoutValue(int r) const
{
  if (r < 0 || r >= kBars)
    return kSilenceDb;
  // Even readouts show peak maxima, odd ones loudness maxima; readout r covers bars 2g and 2g+1
  // with g = r / 2, and group 1 shows the smaller of the pair while the others show the larger.
  const int g = r / 2;
  const float* v = (r % 2 == 0) ? mPeakMaxDb : mLoudnessMaxDb;
  const float a = v[2 * g], b = v[2 * g + 1];
  return g == 1 ? std::min(a, b) : std::max(a, b);
}

void CMeterModel::FormatReadout(float valueDb, char* text, size_t size)
{
  if (!text || size == 0)
    return;
  // The negated comparison also sends NaN to "-inf".
  if (!(valueDb > -100.f))
    std::snprintf(text, size, "-inf  ");
  else
    std::snprintf(text, size, "%.1f  ", valueDb);
}

double CMeterModel::WheelScaleValue(double current, float delta, double minValue, double maxValue)
{
  // The wheel delta is subtracted; if it is non-finite or the result is, the current value is kept
  // before clamping. For example, current 3 with delta 1 gives 2.
  double v = std::isfinite(delta) ? current - delta : current;
  if (!std::isfinite(v))
    v = current;
  return std::min(std::max(v, minValue), maxValue);
}

void CMeterModel::MakeMeterRects(const SPlotRect& widget, float labelSize, bool reserveLabelSpace, bool horizontal)
{
  mHorizontal = horizontal;
  const float s = std::isfinite(labelSize) ? labelSize : 0.f;
  mPlot = widget.Inset(kPlotInset);
  const float T0 = mPlot.T;
  if (reserveLabelSpace)
    mPlot.T += 2.f * s;
  const float L = mPlot.L, T = mPlot.T, R = mPlot.R, B = mPlot.B;
  if (!horizontal)
  {
    // The plot width is split into six columns, each bar inset 1 px per side: a width of 120 gives
    // 20 px columns and 18 px bars.
    const float w = (R - L) / 6.f;
    for (int b = 0; b < kBars; ++b)
      mBarRects[b] = {L + b * w + 1.f, T, L + b * w + 1.f + (w - 2.f), B};
    const float w2 = 2.f * w;
    for (int g = 0; g < 3; ++g)
    {
      // Each readout group spans two columns, with two rows one label high along the bottom, drawn
      // over the bars' lower ends.
      mReadoutRects[2 * g] = {L + g * w2, B - 2.f * s, L + (g + 1) * w2, B - s};
      mReadoutRects[2 * g + 1] = {L + g * w2, B - s, L + (g + 1) * w2, B};
    }
    return;
  }
  // A top strip one label high is kept free, and the rest is split into six bar rows.
  const float hb = (B - T - s) / 6.f;
  for (int b = 0; b < kBars; ++b)
    mBarRects[b] = {L, T + s + b * hb + 1.f, R, T + s + b * hb + 1.f + (hb - 2.f)};
  // Readout rows are measured from the plot top before any reserved label space.
  const float h6 = (B - T0 - s) / 6.f;
  // Wide enough for "-88.8" and its two trailing blanks, with room for the minus sign.
  const float rw = 3.f * s + 6.f;
  for (int g = 0; g < 3; ++g)
  {
    // Group g starts half a row down and then two rows per group, so it centres on its pair of
    // bars.
    const float y = T0 + s + h6 / 2.f + 2.f * g * h6;
    // The even (peak) readout sits right of the odd (loudness) one.
    mReadoutRects[2 * g] = {L + rw, y, L + 2.f * rw, y + h6};
    mReadoutRects[2 * g + 1] = {L, y, L + rw, y + h6};
  }
}
