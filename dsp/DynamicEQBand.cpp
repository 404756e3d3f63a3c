#include "dsp/DynamicEQBand.h"

#include <algorithm>
#include <cmath>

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
