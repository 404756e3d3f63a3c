/*
 * In-place radix-2 transforms. ComplexFFT reorders the interleaved complex values by bit reversal,
 * then runs butterfly passes whose span doubles each time, advancing each pass's twiddle by a
 * recurrence. RealFFT packs n real samples as n/2 complex values, runs ComplexFFT on them, then
 * separates that result into the real sequence's bins and writes the Nyquist bin into the two
 * floats past n.
 */
#include "displays/SpectrumFFT.h"

#include <cmath>
#include <utility>

namespace
{
constexpr double kPi = 3.141592653589793;
}

void ComplexFFT(float* data, int nComplex, int isign)
{
  const int n = 2 * nComplex;
  // Bit-reversal permutation of the complex values.
  for (int i = 0, j = 0; i < n; i += 2)
  {
    // Swapping only when j > i exchanges each pair once; a second swap would undo the first.
    if (j > i)
    {
      std::swap(data[j], data[i]);
      std::swap(data[j + 1], data[i + 1]);
    }
    // Adds one to j as a bit-reversed counter, in float units, carrying from the top bit down.
    // With nComplex = 4, j runs 0, 4, 2, 6, which are complex values 0, 2, 1, 3.
    int m = nComplex;
    while (m >= 2 && j >= m)
    {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  // Danielson-Lanczos passes; the twiddle advances by the trigonometric recurrence.
  for (int mmax = 2; mmax < n; mmax <<= 1)
  {
    const int istep = mmax << 1;
    const double theta = isign * (2.0 * kPi / mmax);
    const double s = std::sin(0.5 * theta);
    // This is cos(theta) - 1 written as -2 sin²(theta/2), which keeps precision when theta is
    // small.
    const double wpr = -2.0 * s * s;
    const double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int m = 0; m < mmax; m += 2)
    {
      // The twiddle is advanced in double and applied in float.
      const float fr = static_cast<float>(wr), fi = static_cast<float>(wi);
      for (int i = m; i < n; i += istep)
      {
        const int j = i + mmax;
        const float tr = fr * data[j] - fi * data[j + 1];
        const float ti = fr * data[j + 1] + fi * data[j];
        data[j] = data[i] - tr;
        data[j + 1] = data[i + 1] - ti;
        data[i] += tr;
        data[i + 1] += ti;
      }
      const double w = wr;
      wr += w * wpr - wi * wpi;
      wi += wi * wpr + w * wpi;
    }
  }
}

void RealFFT(float* data, int n, int isign)
{
  const double theta = isign * kPi / (n / 2);
  ComplexFFT(data, n / 2, isign);

  // Split the half-length transform into the spectrum of the real sequence.
  const float c1 = 0.5f, c2 = -0.5f * isign;
  const double s = std::sin(0.5 * theta);
  const double wpr = -2.0 * s * s;
  const double wpi = std::sin(theta);
  // Starts at the twiddle of bin 1, because bin 0 is handled after the loop.
  double wr = 1.0 + wpr, wi = wpi;
  // Pairs bin k with bin n/2 - k for k = 1 .. n/4 - 1. Bin n/4 pairs with itself and comes out
  // unchanged, so it is skipped.
  for (int i = 2; i <= n / 2 - 2; i += 2)
  {
    const int j = n - i;
    const float fr = static_cast<float>(wr), fi = static_cast<float>(wi);
    const float h1r = c1 * (data[i] + data[j]);
    const float h1i = c1 * (data[i + 1] - data[j + 1]);
    const float h2r = -c2 * (data[i + 1] + data[j + 1]);
    const float h2i = c2 * (data[i] - data[j]);
    data[i] = h1r + fr * h2r - fi * h2i;
    data[i + 1] = h1i + fr * h2i + fi * h2r;
    data[j] = h1r - fr * h2r + fi * h2i;
    data[j + 1] = -h1i + fr * h2i + fi * h2r;
    const double w = wr;
    wr += w * wpr - wi * wpi;
    wi += wi * wpr + w * wpi;
  }
  // data[0] and data[1] hold the sums of the even and the odd samples. Their sum is DC and their
  // difference is Nyquist, and both have no imaginary part.
  const float h1r = data[0];
  data[0] = h1r + data[1]; // DC
  data[n] = h1r - data[1]; // Nyquist
  data[1] = 0.0f;
  data[n + 1] = 0.0f;
}
