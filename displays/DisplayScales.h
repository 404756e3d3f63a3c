#pragma once
// The display scales and dB tick tables shared by the meter, the level display, the loudness
// distribution and the transfer curve; the dB axis mapping they use; the plot rectangle.

#include <cmath>

// Bottoms of the seven display scales ("-12dB" .. "-96dB"); each runs up to 0 dB.
inline constexpr float kDisplayScalesDb[7] = {-12.f, -18.f, -24.f, -36.f, -48.f, -72.f, -96.f};
inline constexpr int kNumDisplayScales = 7;

// A scale index outside 0..6 stands for the nearest valid scale (bottom and tick row alike).
inline int DisplayScaleRow(int index) { return index < 0 ? 0 : (index >= kNumDisplayScales ? kNumDisplayScales - 1 : index); }
inline float DisplayScaleBottomDb(int index) { return kDisplayScalesDb[DisplayScaleRow(index)]; }

// One entry of a dB tick table.
struct ScaleTick
{
  bool on = false;
  float db = 0.f;
  bool line = false;  // a tick line is drawn
  bool label = false; // a tick label is drawn
};

// The shared table (meter, loudness distribution, transfer curve): 7 rows of 15 entries.
using SharedScaleTicks = ScaleTick[kNumDisplayScales][15];
void InitScaleTicks(SharedScaleTicks& table);
// The level display's own table: the shared rows with the entries at and above 0 dB in front.
using LevelScaleTicks = ScaleTick[kNumDisplayScales][18];
void InitLevelScaleTicks(LevelScaleTicks& table);

// Plot area in editor pixels (left, top, right, bottom).
struct SPlotRect
{
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  float W() const { return R - L; }
  float H() const { return B - T; }
  // Nothing is drawn, hit or read out in a plot without area (or with broken edges).
  bool Collapsed() const
  {
    return !(std::isfinite(L) && std::isfinite(T) && std::isfinite(R) && std::isfinite(B)) || !(R > L) || !(B > T);
  }
  // L <= x < R and T <= y < B.
  bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  SPlotRect Inset(float d) const { return {L + d, T + d, R - d, B - d}; }
};

// A dB axis from mMinDb to mMaxDb, linear or squared.
struct CDbAxis
{
  float mMinDb = -48.f;
  float mMaxDb = 0.f;
  float mRangeDb = 48.f;
  bool mSquared = true;

  void SetRange(float minDb, float maxDb)
  {
    mMinDb = minDb;
    mMaxDb = maxDb;
    mRangeDb = maxDb - minDb;
  }

  // Level of a linear value as the displays show it (single precision); -758.5956 (the smallest
  // normal float in dB) for 0, negative values and NaN.
  static float DisplayDb(float v) { return v > 0.f ? 8.685889f * std::log(v) : -758.5956f; }

  // Fraction of the axis: squared (after clamping) only inside the range; 0 for NaN.
  float Fraction(float db) const
  {
    if (std::isnan(db) || !(mRangeDb > 0.f))
      return 0.f;
    float t = (db - mMinDb) / mRangeDb;
    if (mSquared && db >= mMinDb && db <= mMaxDb)
    {
      t = t < 0.f ? 0.f : (t > 1.f ? 1.f : t);
      t *= t;
    }
    return t;
  }

  // Inverse of Fraction: the square root is taken for fractions inside 0..1 only.
  float LevelAt(float fraction) const
  {
    if (!std::isfinite(fraction))
      return mMinDb;
    if (mSquared && fraction >= 0.f && fraction <= 1.f)
      fraction = std::sqrt(fraction);
    return mMinDb + fraction * mRangeDb;
  }

  // Positions on a plot: y rises from the bottom edge, x from the left edge.
  float Y(const SPlotRect& p, float db) const { return p.B - Fraction(db) * p.H(); }
  float X(const SPlotRect& p, float db) const { return p.L + Fraction(db) * p.W(); }
  // Levels under a pixel; the axis bottom for a collapsed plot.
  float LevelAtY(const SPlotRect& p, float y) const { return p.H() > 0.f ? LevelAt((p.B - y) / p.H()) : mMinDb; }
  float LevelAtX(const SPlotRect& p, float x) const { return p.W() > 0.f ? LevelAt((x - p.L) / p.W()) : mMinDb; }
};

// Control points of the cubic segment from point i - 1 to point i of a smooth curve through n
// points (the neighbours beyond the ends taken as the end points themselves).
inline void CurveControls(const float* x, const float* y, int n, int i, float tension, float& c1x, float& c1y,
                          float& c2x, float& c2y)
{
  const int a = i - 2 < 0 ? 0 : i - 2, b = i - 1, d = i + 1 >= n ? n - 1 : i + 1;
  c1x = x[b] + (x[i] - x[a]) * tension;
  c1y = y[b] + (y[i] - y[a]) * tension;
  c2x = x[i] - (x[d] - x[b]) * tension;
  c2y = y[i] - (y[d] - y[b]) * tension;
}

// The same, with each control point kept within the box of the segment's two ends: the segment then
// never rises above or falls below its points (a peak between low neighbours draws at its height).
inline void CurveControlsWithin(const float* x, const float* y, int n, int i, float tension, float& c1x, float& c1y,
                                float& c2x, float& c2y)
{
  CurveControls(x, y, n, i, tension, c1x, c1y, c2x, c2y);
  const float xLo = x[i - 1] < x[i] ? x[i - 1] : x[i], xHi = x[i - 1] < x[i] ? x[i] : x[i - 1];
  const float yLo = y[i - 1] < y[i] ? y[i - 1] : y[i], yHi = y[i - 1] < y[i] ? y[i] : y[i - 1];
  auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
  c1x = clamp(c1x, xLo, xHi);
  c2x = clamp(c2x, xLo, xHi);
  c1y = clamp(c1y, yLo, yHi);
  c2y = clamp(c2y, yLo, yHi);
}
