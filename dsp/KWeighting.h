#pragma once
// One second-order stage of the BS.1770 K-weighting filter (the shelf or the high-pass),
// designed for any sample rate.

#include <cmath>

// Where a sample enters a meter or the limiter: a non-finite value counts as silence and an
// absurd one is held at +180 dBFS, so one bad sample cannot poison a running sum or a filter.
inline double SafeMeterSample(double x)
{
  if (!std::isfinite(x))
    return 0.0;
  constexpr double kLimit = 1e9;
  return x > kLimit ? kLimit : (x < -kLimit ? -kLimit : x);
}

class CKWeightingStage
{
public:
  enum EKind { kShelf = 0, kHighPass = 1 };

  void Design(double fs, int kind);
  void Clear() { mX1 = mX2 = mX = mY1 = mY2 = mY = mOut = 0.0; }

  // One direct-form-I tick; 1e-25 on input and output keeps denormals out of the state.
  double Process(double v)
  {
    mX = v + 1e-25;
    // mA0n is always 1 (the design normalises by a0); the division keeps the textbook form.
    mY = (mB0 * mX + mB1 * mX1 + mB2 * mX2 - mA1 * mY1 - mA2 * mY2) / mA0n + 1e-25;
    mX2 = mX1;
    mX1 = mX;
    mY2 = mY1;
    mY1 = mY;
    mOut = mY;
    return mY;
  }

  // State.
  double mX1 = 0.0, mX2 = 0.0, mX = 0.0, mY1 = 0.0, mY2 = 0.0, mY = 0.0;
  // Design parameters.
  double mFs = 0.0, mF0 = 0.0, mVb = 0.0, mC = 0.0, mVh = 0.0, mQ = 0.0;
  // Derived values.
  double mK = 0.0, mK2 = 0.0, mA0 = 1.0;
  // Normalised coefficients.
  double mA0n = 1.0, mA1 = 0.0, mA2 = 0.0, mB0 = 1.0, mB1 = 0.0, mB2 = 0.0;
  double mOut = 0.0;
};
