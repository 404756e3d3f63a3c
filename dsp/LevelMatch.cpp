#include "dsp/LevelMatch.h"
#include "dsp/FastMath.h"
#include "dsp/Units.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{

// One follower step: rising or falling coefficient by the direction of the new power.
inline void Follow(double& v, double p, double rise, double fall) { v = (v - p) * (p > v ? rise : fall) + p; }
} // namespace

CLevelMatch::~CLevelMatch() { delete[] mRing; }

bool CLevelMatch::NeedsRing(int mode, int latency, double rate, int& length) const
{
  length = latency >= 1 ? latency : 1;
  const bool unchanged = mode == mMode && latency == mLatency && std::fabs(rate - mRate) < 0.1;
  return !unchanged && (!mRing || length != mRingSize);
}

bool CLevelMatch::Setup(int mode, int latency, double rate, double limitDb, CSpareBuffer* spare)
{
  if (mode == mMode && latency == mLatency && std::fabs(rate - mRate) < 0.1)
    return true;

  int n = 0;
  double* ring = mRing;
  if (NeedsRing(mode, latency, rate, n))
  {
    if (spare)
    {
      if (!spare->Fits(n))
        return false;
      spare->Exchange(mRing, mRingSize);
      ring = mRing;
    }
    else if (!(ring = new (std::nothrow) double[n]))
      return false;
  }

  mMode = mode;
  mLatency = latency;
  mRate = rate;
  const double T = mode == 1 ? 0.6 : (mode == 2 ? 3.0 : 0.3);
  const double k = rate > 0.0 ? std::pow(10.0, -1.0 / (T * rate)) : 0.0;
  mInRise = mInFall = mOutRise = mOutFall = k;
  mInValue = mOutValue = 0.0;
  if (mode != 0)
    mFixedGainDb = 0.0;

  if (ring != mRing)
  {
    delete[] mRing;
    mRing = ring;
    mRingSize = n;
  }
  std::fill(mRing, mRing + mRingSize, 0.0);
  mWriteIndex = 0;
  mActiveLength = latency >= 1 ? latency : 0;

  SetCurrentGainDb(0.0);
  mLimitDb = limitDb;
  return true;
}

double CLevelMatch::Process(unsigned char stereo, double inL, double inR, double outL, double outR)
{
  if (mMode == 0)
  {
    // The fixed gain changes only with its parameter: its linear value is kept.
    if (!(mFixedGainDb == mFixedGainCachedDb))
    {
      mFixedGainCachedDb = mFixedGainDb;
      mFixedGainLin = k3units::DbToGain(mFixedGainDb);
    }
    return mFixedGainLin;
  }
  if (!stereo)
    inR = outR = 0.0;

  double p = inL * inL + inR * inR;
  if (mActiveLength > 0 && mRing)
  {
    const double oldest = mRing[mWriteIndex];
    mRing[mWriteIndex] = p;
    if (++mWriteIndex >= mActiveLength)
      mWriteIndex = 0;
    p = oldest;
  }

  Follow(mInValue, p, mInRise, mInFall);
  const bool inLive = mInValue > 0.0;
  if (inLive)
    Follow(mInValue, p, mInRise, mInFall);

  const double q = outL * outL + outR * outR;
  Follow(mOutValue, q, mOutRise, mOutFall);
  const bool outLive = mOutValue > 0.0;
  if (outLive)
    Follow(mOutValue, q, mOutRise, mOutFall);

  if (inLive && outLive)
  {
    // Both levels in dB are 10 log10 of the powers, so their difference is 10 log10 of the power
    // ratio and the gain is its square root: against the dB form it differs by a few units in
    // the last place (relative error below 1e-12). The limits are compared as ratios (the same
    // decision but within an ulp or two of a limit, where both gains agree to 1e-15); the gain
    // in dB is taken only when read (CurrentGainDb).
    if (!(mLimitDb == mLimitCachedDb))
    {
      mLimitCachedDb = mLimitDb;
      mLimitRatioHigh = std::exp(2.0 * mLimitDb / k3units::kDbPerNeper);
      mLimitRatioLow = std::exp(-2.0 * mLimitDb / k3units::kDbPerNeper);
      mLimitGainHigh = k3units::DbToGain(mLimitDb);
      mLimitGainLow = k3units::DbToGain(-mLimitDb);
    }
    const double ratio = mInValue / mOutValue;
    if (ratio >= mLimitRatioHigh || ratio <= mLimitRatioLow)
    {
      const bool high = ratio >= mLimitRatioHigh;
      SetCurrentGainDb(high ? mLimitDb : -mLimitDb);
      return high ? mLimitGainHigh : mLimitGainLow;
    }
    mLastRatio = ratio;
    mRatioPending = true;
    return std::sqrt(ratio);
  }
  const double inDb = inLive ? k3units::kDbPerNeper * std::log(std::sqrt(mInValue)) : k3units::kMinLevelDb;
  const double outDb = outLive ? k3units::kDbPerNeper * std::log(std::sqrt(mOutValue)) : k3units::kMinLevelDb;
  const double d = std::min(std::max(inDb - outDb, -mLimitDb), mLimitDb);
  SetCurrentGainDb(d);
  return k3units::DbToGain(d);
}
