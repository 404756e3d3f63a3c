#pragma once
// Reduces an analyser curve (one linear magnitude per FFT bin) to the points its drawing strokes:
// the largest magnitude per pixel column, per group of pixels (smooth style) or per bar, each at
// the frequency of the last bin that fell into it. Buffers are sized on resize, never per draw.

#include <cstdint>
#include <vector>

#include "displays/SpectrumView.h"

class CSpectrumPoints
{
public:
  // Sizes the buffers for a plot up to this many pixels wide (and up to that many bars).
  void Resize(int maxColumns);

  // Style 1: one point per used pixel column (column 0 always first). Returns the point count.
  int Columns(const float* curve, int bins, float sampleRate, float tiltDbPerOct, const SPlotRect& plot,
              const CSpectrumView& view);
  // Style 2: one point per used group of step pixels, in ascending order. Returns the point count.
  int Smooth(const float* curve, int bins, float sampleRate, float tiltDbPerOct, const SPlotRect& plot,
             const CSpectrumView& view, int step);
  // Style 3: count + 1 bars centred at L + i * W / count; a bar without a bin repeats its left
  // neighbour. Returns the bar count (0 when no bin fell anywhere).
  int Bars(const float* curve, int bins, float sampleRate, float tiltDbPerOct, const SPlotRect& plot,
           const CSpectrumView& view, int count);

  // Points of the last reduction.
  std::vector<float> mX, mY;

private:
  // Bins into slots 0 .. slots - 1 by the fraction of their frequency times scale.
  void Gather(const float* curve, int bins, float sampleRate, const CSpectrumView& view, float scale, int slots);
  float PointY(float magnitude, float frequency, float tilt, const SPlotRect& plot, const CSpectrumView& view) const;

  std::vector<float> mMag, mFreq;
  std::vector<uint8_t> mUsed;
};
