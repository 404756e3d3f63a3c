#pragma once
// Stepped-sine measurement of a filter's gain: a sine runs through the filter until it settles,
// then a least-squares fit of sine and cosine over the following samples gives the output amplitude.

#include <algorithm>
#include <cmath>

namespace k3test
{
inline double ToDb(double linear) { return 20.0 * std::log10(linear); }

// process(x) -> y, one sample at a time; returns the gain in dB at frequency for the rate.
template <class Process>
double MeasureSineGainDb(Process&& process, double frequency, double sampleRate, double settleSeconds = 0.25,
                         double measureSeconds = 0.05)
{
  const double w = 2.0 * M_PI * frequency / sampleRate;
  const int settle = static_cast<int>(settleSeconds * sampleRate);
  // At least 20 periods in the fit window.
  const int measure = static_cast<int>(std::max(measureSeconds * sampleRate, 20.0 * sampleRate / frequency));
  for (int n = 0; n < settle; ++n) process(std::sin(w * n));
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (int n = settle; n < settle + measure; ++n)
  {
    const double s = std::sin(w * n), c = std::cos(w * n);
    const double y = process(s);
    ss += s * s, cc += c * c, sc += s * c, ys += y * s, yc += y * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det;
  const double b = (yc * ss - ys * sc) / det;
  return ToDb(std::sqrt(a * a + b * b));
}
} // namespace k3test
