#pragma once
// One-pole crossfade ramp between 0 (off side) and 1 (on side).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

class CParamSmoother
{
public:
  // n: ramp length in samples; the coefficient is exp(-2 pi / n).
  void SetupLength(int n)
  {
    SetupCoef(n > 0 ? std::exp(-6.283185307179586 / n) : 0.0, 0.0);
    mOneMinusCoef = 1.0 - mCoef;
  }
  void SetupCoef(double a, double oneMinusA)
  {
    mCoef = a;
    mOneMinusCoef = oneMinusA;
    mValue = 0.0;
    mThreshold = 0.01;
    mSettledTarget = std::numeric_limits<double>::quiet_NaN();
  }

  // One step toward target (0 or 1); returns the value handed on for this sample.
  double Process(double target)
  {
    // Once a step leaves the value where it was, every further step toward the same target
    // does too: the value handed on stays what it was.
    if (target == mSettledTarget)
      return mSettledOut;
    const double v = mCoef * mValue + mOneMinusCoef * target;
    const bool still = v == mValue;
    mValue = v;
    mActive = 1;
    double out = v;
    if (std::fabs(v - target) < mThreshold)
    {
      mActive = 0;
      out = target;
    }
    // (Any other target forgets the settled one: the value has moved on since.)
    mSettledTarget = still ? target : std::numeric_limits<double>::quiet_NaN();
    mSettledOut = out;
    return out;
  }

  // Whether every further step toward target hands on target itself.
  bool SettledAt(double target) const { return target == mSettledTarget && mSettledOut == target; }
  // Whether every further step toward target hands on one value, whichever it is.
  bool Rests(double target) const { return target == mSettledTarget; }

  // Process for each of n samples; true when all of them hand on one value.
  bool ProcessRun(double target, double* out, int n)
  {
    int k = 0;
    for (; k < n && !(target == mSettledTarget); ++k)
      out[k] = Process(target);
    if (k < n)
      std::fill(out + k, out + n, mSettledOut);
    return k == 0 || std::equal(out + 1, out + n, out);
  }

  double mCoef = 0.0;
  double mOneMinusCoef = 1.0;
  double mValue = 0.0;
  double mThreshold = 0.01;
  uint8_t mActive = 0;

private:
  double mSettledTarget = std::numeric_limits<double>::quiet_NaN();
  double mSettledOut = 0.0;
};
