#pragma once
// Look-ahead peak / true-peak limiter: delays the audio by its window, holds the linked
// gain-reduction fraction over the window, smooths it with a box average of the window's
// length and clamps what is left at the ceiling + 0.01 dB.

#include "dsp/TruePeakFilter.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

// Integer delay line whose delay follows a target along a glide, cross-fading between two taps.
class CCrossfadeDelay
{
public:
  bool Allocate(int capacity, double sampleRate);
  void SetTarget(int samples)
  {
    if (samples != mTarget)
      mGlideSettled = false;
    mTarget = samples;
  }
  double Process(double x)
  {
    int d = mGlideDelay;
    if (!mGlideSettled)
    {
      const double g = mGlideCoef * mGlide + mGlideCoefInv * mTarget;
      // Once the glide stops moving it stays where it is until the target changes.
      mGlideSettled = g == mGlide;
      mGlide = g;
      const int t = static_cast<int>(g);
      d = std::abs(t - mTarget) > 1 ? t : mTarget;
      if (d == 0)
        d = 1;
      mGlideDelay = d;
    }
    if (!mRing)
      return Read(d);
    if (mCounter == 0)
      StartFade(d);
    if (++mCounter >= mCurrentDelay)
      mCounter = 0;
    // Taps outside the ring read the last value read.
    double vA = mLastRead;
    if (static_cast<unsigned>(mDA) <= static_cast<unsigned>(mCapacity))
    {
      const int i = mWritePos - mDA;
      vA = mRing[i < 0 ? i + mCapacity : i];
    }
    double vB = vA;
    if (static_cast<unsigned>(mDB) <= static_cast<unsigned>(mCapacity))
    {
      const int i = mWritePos - mDB;
      vB = mRing[i < 0 ? i + mCapacity : i];
    }
    mLastRead = vB;
    const double y = vA * mWA + vB * mWB;
    mWA = std::min(std::max(mWA + mIA, 0.0), 1.0);
    mWB = std::min(std::max(mWB + mIB, 0.0), 1.0);
    mRing[mWritePos] = x;
    if (++mWritePos >= mCapacity)
      mWritePos = 0;
    return y;
  }
  double Read(int d);
  int GetCurrentDelay() const { return mCurrentDelay; }

  std::unique_ptr<double[]> mRing;
  int mWritePos = 0;
  int mCapacity = 0;
  double mLastRead = 0.0;
  int mFadeLength = 0;
  int mAppliedFade = 0;
  int mActiveTap = 1; // the tap (0 = A, 1 = B) that fades in after the last delay change
  int mCounter = 0;   // samples since the last delay change; a new one is taken when it wraps
  // Two taps A and B: weights mWA, mWB (0..1), per-sample weight steps mIA, mIB (one rises while
  // the other falls) and tap delays mDA, mDB in samples.
  double mWA = 0.0, mWB = 1.0, mIA = 0.0, mIB = 0.0;
  int mDA = 0, mDB = 0;
  int mCurrentDelay = 0;
  int mMaxDelay = 0;
  int mTarget = 0;
  double mGlideCoef = 0.0, mGlideCoefInv = 1.0, mGlide = 0.0;
  bool mGlideSettled = false;
  int mGlideDelay = 1; // the delay the glide gives while settled

private:
  // A new delay change: the other tap takes delay d and fades in.
  void StartFade(int d)
  {
    mActiveTap = mActiveTap == 1 ? 0 : 1;
    mCurrentDelay = d;
    const int x = mFadeLength;
    mAppliedFade = (x > 0 && x <= d) ? x : ((x > d && d > 0) ? d : 1);
    if (mAppliedFade != mStepFade) // a short delay starts a fade every few samples
    {
      mStepFade = mAppliedFade;
      mStep = 1.0 / mAppliedFade;
    }
    if (mActiveTap == 1)
    {
      mDB = d;
      mIB = mStep;
      mIA = -mStep;
    }
    else
    {
      mDA = d;
      mIA = mStep;
      mIB = -mStep;
    }
  }

  int mStepFade = 0;  // the fade length mStep is for
  double mStep = 0.0; // 1 / mStepFade
};

// Level detection, held fraction and box average of one channel, with its two audio delays.
class CLookAheadStage
{
public:
  bool AllocateBuffers(int blocks, int base, int factor, double sampleRate);
  void Setup(double ceilingDb, int window);
  void Clear();
  void ProcessSample(double x);

  std::unique_ptr<double[]> mRing, mHalfA, mHalfB;
  int mCapacity = 0;
  double mInvWindow = 1.0;
  int mCountdown = 0;
  double mFraction = 0.0;
  double mMaximum = 0.0;
  int mWritePos = 0;
  int mHalfPos = 0;
  double mSum = 0.0;
  double mSampleRate = 0.0;
  int mBase = 1, mFactor = 1;
  double mThreshold = 1.0;
  double mRelease = 0.0;
  double mReleaseSamples = 0.0;
  int mWindow = 1;
  int mWindowMinus1 = 0;
  int mSmoothing = 0;
  double mGain = 1.0;
  double mDisplayGain = 1.0;
  CCrossfadeDelay mDelayA;
  CCrossfadeDelay mDelayB;
};

class CLimiter
{
public:
  // blocks: window length in host samples (122); base and factor: the oversampling factor;
  // sampleRate: the processing rate. Returns false (and keeps the old state) on bad arguments
  // or when the buffers cannot be allocated.
  bool Init(int blocks, int base, int factor, double sampleRate);
  void SetMode(bool truePeak, double ceilingDb, int base);
  void Reset();
  void ResetTruePeakFilters();
  // Fixed delays of kFixedDelay samples (capacity kFixedCapacity).
  void UpdateBudget();

  void Process(double left, double right);

  // Refreshes and returns the latency at the processing rate: stage capacity + fixed delay.
  int UpdateLatency()
  {
    mLatencySamples = mStages[0].mCapacity + mFixedDelay;
    return mLatencySamples;
  }
  double GetClampLevel() const { return mClampLevel; }

  // The fixed delay line holds 6 samples and delays by 5 once a mode is set; before that the
  // latency counts the capacity.
  static constexpr int kFixedCapacity = 6;
  static constexpr int kFixedDelay = 5;

  CTruePeakFilter mTruePeak[2];
  CCrossfadeDelay mFixed[2];
  int mFixedDelay = kFixedCapacity;
  int mTruePeakMode = 0;
  double mClampLevel = 1.0;
  int mWindow = 122;
  int mBlocks = 122;
  double mSampleRate = 0.0;
  int mBase = 1;
  int mFactor = 1;
  int mLatencySamples = 0;
  double mOutput[2] = {};
  double mGainDisplay[2] = {1.0, 1.0};
  CLookAheadStage mStages[2];
};
