#include "dsp/Clipper.h"
#include "dsp/Units.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kHalfPi = 1.5707963267948966;
inline double Sign(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }
} // namespace

void CClipper::Setup(double c)
{
  mScale = 8.656170245333781;
  mSoftCeiling = std::exp(c / mScale);
  mSoftThreshold = std::exp((std::min(c, 0.0) - 0.01) / mScale);
  mSoftRange = mSoftCeiling - mSoftThreshold;
  mInvSoftRange = 1.0 / mSoftRange;
  mCeiling = k3units::DbToGainOrZero(c);
  mNegCeiling = -mCeiling;
  mLastGain = 1.0;
  mFactor = 1.0;
}

double CClipper::Process(int mode, double x)
{
  double y;
  switch (mode)
  {
  case kHard:
    y = std::min(std::max(x, mNegCeiling), mCeiling);
    break;
  case kTanh:
  {
    const double a = std::fabs(x);
    if (a < mSoftThreshold)
      y = x;
    else
      y = Sign(x) * (std::tanh((a - mSoftThreshold) * mInvSoftRange) * mSoftRange + mSoftThreshold);
    break;
  }
  case kSin:
  {
    const double u = mCeiling > 0.0 ? x / mCeiling : 0.0;
    const double v = std::fabs(u) > 1.0 ? Sign(u) : Sign(u) * std::sin(std::pow(std::fabs(u), 1.195) * kHalfPi);
    y = std::min(std::max(v * mCeiling, mNegCeiling), mCeiling);
    break;
  }
  case kQuintic:
  {
    const double u = mCeiling > 0.0 ? x / mCeiling : 0.0;
    const double u2 = u * u;
    const double v = std::fabs(u) > 1.25 ? Sign(u) : u - 0.08192 * u2 * u2 * u;
    y = std::min(std::max(v * mCeiling, mNegCeiling), mCeiling);
    break;
  }
  default:
    y = x;
    break;
  }
  mLastGain = x != 0.0 ? y / x : 1.0;
  return y;
}
