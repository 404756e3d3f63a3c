#include "dsp/Saturation.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kThHalfPi = 0.9171523356672742; // th(pi / 2)

inline double Th(double z) { return 2.0 / (1.0 + std::exp(-2.0 * z)) - 1.0; }
inline double Clamp1(double v) { return std::min(1.0, std::max(-1.0, v)); }
} // namespace

void CSaturator::Reset()
{
  mDCState1 = mDCState2 = 0.0;
  mPrevD = mPrevM1 = mPrevM2 = 0.0;
  mStages = 1;
  mMode = kClean;
  mEvenDrive = mOddDrive = 0.0;
  mDCCoef = 0.999;
  mDCInputCoef = 0.0010000000000000009;
}

void CSaturator::Setup(int satMode, int stages, double evenPct, double oddPct)
{
  const double e = evenPct / 100.0;
  const double o = oddPct / 100.0;
  mEvenDrive = 100.0 * e * e * e;
  mOddDrive = 100.0 * o * o * o;
  mMode = std::min(std::max(satMode - 1, 0), 2);
  mStages = stages;
}

double CSaturator::ProcessSample(double x, double amount)
{
  const double E = std::max(0.0, amount * mEvenDrive * 0.01);
  const double O = std::max(0.0, amount * mOddDrive * 0.01);
  return Waveshape(mMode, mStages, x, E, O);
}

double CSaturator::Waveshape(int mode, int stages, double x, double E, double O)
{
  if (E <= 0.0 && O <= 0.0)
    return x;
  const double xc = Clamp1(x);
  double u = xc;
  double h = 0.0;
  const int last = std::min(std::max(stages, 1), 5);
  for (int stage = 1; stage <= last; ++stage)
  {
    switch (mode)
    {
    case kWarm:
    {
      // sin t / sin 2t = 1 / (2 cos t); |t| <= 1 + 1e-7 keeps cos t above 0.54. Against the
      // quotient of sines the even term differs by rounding only (below 1e-15).
      const double t = u + 1e-7;
      h = E * (0.5 / std::cos(t) - 0.5) + O * (std::sin(kPi * t / 2.0) - t);
      break;
    }
    case kCrisp:
    {
      // With th = th(pi t / 2), th(pi t) = 2 th / (1 + th^2), so th / th(pi t) - 1/2 = th^2 / 2:
      // one exponential instead of two. Against the quotient the even term differs by less than
      // 1e-9 (the quotient's own rounding where t is near 0; elsewhere by about 1e-16).
      const double t = u + 1e-7;
      const double thHalf = Th(kPi * t / 2.0);
      h = E * (0.5 * thHalf * thHalf) + O * (thHalf / kThHalfPi - t);
      break;
    }
    default:
      h = E * u * u + O * u * u * u;
      break;
    }
    if (std::isnan(h))
      h = 0.0;
    if (stage < last)
      u = Clamp1(xc + h);
  }

  mDCState1 = mDCCoef * mDCState1 + mDCInputCoef * h;
  const double d = h - mDCState1;
  const double m1 = (mPrevD + d) / 2.0;
  const double m2 = (mPrevM1 + m1) / 2.0;
  const double m3 = (mPrevM2 + m2) / 2.0;
  mPrevD = d;
  mPrevM1 = m1;
  mPrevM2 = m2;
  mDCState2 = mDCCoef * mDCState2 + mDCInputCoef * m3;
  const double r = m3 - mDCState2;
  return Clamp1(xc + r);
}
