#include "dsp/Limiter.h"
#include "dsp/Units.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
// A ceiling at or below the floor mutes.
double CeilingGain(double db) { return db <= k3units::kMinLevelDb ? 0.0 : k3units::DbToGain(db); }

// Clamp that also maps NaN to silence.
double ClampTo(double y, double level)
{
  if (y <= level && y >= -level)
    return y;
  if (y > level)
    return level;
  if (y < -level)
    return -level;
  return 0.0;
}

bool AllocZeroed(std::unique_ptr<double[]>& p, int n)
{
  std::unique_ptr<double[]> q(new (std::nothrow) double[static_cast<size_t>(std::max(1, n))]());
  if (!q)
    return false;
  p = std::move(q);
  return true;
}
} // namespace

// --- CCrossfadeDelay --------------------------------------------------------------------------

bool CCrossfadeDelay::Allocate(int capacity, double sampleRate, int channels)
{
  capacity = std::max(1, capacity);
  channels = std::clamp(channels, 1, 2);
  if (!AllocZeroed(mRing, capacity * channels))
    return false;
  mCapacity = capacity;
  mChannels = channels;
  mMaxDelay = capacity;
  mWritePos = 0;
  mLastRead[0] = mLastRead[1] = 0.0;
  mFadeLength = static_cast<int>(0.2 * sampleRate);
  mGlideCoef = mFadeLength > 0 ? std::exp(-kTwoPi / mFadeLength) : 0.0;
  mGlideCoefInv = 1.0 - mGlideCoef;
  mGlide = 0.0;
  mGlideSettled = false;
  mWA = 0.0;
  mWB = 1.0;
  mIA = mIB = 0.0;
  mActiveTap = 1;
  mCounter = 0;
  mCurrentDelay = 0;
  return true;
}

// The read of Process without a ring (never allocated).
double CCrossfadeDelay::Read(int d)
{
  if (mCounter == 0)
    StartFade(d);
  if (++mCounter >= mCurrentDelay)
    mCounter = 0;
  double vA = mLastRead[0], vB = mLastRead[0];
  if (mRing && mDA >= 0 && mDA <= mCapacity)
  {
    int i = mWritePos - mDA;
    if (i < 0)
      i += mCapacity;
    vA = mRing[i];
    mLastRead[0] = vA;
  }
  vB = mLastRead[0];
  if (mRing && mDB >= 0 && mDB <= mCapacity)
  {
    int i = mWritePos - mDB;
    if (i < 0)
      i += mCapacity;
    vB = mRing[i];
    mLastRead[0] = vB;
  }
  const double y = vA * mWA + vB * mWB;
  AdvanceWeights();
  return y;
}

// --- CLookAheadStage --------------------------------------------------------------------------

bool CLookAheadStage::AllocateBuffers(int blocks, int base, int factor, double sampleRate)
{
  const int c = blocks * factor;
  std::unique_ptr<double[]> ring, a, b;
  if (!AllocZeroed(ring, c) || !AllocZeroed(a, c / 2) || !AllocZeroed(b, c / 2))
    return false;
  mRing = std::move(ring);
  mHalfA = std::move(a);
  mHalfB = std::move(b);
  mCapacity = c;
  mSampleRate = sampleRate;
  mBase = base;
  mFactor = factor;
  mWindow = std::clamp(base, 1, c);
  mWindowMinus1 = mWindow - 1;
  mInvWindow = 1.0 / mWindow;
  mSmoothing = 0;
  Clear();
  return true;
}

void CLookAheadStage::Clear()
{
  if (mRing)
    std::fill(mRing.get(), mRing.get() + std::max(1, mCapacity), 0.0);
  const int half = std::max(1, mCapacity / 2);
  if (mHalfA)
    std::fill(mHalfA.get(), mHalfA.get() + half, 0.0);
  if (mHalfB)
    std::fill(mHalfB.get(), mHalfB.get() + half, 0.0);
  mGain = 1.0;
  mDisplayGain = 1.0;
  mCountdown = 0;
  mFraction = 0.0;
  mMaximum = 0.0;
  mWritePos = 0;
  mHalfPos = 0;
  mSum = 0.0;
}

void CLookAheadStage::Setup(double ceilingDb, int window)
{
  window = std::clamp(window, 1, std::max(1, mCapacity));
  mThreshold = CeilingGain(ceilingDb);
  // Release 0 ms, raised to 0.001 ms.
  mReleaseSamples = mSampleRate * 0.001 / 1000.0;
  mRelease = mReleaseSamples > 0.0 ? std::pow(2.0, -1.0 / mReleaseSamples) : 0.0;
  mInvWindow = 1.0 / window;
  if (window != mWindow || mSmoothing != 1)
  {
    mWindow = window;
    mWindowMinus1 = window - 1;
    mSmoothing = 1;
    Clear();
  }
}

void CLookAheadStage::ProcessSample(double x)
{
  const double ax = std::fabs(x);
  // Running maximum over the last N levels; the ring is rescanned only when the slot holding
  // the maximum is about to leave the window.
  if (ax >= mMaximum)
  {
    mMaximum = ax;
    mCountdown = mWindow;
  }
  else if (mCountdown >= 1)
  {
    --mCountdown;
  }
  else
  {
    double m = std::fabs(mRing[0]);
    int mark = 0;
    for (int i = 1; i < mWindow; ++i)
    {
      const double v = std::fabs(mRing[i]);
      if (v > m)
      {
        m = v;
        mark = i + 1;
      }
    }
    mMaximum = m;
    mCountdown = mark - mWritePos;
    if (mCountdown < 0)
      mCountdown += mWindow;
    if (ax > mMaximum)
    {
      mMaximum = ax;
      mCountdown = mWindow;
    }
  }
  mRing[mWritePos] = x;
  if (++mWritePos >= mWindow)
    mWritePos = 0;

  mFraction *= mRelease;
  const double p = mMaximum;
  if (p > mThreshold)
  {
    const double f = (p - mThreshold) / p;
    if (f > mFraction)
      mFraction = f;
  }

  // Box average over the last N fractions: A and B together delay by N.
  mSum = mSum + mFraction - mHalfB[mHalfPos];
  mHalfB[mHalfPos] = mHalfA[mHalfPos];
  mHalfA[mHalfPos] = mFraction;
  const double average = mSum * mInvWindow;
  const int half = std::max(1, mWindow / 2);
  if (++mHalfPos >= half)
    mHalfPos = 0;

  mGain = 1.0 - average;
  mDisplayGain = std::min(1.0 - average, 1.0);
}

// --- CLimiter ---------------------------------------------------------------------------------

bool CLimiter::Init(int blocks, int base, int factor, double sampleRate)
{
  if (blocks < 1 || factor < 1 || factor > 256 || blocks > 100000 || !std::isfinite(sampleRate) ||
      sampleRate <= 0.0)
    return false;
  base = std::max(1, std::min(base, factor));
  for (CLookAheadStage& s : mStages)
    if (!s.AllocateBuffers(blocks, base, factor, sampleRate))
      return false;
  const int c = mStages[0].mCapacity;
  if (!mDelayA.Allocate(c, sampleRate, 2) || !mDelayB.Allocate(c, sampleRate, 2) ||
      !mFixed.Allocate(kFixedCapacity, sampleRate, 2))
    return false;
  mSampleRate = sampleRate;
  mFactor = factor;
  mBase = base;
  mBlocks = blocks;
  mWindow = mStages[0].mWindow;
  for (CTruePeakFilter& f : mTruePeak)
    f.Setup(sampleRate);
  mFixedDelay = kFixedCapacity;
  Reset();
  return true;
}

void CLimiter::SetMode(bool truePeak, double ceilingDb, int base)
{
  const int window = 2 * 61 * std::max(1, base);
  for (CLookAheadStage& s : mStages)
    s.Setup(ceilingDb, window);
  mWindow = mStages[0].mWindow;
  const int c = mStages[0].mCapacity, w = std::clamp(window, 1, std::max(1, c));
  mDelayA.SetTarget(std::min(w - 1, c));
  mDelayB.SetTarget(std::min(c - (w - 1), c));
  mTruePeakMode = truePeak ? 1 : 0;
  mClampLevel = CeilingGain(ceilingDb + 0.01);
  UpdateBudget();
}

void CLimiter::UpdateBudget()
{
  mFixedDelay = kFixedDelay;
  mFixed.SetTarget(std::min(kFixedDelay, kFixedCapacity));
}

void CLimiter::Reset()
{
  for (CLookAheadStage& s : mStages)
    s.Clear();
  ResetTruePeakFilters();
  mOutput[0] = mOutput[1] = 0.0;
  mGainDisplay[0] = mGainDisplay[1] = 1.0;
}

void CLimiter::ResetTruePeakFilters()
{
  for (CTruePeakFilter& f : mTruePeak)
    f.Reset();
}

void CLimiter::Process(double left, double right)
{
  CLookAheadStage& s0 = mStages[0];
  CLookAheadStage& s1 = mStages[1];
  if (!s0.mRing || !s1.mRing)
  {
    mOutput[0] = mOutput[1] = 0.0;
    return;
  }
  left = SafeMeterSample(left);
  right = SafeMeterSample(right);

  // Above 96 kHz the true-peak filters interpolate nothing: their estimate is the magnitude.
  const bool interpolate = mTruePeakMode && mTruePeak[0].GetPhases() > 1;
  const double dL = interpolate ? mTruePeak[0].Process(left) : std::fabs(left);
  const double dR = interpolate ? mTruePeak[1].Process(right) : std::fabs(right);
  s0.ProcessSample(std::max(dL, dR));
  const double gain = s0.mGain;
  const double display = s0.mDisplayGain;

  double aL = left, aR = right;
  mDelayA.ProcessPair(aL, aR);
  mFixed.ProcessPair(aL, aR);

  const double y[2] = {aL * gain, aR * gain};
  double z[2];
  for (int c = 0; c < 2; ++c)
  {
    z[c] = ClampTo(y[c], mClampLevel);
    // An unclamped sample leaves the display gain as it is (y / y is 1).
    mGainDisplay[c] = (y[c] == 0.0 || std::isnan(y[c]) || z[c] == y[c]) ? display : display / (y[c] / z[c]);
  }
  // The audio after the clamp is held back one more sample; the clamp is applied again on the
  // way out so that a ceiling lowered in between holds from the next sample on.
  mDelayB.ProcessPair(z[0], z[1]);
  mOutput[0] = ClampTo(z[0], mClampLevel);
  mOutput[1] = ClampTo(z[1], mClampLevel);
}
