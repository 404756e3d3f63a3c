#include "dsp/DynamicEQBand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/Biquad.h"

namespace
{
constexpr double kTwoPi = 6.283185307179586;
// Linear gains kept inside -300..+300 dB so that a zero, negative or non-finite gain cannot
// turn the bell's alpha / A into a division by zero.
constexpr double kMinGain = 1e-15;
constexpr double kMaxGain = 1e15;
} // namespace

void CDynamicEQBand::Reset(double sampleRate)
{
  mX1 = mX2 = mY1 = mY2 = 0.0;
  mB[0] = 1.0, mB[1] = mB[2] = 0.0;
  mA[0] = 1.0, mA[1] = mA[2] = 0.0;
  if (std::isfinite(sampleRate) && sampleRate > 0.0) mSampleRate = sampleRate;
  UpdateAlpha();
}

void CDynamicEQBand::Setup(int type, double frequency, double q)
{
  mType = (type >= kLowShelf && type <= kHighShelf) ? type : kBell;
  if (std::isfinite(frequency)) mRequestedFrequency = frequency;
  if (std::isfinite(q)) mRequestedQ = q;
  UpdateAlpha();
}

void CDynamicEQBand::UpdateAlpha()
{
  mCoefficientGain = std::numeric_limits<double>::quiet_NaN(); // type, frequency or Q may have moved
  if (!(mSampleRate > 0.0)) return;
  // Above Nyquist the sections turn unstable: limit as the filter bands do.
  const double fmax = std::min(20000.0, 0.99 * mSampleRate * 0.5);
  mFrequency = std::min(std::max(mRequestedFrequency, 1.0), fmax);
  mQ = std::max(mRequestedQ, 0.1);
  const double w0 = kTwoPi * mFrequency / mSampleRate;
  mAlpha = std::sin(w0) / (2.0 * mQ);
  mCosW0 = std::cos(w0);
}

void CDynamicEQBand::ComputeCoefficients(double gain, double* b, double* a) const
{
  if (!(gain > kMinGain))
    gain = kMinGain;
  else if (!(gain < kMaxGain))
    gain = kMaxGain;
  const double A = std::sqrt(gain);
  const double c = mCosW0;
  const double alpha = mAlpha;
  if (mType == kBell)
  {
    b[0] = 1.0 + alpha * A, b[1] = -2.0 * c, b[2] = 1.0 - alpha * A;
    a[0] = 1.0 + alpha / A, a[1] = -2.0 * c, a[2] = 1.0 - alpha / A;
    return;
  }
  if (mType == kLowShelf)
    CBiquad::LowShelfCoefficients(A, c, alpha, b, a);
  else
    CBiquad::HighShelfCoefficients(A, c, alpha, b, a);
}

double CDynamicEQBand::GetMagnitudeDB(double frequency, double gain) const
{
  if (!(mSampleRate > 0.0)) return 0.0;
  double b[3], a[3];
  ComputeCoefficients(gain, b, a);
  const double s = std::sin(3.141592653589793 * frequency / mSampleRate);
  const double phi = 4.0 * s * s;
  return 10.0 * std::log10(std::max(1e-24, CBiquad::PowerResponse(b, phi))) -
         10.0 * std::log10(std::max(1e-24, CBiquad::PowerResponse(a, phi)));
}

void CDynamicEQBand::ProcessPairRun(CDynamicEQBand (&pair)[2], const double* const* x, const double* const* gain,
                                   double* const* y, int n)
{
  typedef double V2 __attribute__((vector_size(16)));
  // Coefficients lane by lane (b0, b1, b2, a0, a1, a2, each for left and right), refreshed in
  // a lane whose gain moved; the state in the lanes of vectors.
  double c[6][2];
  auto take = [&](int lane) {
    const CDynamicEQBand& b = pair[lane];
    for (int i = 0; i < 3; ++i)
    {
      c[i][lane] = b.mB[i];
      c[3 + i][lane] = b.mA[i];
    }
  };
  take(0);
  take(1);
  auto lanes = [&](int i) {
    V2 v;
    std::memcpy(&v, c[i], sizeof v);
    return v;
  };
  V2 x1 = {pair[0].mX1, pair[1].mX1}, x2 = {pair[0].mX2, pair[1].mX2};
  V2 y1 = {pair[0].mY1, pair[1].mY1}, y2 = {pair[0].mY2, pair[1].mY2};
  for (int k = 0; k < n; ++k)
  {
    for (int lane = 0; lane < 2; ++lane)
    {
      CDynamicEQBand& b = pair[lane];
      const double g = gain[lane][k];
      if (!(g == b.mCoefficientGain))
      {
        b.ComputeCoefficients(g, b.mB, b.mA);
        b.mCoefficientGain = g;
        take(lane);
      }
    }
    const V2 t = V2{x[0][k], x[1][k]} + 1e-24;
    const V2 out = (lanes(0) * t + lanes(1) * x1 + lanes(2) * x2 - lanes(4) * y1 - lanes(5) * y2) / lanes(3);
    x2 = x1;
    x1 = t;
    y2 = y1;
    y1 = out;
    y[0][k] = out[0];
    y[1][k] = out[1];
  }
  for (int lane = 0; lane < 2; ++lane)
  {
    pair[lane].mX1 = x1[lane], pair[lane].mX2 = x2[lane];
    pair[lane].mY1 = y1[lane], pair[lane].mY2 = y2[lane];
  }
}
