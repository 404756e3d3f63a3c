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
    const double p = std::fmod(mWriteIndex + (mLength - c), static_cast<double>(mLength));
    mReadPos = p;
    const int i = static_cast<int>(std::floor(p));
    const double f = p - i;
    const int j = (i + 1) % mLength;
    const double y = (1.0 - f) * mRing[i] + f * mRing[j];
    mRing[mWriteIndex] = x;
    mWriteIndex = (mWriteIndex + 1) % mLength;
    mReadPos = std::fmod(p + 1.0, static_cast<double>(mLength));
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
