#include "dsp/Clipper.h"
#include "dsp/Units.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kHalfPi = 1.5707963267948966;
inline double Sign(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

// Each sample through curve, with the ratio of output to input (1 for a zero input).
template <class Curve>
inline void RunCurve(double* x, double* gain, int n, Curve curve)
{
  for (int k = 0; k < n; ++k)
  {
    const double in = x[k], y = curve(in);
    gain[k] = in != 0.0 ? y / in : 1.0;
    x[k] = y;
  }
}
// The hard clip of each sample and its ratio, four samples at a time (each lane the scalar
// expressions: std::max and std::min as written, the ratio taken where the input is not 0).
K3_LANES_CLONES void HardRun(double* x, double* gain, int n, double low, double high)
{
  using namespace k3lanes;
  const V lo = Splat(low), hi = Splat(high), zero = Splat(0.0), one = Splat(1.0);
  int k = 0;
  for (; k + 4 <= n; k += 4)
  {
    const V in = Load(x + k), up = in < lo ? lo : in, y = hi < up ? hi : up;
    Store(gain + k, in != zero ? y / in : one);
    Store(x + k, y);
  }
  RunCurve(x + k, gain + k, n - k, [=](double v) { return std::min(std::max(v, low), high); });
}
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
  double gain;
  ProcessRun(mode, &x, &gain, 1);
  return x;
}

void CClipper::ProcessRun(int mode, double* x, double* gain, int n)
{
  if (n <= 0)
    return;
  // The settings in locals: the stores to x and gain cannot change them.
  const double ceiling = mCeiling, negCeiling = mNegCeiling;
  const double softThreshold = mSoftThreshold, softRange = mSoftRange, invSoftRange = mInvSoftRange;
  switch (mode)
  {
  case kHard:
    HardRun(x, gain, n, negCeiling, ceiling);
    break;
  case kTanh:
    RunCurve(x, gain, n, [=](double v) {
      const double a = std::fabs(v);
      if (a < softThreshold)
        return v;
      return Sign(v) * (std::tanh((a - softThreshold) * invSoftRange) * softRange + softThreshold);
    });
    break;
  case kSin:
    RunCurve(x, gain, n, [=](double v) {
      const double u = ceiling > 0.0 ? v / ceiling : 0.0;
      const double s = std::fabs(u) > 1.0 ? Sign(u) : Sign(u) * std::sin(std::pow(std::fabs(u), 1.195) * kHalfPi);
      return std::min(std::max(s * ceiling, negCeiling), ceiling);
    });
    break;
  case kQuintic:
    RunCurve(x, gain, n, [=](double v) {
      const double u = ceiling > 0.0 ? v / ceiling : 0.0;
      const double u2 = u * u;
      const double s = std::fabs(u) > 1.25 ? Sign(u) : u - 0.08192 * u2 * u2 * u;
      return std::min(std::max(s * ceiling, negCeiling), ceiling);
    });
    break;
  default:
    std::fill(gain, gain + n, 1.0); // y / x is 1, and 1 for x = 0
    break;
  }
  mLastGain = gain[n - 1];
}

void CClipper::ProcessPairRun(CClipper (&pair)[2], int mode, double* left, double* right, double* ratio, int n)
{
  if (mode <= kOff)
  {
    std::fill(ratio, ratio + n, 1.0);
    return;
  }
  double gain[kRun];
  for (int start = 0; start < n; start += kRun)
  {
    const int m = std::min(kRun, n - start);
    pair[0].ProcessRun(mode, left + start, ratio + start, m);
    pair[1].ProcessRun(mode, right + start, gain, m);
    for (int k = 0; k < m; ++k)
      ratio[start + k] = std::min(ratio[start + k], gain[k]);
  }
}
