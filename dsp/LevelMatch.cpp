#include "dsp/LevelMatch.h"
#include "dsp/FastMath.h"
#include "dsp/Units.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{

typedef double V2 __attribute__((vector_size(16)));
typedef long long M2 __attribute__((vector_size(16)));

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
  double gain;
  ProcessRun(stereo, &inL, &inR, &outL, &outR, &gain, 1);
  return gain;
}

void CLevelMatch::ProcessRun(unsigned char stereo, const double* inL, const double* inR, const double* outL,
                             const double* outR, double* gain, int n)
{
  if (mMode == 0)
  {
    // The fixed gain changes only with its parameter: its linear value is kept.
    if (!(mFixedGainDb == mFixedGainCachedDb))
    {
      mFixedGainCachedDb = mFixedGainDb;
      mFixedGainLin = k3units::DbToGain(mFixedGainDb);
    }
    std::fill(gain, gain + n, mFixedGainLin);
    return;
  }
  if (!(mLimitDb == mLimitCachedDb))
  {
    mLimitCachedDb = mLimitDb;
    mLimitRatioHigh = std::exp(2.0 * mLimitDb / k3units::kDbPerNeper);
    mLimitRatioLow = std::exp(-2.0 * mLimitDb / k3units::kDbPerNeper);
    mLimitGainHigh = k3units::DbToGain(mLimitDb);
    mLimitGainLow = k3units::DbToGain(-mLimitDb);
  }
  // The state in locals over the run (the stores to the ring and to gain cannot change it).
  double inValue = mInValue, outValue = mOutValue, lastRatio = mLastRatio, currentDb = mCurrentGainDb;
  bool pending = mRatioPending;
  int writeIndex = mWriteIndex;
  double* ring = mActiveLength > 0 ? mRing : nullptr;
  const int length = mActiveLength;
  const double inRise = mInRise, inFall = mInFall, outRise = mOutRise, outFall = mOutFall;
  // One coefficient each whichever way the level moves (as the set-up makes them).
  const bool oneCoefficient = inRise == inFall && outRise == outFall;
  const V2 coefficient = {inRise, outRise};
  const double ratioHigh = mLimitRatioHigh, ratioLow = mLimitRatioLow, limitDb = mLimitDb;
  for (int k = 0; k < n; ++k)
  {
    const double iL = inL[k], iR = stereo ? inR[k] : 0.0, oL = outL[k], oR = stereo ? outR[k] : 0.0;
    double p = iL * iL + iR * iR;
    if (ring)
    {
      const double oldest = ring[writeIndex];
      ring[writeIndex] = p;
      if (++writeIndex >= length)
        writeIndex = 0;
      p = oldest;
    }

    const double q = oL * oL + oR * oR;
    bool inLive, outLive;
    if (oneCoefficient)
    {
      // Both followers as the lanes of a vector, each lane Follow's arithmetic (with one
      // coefficient for both directions the choice changes nothing).
      const V2 pq = {p, q};
      V2 v = {inValue, outValue};
      v = (v - pq) * coefficient + pq;
      const M2 live = v > 0.0;
      const V2 again = (v - pq) * coefficient + pq;
      v = live ? again : v;
      inLive = live[0] != 0;
      outLive = live[1] != 0;
      inValue = v[0];
      outValue = v[1];
    }
    else
    {
      Follow(inValue, p, inRise, inFall);
      inLive = inValue > 0.0;
      if (inLive)
        Follow(inValue, p, inRise, inFall);
      Follow(outValue, q, outRise, outFall);
      outLive = outValue > 0.0;
      if (outLive)
        Follow(outValue, q, outRise, outFall);
    }

    if (inLive && outLive)
    {
      // Both levels in dB are 10 log10 of the powers, so their difference is 10 log10 of the
      // power ratio and the gain is its square root: against the dB form it differs by a few
      // units in the last place (relative error below 1e-12). The limits are compared as ratios
      // (the same decision but within an ulp or two of a limit, where both gains agree to
      // 1e-15); the gain in dB is taken only when read (CurrentGainDb).
      const double ratio = inValue / outValue;
      if (ratio >= ratioHigh || ratio <= ratioLow)
      {
        const bool high = ratio >= ratioHigh;
        currentDb = high ? limitDb : -limitDb;
        pending = false;
        gain[k] = high ? mLimitGainHigh : mLimitGainLow;
      }
      else
      {
        lastRatio = ratio;
        pending = true;
        gain[k] = std::sqrt(ratio);
      }
      continue;
    }
    const double inDb = inLive ? k3units::kDbPerNeper * std::log(std::sqrt(inValue)) : k3units::kMinLevelDb;
    const double outDb = outLive ? k3units::kDbPerNeper * std::log(std::sqrt(outValue)) : k3units::kMinLevelDb;
    currentDb = std::min(std::max(inDb - outDb, -limitDb), limitDb);
    pending = false;
    gain[k] = k3units::DbToGain(currentDb);
  }
  mInValue = inValue;
  mOutValue = outValue;
  mLastRatio = lastRatio;
  mCurrentGainDb = currentDb;
  mRatioPending = pending;
  mWriteIndex = writeIndex;
}
