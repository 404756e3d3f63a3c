#include "dsp/LevelMatch.h"
#include "dsp/FastMath.h"
#include "dsp/RingStretches.h"
#include "dsp/RunLanes.h"
#include "dsp/Units.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <new>

namespace
{

typedef double V2 __attribute__((vector_size(16)));
typedef long long M2 __attribute__((vector_size(16)));

// The square root lane by lane (correctly rounded, as std::sqrt).
K3_LANES_INLINE k3lanes::V Sqrt(k3lanes::V a)
{
  return k3lanes::V{std::sqrt(a[0]), std::sqrt(a[1]), std::sqrt(a[2]), std::sqrt(a[3])};
}

// One follower step: rising or falling coefficient by the direction of the new power.
inline void Follow(double& v, double p, double rise, double fall) { v = (v - p) * (p > v ? rise : fall) + p; }
} // namespace

CLevelMatch::~CLevelMatch() { delete[] mRing; }

bool CLevelMatch::NeedsRing(int mode, int capacity, int& length) const
{
  const int n = std::max(capacity, 1);
  length = mode != 0 || mRingSize == n ? n : 0;
  return length != mRingSize;
}

bool CLevelMatch::Setup(int mode, int latency, int capacity, double rate, double limitDb, CSpareBuffer* spare)
{
  latency = std::max(latency, 0);
  capacity = std::max(capacity, latency);
  const bool sameRate = std::fabs(rate - mRate) < 0.1;
  int n = 0;
  const bool newRing = NeedsRing(mode, capacity, n);
  if (mode == mMode && latency == mLatency && sameRate && !newRing)
    return true;

  double* ring = mRing;
  if (newRing)
  {
    if (spare)
    {
      if (!spare->Fits(n))
        return false;
      spare->Exchange(mRing, mRingSize);
      ring = mRing;
    }
    else if (n == 0)
      ring = nullptr;
    else if (!(ring = new (std::nothrow) double[n]()))
      return false;
  }

  // A new latency alone keeps the followers and the gain: they hold the levels of the signal, which
  // go on (the ring starts again, see mUnfilled).
  const bool sameFollowers = mode == mMode && sameRate;
  mMode = mode;
  mLatency = latency;
  mRate = rate;
  const double T = mode == 1 ? 0.6 : (mode == 2 ? 3.0 : 0.3);
  const double k = rate > 0.0 ? std::pow(10.0, -1.0 / (T * rate)) : 0.0;
  mInRise = mInFall = mOutRise = mOutFall = k;
  if (!sameFollowers)
    mInValue = mOutValue = 0.0;
  if (mode != 0)
    mFixedGainDb = 0.0;

  if (ring != mRing)
  {
    delete[] mRing;
    mRing = ring;
    mRingSize = n;
  }
  // What the ring holds is not read again (see mUnfilled): it is not cleared.
  mWriteIndex = 0;
  mActiveLength = latency >= 1 ? latency : 0;
  mUnfilled = mActiveLength;

  if (!sameFollowers)
    SetCurrentGainDb(0.0);
  mLimitDb = limitDb;
  return true;
}

void CLevelMatch::ClearState()
{
  mWriteIndex = 0;
  mUnfilled = mActiveLength;
  mInValue = mOutValue = 0.0;
  mLastRatio = 1.0;
  SetCurrentGainDb(0.0);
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
    std::fill(gain, gain + n, FixedGain());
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
  for (int start = 0; start < n; start += kRun)
    RunPart(stereo, inL + start, inR + start, outL + start, outR + start, gain + start, std::min(kRun, n - start));
  mPublishedGainDb = CurrentGainDb();
}

// A part of a run in three passes: the powers (and the input's delay), the followers, the gains.
K3_LANES_CLONES K3_LANES_FLATTEN void CLevelMatch::RunPart(unsigned char stereo, const double* inL, const double* inR,
                                                           const double* outL, const double* outR, double* gain, int n)
{
  using namespace k3lanes;
  double p[kRun], q[kRun];
  // Powers: each lane the scalar expression of its sample (a mono signal's right channel is 0).
  ForRun(n, [&](int k, auto lane) {
    const auto iL = Get(lane, inL + k), oL = Get(lane, outL + k);
    const auto iR = stereo ? Get(lane, inR + k) : Zero(iL), oR = stereo ? Get(lane, outR + k) : Zero(oL);
    Put(p + k, iL * iL + iR * iR);
    Put(q + k, oL * oL + oR * oR);
  });
  // The input's powers through the ring: each takes the oldest's place (in stretches without a wrap).
  if (mActiveLength > 0)
    mWriteIndex = ForRingStretches(n, mWriteIndex, mActiveLength, [&](int k, int slot, int len) {
      std::swap_ranges(p + k, p + k + len, mRing + slot);
    });
  // What the ring gives back from before its start is silence, and the output has no input to
  // match then: both followers see silence, so that they keep their ratio (0 dB from 0) and then
  // go on together.
  if (mUnfilled > 0)
  {
    const int m = std::min(mUnfilled, n);
    std::fill(p, p + m, 0.0);
    std::fill(q, q + m, 0.0);
    mUnfilled -= m;
  }

  // The followers, one step and a second one while the level is above 0; the levels after them
  // and whether each was above 0 after its first step (bit 0 the input's, bit 1 the output's).
  double in[kRun], out[kRun];
  unsigned char live[kRun];
  double inValue = mInValue, outValue = mOutValue;
  const double inRise = mInRise, inFall = mInFall, outRise = mOutRise, outFall = mOutFall;
  if (inRise == inFall && outRise == outFall)
  {
    // One coefficient each whichever way the level moves (as the set-up makes them): both
    // followers as the lanes of a vector, each lane Follow's arithmetic.
    const V2 coefficient = {inRise, outRise};
    V2 v = {inValue, outValue};
    for (int k = 0; k < n; ++k)
    {
      const V2 pq = {p[k], q[k]};
      v = (v - pq) * coefficient + pq;
      const M2 above = v > 0.0;
      const V2 again = (v - pq) * coefficient + pq;
      v = above ? again : v;
      in[k] = v[0];
      out[k] = v[1];
      live[k] = static_cast<unsigned char>((above[0] & 1) | (above[1] & 2));
    }
    inValue = v[0];
    outValue = v[1];
  }
  else
    for (int k = 0; k < n; ++k)
    {
      Follow(inValue, p[k], inRise, inFall);
      const bool inLive = inValue > 0.0;
      if (inLive)
        Follow(inValue, p[k], inRise, inFall);
      Follow(outValue, q[k], outRise, outFall);
      const bool outLive = outValue > 0.0;
      if (outLive)
        Follow(outValue, q[k], outRise, outFall);
      in[k] = inValue;
      out[k] = outValue;
      live[k] = static_cast<unsigned char>(inLive | (outLive << 1));
    }
  mInValue = inValue;
  mOutValue = outValue;

  // The gains. While both levels are above 0, the gain is the square root of their power ratio
  // (both levels in dB are 10 log10 of the powers): against the dB form it differs by a few units
  // in the last place (relative error below 1e-12). The limits are compared as ratios (the same
  // decision but within an ulp or two of a limit, where both gains agree to 1e-15); the gain in
  // dB is taken only when read (CurrentGainDb). Otherwise the gain comes from the levels in dB.
  const double ratioHigh = mLimitRatioHigh, ratioLow = mLimitRatioLow, limitDb = mLimitDb;
  const double gainHigh = mLimitGainHigh, gainLow = mLimitGainLow;
  auto one = [&](int k) {
    const bool inLive = live[k] & 1, outLive = live[k] & 2;
    if (inLive && outLive)
    {
      const double ratio = in[k] / out[k];
      if (ratio >= ratioHigh || ratio <= ratioLow)
      {
        const bool high = ratio >= ratioHigh;
        mCurrentGainDb = high ? limitDb : -limitDb;
        mRatioPending = false;
        gain[k] = high ? gainHigh : gainLow;
      }
      else
      {
        mLastRatio = ratio;
        mRatioPending = true;
        gain[k] = std::sqrt(ratio);
      }
      return;
    }
    const double inDb = inLive ? k3units::kDbPerNeper * std::log(std::sqrt(in[k])) : k3units::kMinLevelDb;
    const double outDb = outLive ? k3units::kDbPerNeper * std::log(std::sqrt(out[k])) : k3units::kMinLevelDb;
    mCurrentGainDb = std::min(std::max(inDb - outDb, -limitDb), limitDb);
    mRatioPending = false;
    gain[k] = k3units::DbToGain(mCurrentGainDb);
  };
  // Four at a time while all four have both levels above 0 (lane by lane the same operations).
  const V vHigh = Splat(ratioHigh), vLow = Splat(ratioLow), vGainHigh = Splat(gainHigh), vGainLow = Splat(gainLow);
  int k = 0;
  for (; k + 4 <= n; k += 4)
  {
    uint32_t codes;
    std::memcpy(&codes, live + k, sizeof codes);
    if (codes != 0x03030303u)
    {
      for (int j = k; j < k + 4; ++j)
        one(j);
      continue;
    }
    const V ratio = Load(in + k) / Load(out + k);
    const V root = Select((M)(ratio <= vLow), vGainLow, Sqrt(ratio));
    Store(gain + k, Select((M)(ratio >= vHigh), vGainHigh, root));
  }
  for (; k < n; ++k)
    one(k);
  // The state the last sample leaves (a group of four did not set it).
  if (n > 0)
    one(n - 1);
}
