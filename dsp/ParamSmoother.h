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
    mSettledOut = 0.0;
  }

  // The ramp stands at target (0 or 1) as if it had settled there.
  void Land(double target)
  {
    mValue = target;
    mActive = 0;
    mSettledTarget = target;
    mSettledOut = target;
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

  // The value the last step handed on (0 after the set-up, the target after Land).
  double LastOut() const { return mSettledOut; }
  // Whether every further step toward target hands on target itself.
  bool SettledAt(double target) const { return target == mSettledTarget && mSettledOut == target; }
  // Whether every further step toward target hands on one value, whichever it is.
  bool Rests(double target) const { return target == mSettledTarget; }

  // Process for each of n samples; true when all of them hand on one value. The steps keep their
  // state in registers until the value stands still or the run ends.
  bool ProcessRun(double target, double* out, int n)
  {
    if (n <= 0)
      return true;
    if (target == mSettledTarget)
    {
      std::fill(out, out + n, mSettledOut);
      return true;
    }
    const double a = mCoef, b = mOneMinusCoef * target, threshold = mThreshold;
    double v = mValue, o = 0.0;
    bool still, near;
    auto step = [&]() {
      const double next = a * v + b;
      still = next == v;
      v = next;
      near = std::fabs(v - target) < threshold;
      return near ? target : v;
    };
    out[0] = o = step();
    int k = 1;
    // Two steps a turn: a step after one that left the value as it was leaves it so too (bit for
    // bit), and hands on the same.
    while (!still && k + 2 <= n)
    {
      const double first = step();
      const double second = step();
      out[k] = first;
      out[k + 1] = second;
      k += 2;
      o = second;
    }
    if (!still && k < n)
      out[k++] = o = step();
    // All handed on the first's value (counted, so that the compiler takes them in vectors).
    int equal = 0;
    for (int j = 1; j < k; ++j)
      equal += out[j] == out[0];
    const bool same = equal == k - 1;
    mValue = v;
    mActive = near ? 0 : 1;
    mSettledTarget = still ? target : std::numeric_limits<double>::quiet_NaN();
    mSettledOut = o;
    std::fill(out + k, out + n, o);
    return same;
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
