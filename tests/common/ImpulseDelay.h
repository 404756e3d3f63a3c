// The delay of an impulse through a linear-phase chain, fractions of a sample included.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>

namespace k3test
{

// y: the output, the impulse entered at index at; guess: a whole-sample estimate within a few
// samples of the delay. Resamplers make the response a band-limited pulse symmetric about the
// delay, so the phase of its spectrum at a low frequency, taken about the guess, gives the rest.
template <class Sample>
double ImpulseDelay(const Sample* y, size_t n, size_t at, int guess)
{
  const double w = 2.0 * M_PI / 64.0;
  std::complex<double> sum = 0.0;
  for (long k = guess - 256; k <= guess + 256; ++k)
  {
    const long i = static_cast<long>(at) + k;
    if (i >= 0 && static_cast<size_t>(i) < n)
      sum += static_cast<double>(y[i]) * std::polar(1.0, -w * static_cast<double>(k - guess));
  }
  return guess - std::arg(sum) / w;
}

} // namespace k3test
