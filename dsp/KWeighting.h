#pragma once
// One second-order stage of the BS.1770 K-weighting filter (the shelf or the high-pass),
// designed for any sample rate.

#include <cmath>
#include <cstddef>
#include <cstring>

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

  // One direct-form-I tick; 1e-25 on input and output keeps denormals out of the state. The
  // normalised a0 is always 1, so the division by it is left out (x / 1 is x exactly).
  double Process(double v)
  {
    const double x = v + 1e-25;
    const double y = (mB0 * x + mB1 * mX1 + mB2 * mX2 - mA1 * mY1 - mA2 * mY2) + 1e-25;
    mX2 = mX1;
    mX1 = x;
    mY2 = mY1;
    mY1 = y;
    mX = x;
    mY = y;
    mOut = y;
    return y;
  }

  // Whether the state of both stages is bit for bit the same.
  bool SameState(const CKWeightingStage& o) const
  {
    return mX1 == o.mX1 && mX2 == o.mX2 && mY1 == o.mY1 && mY2 == o.mY2 && mX == o.mX && mY == o.mY;
  }
  void CopyState(const CKWeightingStage& o)
  {
    // mX1 .. mY lead the fields: one copy.
    std::memcpy(static_cast<void*>(this), &o, kStateFields * sizeof(double));
    mOut = o.mOut;
  }
  static constexpr int kStateFields = 6;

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
static_assert(offsetof(CKWeightingStage, mX1) == 0 && offsetof(CKWeightingStage, mX2) == sizeof(double) &&
                offsetof(CKWeightingStage, mX) == 2 * sizeof(double) &&
                offsetof(CKWeightingStage, mY1) == 3 * sizeof(double) &&
                offsetof(CKWeightingStage, mY2) == 4 * sizeof(double) &&
                offsetof(CKWeightingStage, mY) == 5 * sizeof(double),
              "the state fields lead the stage in order");
