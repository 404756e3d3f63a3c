#pragma once
// Band editing on a spectrum analyser apart from drawing: the cached band values, the selection
// taken from the band selector (bounded by the band count), the handle squares, hover, and where a
// press, drag or wheel step acts. The control turns the results into parameter writes.

#include <cmath>
#include <functional>

#include "displays/SpectrumView.h"

template <int NBands>
class CSpectrumBands
{
public:
  enum EField { kMode = 0, kType, kFrequency, kQ, kGain, kFields };
  // Handle kind of a band type; empty: every handle sits on the 0 dB line.
  using KindFunc = std::function<int(int type)>;

  // The band a selector value names: truncated, and -1 when that is not a band.
  static int BandIndex(double selectorValue)
  {
    if (!std::isfinite(selectorValue) || selectorValue < 0.0 || selectorValue >= NBands)
      return -1;
    return static_cast<int>(selectorValue);
  }

  void SetPlot(const SPlotRect& plot, const KindFunc& kind)
  {
    mPlot = plot;
    UpdateHandles(kind);
  }

  // Per-draw update: the selection from the selector when it moved (or when forced), the cached
  // values that moved by more than 1e-5 (all when forced; never a non-finite one), then the handles.
  void Sync(bool hasSelector, double selectorValue, const double (&values)[NBands][kFields], bool force, const KindFunc& kind)
  {
    if (hasSelector)
    {
      const int sel = std::isfinite(selectorValue) ? static_cast<int>(std::fmax(-1.0, std::fmin(selectorValue, 1e6))) : -1;
      if (sel != mSelectedBand || force)
      {
        for (auto& s : mBandSelected)
          s = false;
        mSelectedBand = sel;
        const int b = BandIndex(selectorValue);
        if (b >= 0)
          mBandSelected[b] = true;
      }
    }
    for (int b = 0; b < NBands; ++b)
      for (int k = 0; k < kFields; ++k)
      {
        const double cur = static_cast<float>(values[b][k]);
        if (std::isfinite(cur) && (force || std::fabs(mBandValues[b][k] - cur) > 1e-5))
          mBandValues[b][k] = cur;
      }
    UpdateHandles(kind);
  }

  // Handle squares: centred on the band's frequency and on its gain (0 dB for kinds without gain).
  void UpdateHandles(const KindFunc& kind)
  {
    const float s = mHandleSize, r = s * 0.5f;
    for (int b = 0; b < NBands; ++b)
    {
      const float fx = mView.FreqFraction(static_cast<float>(mBandValues[b][kFrequency]));
      float fy = mView.ResponseFraction(0.f);
      if (kind && KindHasGain(kind(static_cast<int>(mBandValues[b][kType]))))
        fy = mView.ResponseFraction(static_cast<float>(mBandValues[b][kGain]));
      const float cx = mPlot.L + fx * mPlot.W(), cy = mPlot.B - fy * mPlot.H();
      mHandleRects[b] = {cx - r, cy - r, cx - r + s, cy - r + s};
    }
  }

  bool HandleContains(int b, float x, float y) const
  {
    const SPlotRect& h = mHandleRects[b];
    const bool zero = h.L == 0.f && h.T == 0.f && h.R == 0.f && h.B == 0.f;
    return !zero && !mPlot.Collapsed() && h.Contains(x, y);
  }

  void MouseOver(float x, float y)
  {
    mMouseX = x;
    mMouseY = y;
    mMouseOver = true;
    for (int b = 0; b < NBands; ++b)
      mBandHovered[b] = HandleContains(b, x, y);
  }
  void MouseOut()
  {
    mMouseOver = false;
    for (auto& h : mBandHovered)
      h = false;
  }

  // A press marks the bands whose squares hold the point; returns the last of them (the selector's
  // new value), or -1 when none was hit.
  int MouseDown(float x, float y)
  {
    mMouseX = x;
    mMouseY = y;
    int pressed = -1;
    for (int b = 0; b < NBands; ++b)
    {
      mBandSelected[b] = HandleContains(b, x, y);
      if (mBandSelected[b])
        pressed = b;
    }
    return pressed;
  }

  // Frequency and gain under the pointer for a drag of the hovered bands; false on a collapsed plot.
  bool DragTarget(float x, float y, float& frequencyHz, float& gainDb)
  {
    mMouseX = x;
    mMouseY = y;
    return mView.FreqAt(mPlot, x, frequencyHz) && mView.ResponseAt(mPlot, y, gainDb);
  }

  // The normalised Q after a wheel step: 1/100 of the travel per unit, 1/1000 when fine; 0..1.
  static double WheelQ(double normalized, float delta, bool fine)
  {
    const double g = fine ? 0.001 : 0.01;
    const double n = normalized + g * (std::isfinite(delta) ? delta : 0.f);
    return std::isfinite(n) ? std::fmin(1.0, std::fmax(0.0, n)) : normalized;
  }

  CSpectrumView mView;
  SPlotRect mPlot;
  double mBandValues[NBands][kFields] = {};
  int mSelectedBand = 0;
  SPlotRect mHandleRects[NBands];
  bool mBandHovered[NBands] = {};
  bool mBandSelected[NBands] = {true};
  float mHandleSize = 14.f;
  bool mMouseOver = false;
  float mMouseX = 0.f, mMouseY = 0.f;
};
