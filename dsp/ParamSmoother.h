#pragma once
// One-pole crossfade ramp between 0 (off side) and 1 (on side).

#include <cmath>
#include <cstdint>

class CParamSmoother
{
public:
  // n: ramp length in samples; the coefficient is exp(-2 pi / n).
  void SetupLength(int n)
  {
    mCoef = n > 0 ? std::exp(-6.283185307179586 / n) : 0.0;
    mOneMinusCoef = 1.0 - mCoef;
    mValue = 0.0;
    mThreshold = 0.01;
  }
  void SetupCoef(double a, double oneMinusA)
  {
    mCoef = a;
    mOneMinusCoef = oneMinusA;
    mValue = 0.0;
    mThreshold = 0.01;
  }

  // One step toward target (0 or 1); returns the value handed on for this sample.
  double Process(double target)
  {
    mValue = mCoef * mValue + mOneMinusCoef * target;
    mActive = 1;
    if (std::fabs(mValue - target) < mThreshold)
    {
      mActive = 0;
      return target;
    }
    return mValue;
  }

  double mCoef = 0.0;
  double mOneMinusCoef = 1.0;
  double mValue = 0.0;
  double mThreshold = 0.01;
  uint8_t mActive = 0;
};
