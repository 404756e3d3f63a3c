#pragma once
// Fractional delay line with a gliding delay, used for the compressor's look-ahead.

#include <cmath>
#include <cstdint>

class CDelayLine
{
public:
  CDelayLine() = default;
  ~CDelayLine() { delete[] mRing; }
  CDelayLine(const CDelayLine&) = delete;
  CDelayLine& operator=(const CDelayLine&) = delete;

  // Sizes the ring for n samples (cleared to fill) when the length changes; the glide restarts
  // at 0 either way. Returns false when the ring could not be allocated: the old ring stays.
  bool SetLength(int n, double fill, int glideSamples);
  void SetTarget(double samples) { mTarget = samples; }

  double Process(double x)
  {
    mGlide = mA * mGlide + mOneMinusA * mTarget;
    mActive = 1;
    double d = mGlide;
    if (std::fabs(mGlide - mTarget) < mThreshold)
    {
      mActive = 0;
      d = mTarget;
    }
    mDelay = d;
    const double c = d < 0.0 ? 0.0 : (d < mLength ? d : static_cast<double>(mLength));
    if (!(d > 0.0) || mLength <= 0)
      return x;
    // The read position fmod(write index + N - c, N) and the wraps below, without divisions:
    // the operands lie in [0, 2N), where fmod(a, N) is a or a - N, and a - N is exact there.
    const double n = static_cast<double>(mLength);
    const double a = mWriteIndex + (mLength - c);
    const double p = a >= n ? a - n : a;
    const int i = static_cast<int>(p); // p >= 0: truncation is the floor
    const double f = p - i;
    const int j = i + 1 == mLength ? 0 : i + 1;
    const double y = (1.0 - f) * mRing[i] + f * mRing[j];
    mRing[mWriteIndex] = x;
    mWriteIndex = mWriteIndex + 1 == mLength ? 0 : mWriteIndex + 1;
    const double q = p + 1.0;
    mReadPos = q >= n ? q - n : q;
    return y;
  }

  int Length() const { return mLength; }
  double Target() const { return mTarget; }

  double* mRing = nullptr;
  int32_t mLength = 0;
  double mDelay = 0.0;
  int32_t mWriteIndex = 0;
  double mReadPos = 0.0;
  double mTarget = 0.0;
  double mA = 0.0;
  double mOneMinusA = 1.0;
  double mGlide = 0.0;
  double mThreshold = 0.001;
  uint8_t mActive = 0;
};
