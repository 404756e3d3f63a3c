#pragma once
// Look-ahead peak / true-peak limiter: delays the audio by its window, holds the linked
// gain-reduction fraction over the window, smooths it with a box average of the window's
// length and clamps what is left at the ceiling + 0.01 dB.

#include "dsp/TruePeakFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

// Integer delay line whose delay follows a target along a glide, cross-fading between two taps.
// One line may carry two channels (interleaved in the ring) that share the glide and the fades.
class CCrossfadeDelay
{
public:
  bool Allocate(int capacity, double sampleRate, int channels = 1);
  void SetTarget(int samples)
  {
    if (samples != mTarget)
      mGlideSettled = false;
    mTarget = samples;
  }
  // One channel.
  double Process(double x)
  {
    const int d = GlideStep();
    if (!mRing)
      return Read(d);
    SFrame s = Step(d);
    const double vA = s.inA ? mRing[s.iA] : mLastRead[0];
    const double vB = s.inB ? mRing[s.iB] : vA;
    mLastRead[0] = vB;
    mRing[mWritePos] = x;
    if (++mWritePos >= mCapacity)
      mWritePos = 0;
    return vA * s.wA + vB * s.wB;
  }
  // Two channels (a line allocated for two): each lane gives what Process gives on its own line.
  void ProcessPair(double& left, double& right)
  {
    const int d = GlideStep();
    if (!mRing || mChannels != 2)
    {
      left = right = 0.0;
      if (mCounter == 0)
        StartFade(d);
      if (++mCounter >= mCurrentDelay)
        mCounter = 0;
      AdvanceWeights();
      return;
    }
    const SFrame s = Step(d);
    // The pair of a frame as one vector (each lane the scalar arithmetic of its channel).
    typedef double V2 __attribute__((vector_size(16)));
    double* ring = mRing.get();
    V2 a, b;
    std::memcpy(&a, s.inA ? ring + 2 * s.iA : mLastRead, sizeof a);
    if (!s.inB || (s.inA && s.iB == s.iA))
      b = a;
    else
      std::memcpy(&b, ring + 2 * s.iB, sizeof b);
    std::memcpy(mLastRead, &b, sizeof b);
    const V2 x = {left, right};
    std::memcpy(ring + 2 * mWritePos, &x, sizeof x);
    if (++mWritePos >= mCapacity)
      mWritePos = 0;
    const V2 y = a * s.wA + b * s.wB;
    left = y[0];
    right = y[1];
  }
  double Read(int d);
  int GetCurrentDelay() const { return mCurrentDelay; }

  std::unique_ptr<double[]> mRing;
  int mWritePos = 0;
  int mCapacity = 0;
  int mChannels = 1;
  double mLastRead[2] = {0.0, 0.0}; // per channel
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
  // The taps of one sample: whether each lies inside the ring, its frame index, and the weights.
  struct SFrame
  {
    bool inA, inB;
    int iA, iB;
    double wA, wB;
  };

  // The delay the glide gives for this sample.
  int GlideStep()
  {
    if (mGlideSettled)
      return mGlideDelay;
    const double g = mGlideCoef * mGlide + mGlideCoefInv * mTarget;
    // Once the glide stops moving it stays where it is until the target changes.
    mGlideSettled = g == mGlide;
    mGlide = g;
    const int t = static_cast<int>(g);
    int d = std::abs(t - mTarget) > 1 ? t : mTarget;
    if (d == 0)
      d = 1;
    mGlideDelay = d;
    return d;
  }

  // Fade bookkeeping and tap positions for one sample of a line with a ring. Taps outside the
  // ring read the last value read.
  SFrame Step(int d)
  {
    if (mCounter == 0)
      StartFade(d);
    if (++mCounter >= mCurrentDelay)
      mCounter = 0;
    SFrame s;
    s.inA = static_cast<unsigned>(mDA) <= static_cast<unsigned>(mCapacity);
    s.inB = static_cast<unsigned>(mDB) <= static_cast<unsigned>(mCapacity);
    const int iA = mWritePos - mDA, iB = mWritePos - mDB;
    s.iA = iA < 0 ? iA + mCapacity : iA;
    s.iB = iB < 0 ? iB + mCapacity : iB;
    s.wA = mWA;
    s.wB = mWB;
    AdvanceWeights();
    return s;
  }

  void AdvanceWeights()
  {
    mWA = std::min(std::max(mWA + mIA, 0.0), 1.0);
    mWB = std::min(std::max(mWB + mIB, 0.0), 1.0);
  }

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

// Level detection, held fraction and box average of one channel.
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
  // The audio delays, both channels to a line: the window less one (A), the fixed delay, and
  // the sample after the clamp with the rest of the capacity (B).
  CCrossfadeDelay mDelayA, mFixed, mDelayB;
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
