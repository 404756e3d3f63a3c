#pragma once
// Peak-hold ballistics of one displayed value (instant attack by default, hold, then release).

#include <algorithm>
#include <cmath>

class CMeterBallistics
{
public:
  enum EState { kIdle = 0, kHolding = 1, kReleasing = 4 };

  // Times in seconds; a time of 0 gives coefficient 0 (instant).
  void Setup(double attackS, double releaseS, double holdS, int invert, double fs)
  {
    mAttack = Coef(attackS, fs);
    mRelease = Coef(releaseS, fs);
    mHoldLength = static_cast<int>(holdS * fs);
    mHoldCounter = 0;
    mValue = mMaximum = 0.0;
    mState = kIdle;
    mInvert = invert;
  }
  void Clear()
  {
    mValue = mMaximum = 0.0;
    mState = kIdle;
  }

  // One update; returns the shown quantity (1 - value for an inverted record).
  double Process(double x)
  {
    const double a = std::fabs(x);
    const double y = mInvert == 1 ? 1.0 - std::min(a, 1.0) : a;
    mMaximum = std::max(mMaximum, y);
    if (y > mValue)
    {
      mValue = (mValue - y) * mAttack + y;
      mHoldCounter = 0;
      mState = kHolding;
    }
    else if (mState == kReleasing)
    {
      mValue = (mValue - y) * mRelease + y;
    }
    else if (mState == kHolding)
    {
      const int before = mHoldCounter++;
      if (before >= mHoldLength)
      {
        mState = kReleasing;
        mValue = (mValue - y) * mRelease + y;
      }
    }
    if (mValue < 1e-8)
      mValue = 0.0;
    return Shown();
  }

  double Shown() const { return mInvert == 1 ? 1.0 - mValue : mValue; }
  double ShownMaximum() const { return mInvert == 1 ? 1.0 - mMaximum : mMaximum; }

  static double Coef(double t, double fs) { return t > 0.0 && fs > 0.0 ? std::pow(10.0, -1.0 / (t * fs)) : 0.0; }

  double mAttack = 0.0;
  double mRelease = 0.0;
  int mHoldLength = 0;
  int mHoldCounter = 0;
  double mValue = 0.0;
  double mMaximum = 0.0;
  int mState = kIdle;
  int mInvert = 0;
};
