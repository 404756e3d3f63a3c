/*
 * Each style first runs Gather. Gather clears the slots it will use, then drops every bin into a
 * slot by its log-frequency fraction, keeping the largest magnitude and the last bin's frequency.
 * The style then walks the used slots into mX and mY and returns how many entries are valid. If
 * Resize ran with less than the plot's width, or with fewer bars than requested, the style returns
 * 0.
 */
#include "displays/SpectrumPoints.h"

#include <algorithm>

void CSpectrumPoints::Resize(int maxColumns)
{
  // The extra slot is needed because Smooth and Bars gather into n + 1 slots.
  const size_t n = static_cast<size_t>(std::max(1, maxColumns) + 1);
  mMag.assign(n, 0.f);
  mFreq.assign(n, 0.f);
  mUsed.assign(n, 0);
  mX.assign(n, 0.f);
  mY.assign(n, 0.f);
}

void CSpectrumPoints::Gather(const float* curve, int bins, float sampleRate, const CSpectrumView& view, float scale,
                             int slots)
{
  std::fill(mMag.begin(), mMag.begin() + slots, 0.f);
  std::fill(mFreq.begin(), mFreq.begin() + slots, 0.f);
  std::fill(mUsed.begin(), mUsed.begin() + slots, 0);
  const float binHz = CSpectrumView::BinHz(sampleRate);
  for (int k = 0; k < bins; ++k)
  {
    // Clamping sends bins below 10 Hz to slot 0 and bins above 20 kHz to the last slot. For
    // example, bin 0 (0 Hz) becomes 10 Hz, whose fraction is 0.
    const float f = std::min(std::max(static_cast<float>(k) * binHz, view.mFreqMinHz), view.mFreqMaxHz);
    const float pos = view.FreqFraction(f) * scale;
    // A fraction of 1 times scale equals slots in Columns, so it is pulled back to the last slot.
    // For example, W = 300.5 gives 300 slots, and 20 kHz falls in slot 299.
    const int i = pos > 0.f ? std::min(static_cast<int>(pos), slots - 1) : 0;
    mUsed[i] = 1;
    mFreq[i] = f;
    mMag[i] = std::max(mMag[i], curve[k]);
  }
}

float CSpectrumPoints::PointY(float magnitude, float frequency, float tilt, const SPlotRect& plot,
                              const CSpectrumView& view) const
{
  // The result is not clamped. Levels below -96 dB give a y below plot.B.
  const float db = CSpectrumView::MagnitudeDb(magnitude) + CSpectrumView::TiltDb(frequency, tilt);
  return plot.B - view.LevelFraction(db) * plot.H();
}

int CSpectrumPoints::Columns(const float* curve, int bins, float sampleRate, float tilt, const SPlotRect& plot,
                             const CSpectrumView& view)
{
  const int n = plot.Collapsed() ? 0 : static_cast<int>(plot.W());
  if (n < 1 || n + 1 > static_cast<int>(mMag.size()))
    return 0;
  Gather(curve, bins, sampleRate, view, plot.W(), n);
  int m = 0;
  for (int x = 0; x < n; ++x)
    if (x == 0 || mUsed[x])
    {
      // Column 0 is emitted even when no bin fell there, so the stroke always starts at the left
      // edge.
      mX[m] = plot.L + static_cast<float>(x);
      mY[m] = PointY(mMag[x], mFreq[x], tilt, plot, view);
      ++m;
    }
  return m;
}

int CSpectrumPoints::Smooth(const float* curve, int bins, float sampleRate, float tilt, const SPlotRect& plot,
                            const CSpectrumView& view, int step)
{
  // For example, W = 400 with step 4 gives 100 groups, gathered into 101 slots.
  const int n = step > 0 ? static_cast<int>(plot.W()) / step : 0;
  if (n < 1 || n + 1 > static_cast<int>(mMag.size()) || plot.Collapsed())
    return 0;
  Gather(curve, bins, sampleRate, view, static_cast<float>(n), n + 1);
  int m = 0;
  for (int i = 0; i <= n; ++i)
    if (mUsed[i])
    {
      // x comes from the slot's stored frequency, not from its index, so each point sits at its
      // last bin's frequency.
      mX[m] = plot.L + view.FreqFraction(mFreq[i]) * plot.W();
      mY[m] = PointY(mMag[i], mFreq[i], tilt, plot, view);
      ++m;
    }
  return m;
}

int CSpectrumPoints::Bars(const float* curve, int bins, float sampleRate, float tilt, const SPlotRect& plot,
                          const CSpectrumView& view, int count)
{
  if (count < 1 || count + 1 > static_cast<int>(mMag.size()) || plot.Collapsed())
    return 0;
  Gather(curve, bins, sampleRate, view, static_cast<float>(count), count + 1);
  // Gaps are filled from left to right, so a run of empty slots copies the last used slot. Empty
  // slots before the first used slot stay empty.
  for (int i = 1; i <= count; ++i)
    if (!mUsed[i] && mUsed[i - 1])
    {
      mUsed[i] = 1;
      mFreq[i] = mFreq[i - 1];
      mMag[i] = mMag[i - 1];
    }
  int m = 0;
  const float bw = plot.W() / static_cast<float>(count);
  for (int i = 0; i <= count; ++i)
    if (mUsed[i])
    {
      mX[m] = plot.L + static_cast<float>(i) * bw;
      mY[m] = PointY(mMag[i], mFreq[i], tilt, plot, view);
      ++m;
    }
  return m;
}
