#pragma once
// Reduces per-sample level values to one point per display period (level display and
// loudness distribution), and the per-sample steps that feed the display senders.

#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cstdint>

// Where a decimator's run takes its values: four samples from k in lanes (Four) or one (One).
// SLevelArrays reads them as given; SPairLevels makes them from two channels: the larger of their
// levels, the smaller of their gains times a ratio (times the smaller of two more gains when
// kLimiter), as std::max and std::min give them per sample. Without kRatio the ratio is 1 all
// along and is not read (x 1 is x).
struct SLevelArrays
{
  const double *in, *out, *gain;
  K3_LANES_INLINE void Four(int k, k3lanes::V& a, k3lanes::V& b, k3lanes::V& c) const
  {
    a = k3lanes::Load(in + k);
    b = k3lanes::Load(out + k);
    c = k3lanes::Load(gain + k);
  }
  void One(int k, double& a, double& b, double& c) const
  {
    a = in[k];
    b = out[k];
    c = gain[k];
  }
};

struct SPairLevelInputs
{
  const double *in0, *in1, *out0, *out1, *gain0, *gain1, *ratio, *limiter0, *limiter1;
};
template <bool kLimiter, bool kRatio = true> struct SPairLevels : SPairLevelInputs
{
  K3_LANES_INLINE void Four(int k, k3lanes::V& a, k3lanes::V& b, k3lanes::V& c) const
  {
    using namespace k3lanes;
    auto larger = [](V x, V y) __attribute__((always_inline)) { return Select((M)(x < y), y, x); };
    auto smaller = [](V x, V y) __attribute__((always_inline)) { return Select((M)(y < x), y, x); };
    a = larger(Load(in0 + k), Load(in1 + k));
    b = larger(Load(out0 + k), Load(out1 + k));
    c = smaller(Load(gain0 + k), Load(gain1 + k));
    if constexpr (kLimiter)
      c = c * smaller(Load(limiter0 + k), Load(limiter1 + k));
    if constexpr (kRatio)
      c = c * Load(ratio + k);
  }
  // The gain of sample k.
  double Gain(int k) const
  {
    double c = std::min(gain0[k], gain1[k]);
    if constexpr (kLimiter)
      c = c * std::min(limiter0[k], limiter1[k]);
    if constexpr (kRatio)
      c = c * ratio[k];
    return c;
  }
  void One(int k, double& a, double& b, double& c) const
  {
    a = std::max(in0[k], in1[k]);
    b = std::max(out0[k], out1[k]);
    c = Gain(k);
  }
};

class CDisplayDecimator
{
public:
  enum { kInMax = 0, kOutMax = 1, kGainMin = 2, kSlots = 5 };

  // speedIndex 0..5: 2, 5, 10, 20, 50, 100 ms; anything else (the infinite index included) 10 ms.
  // The editor takes the period from here and the speed mirror, without reading a decimator that
  // the audio thread may be setting up.
  static double PeriodMsFor(int speedIndex)
  {
    static const double kPeriodsMs[6] = {2.0, 5.0, 10.0, 20.0, 50.0, 100.0};
    return (speedIndex >= 0 && speedIndex < 6) ? kPeriodsMs[speedIndex] : 10.0;
  }

  void Setup(int speedIndex, int infiniteIndex, double rate)
  {
    mPeriodMs = PeriodMsFor(speedIndex);
    mRate = rate > 0.0 ? rate : 0.0;
    mSamplesPerMs = mRate / 1000.0;
    const double p = mPeriodMs * 0.001 * mRate;
    mPeriod = p >= 1.0 && p < 2.0e9 ? static_cast<int>(p) : 1;
    mCounter = 0;
    mInfiniteIndex = infiniteIndex;
    ResetAggregates(mAggregates);
    ResetAggregates(mResults);
  }

  // Clears the counter, aggregates and results as a set-up does; period, rate and speed stay.
  void Restart()
  {
    mCounter = 0;
    ResetAggregates(mAggregates);
    ResetAggregates(mResults);
  }

  // Advances one sample; returns true when a period ended (mResults then holds it).
  bool Step(double inLevel, double outLevel, double gain)
  {
    bool ended = false;
    if (mCounter + 1 < mPeriod)
    {
      ++mCounter;
    }
    else
    {
      mCounter = 0;
      for (int i = 0; i < kSlots; ++i)
        mResults[i] = mAggregates[i];
      ResetAggregates(mAggregates);
      ended = true;
    }
    if (inLevel > mAggregates[kInMax])
      mAggregates[kInMax] = inLevel;
    if (outLevel > mAggregates[kOutMax])
      mAggregates[kOutMax] = outLevel;
    if (gain < mAggregates[kGainMin])
      mAggregates[kGainMin] = gain;
    return ended;
  }

  // Step over a run of n samples; ended() is called at each period end, in order (mResults then
  // holds the period that ended). The aggregates fold whole stretches between period ends.
  template <class Ended>
  K3_LANES_INLINE void Run(const double* inLevel, const double* outLevel, const double* gain, int n, Ended ended)
  {
    Run(SLevelArrays{inLevel, outLevel, gain}, n, ended);
  }
  // Run over the values src gives (see SLevelArrays).
  template <class Source, class Ended> K3_LANES_INLINE void Run(const Source& src, int n, Ended ended)
  {
    int i = 0;
    while (i < n)
    {
      const int plain = mCounter + 1 < mPeriod ? std::min(n - i, mPeriod - 1 - mCounter) : 0;
      Fold(src, i, plain);
      mCounter += plain;
      i += plain;
      if (i < n)
      {
        mCounter = 0;
        CopySlots(mAggregates, mResults);
        ResetAggregates(mAggregates);
        ended();
        Fold(src, i, 1);
        ++i;
      }
    }
  }

  bool IsInfinite(int speedIndex) const { return speedIndex == mInfiniteIndex; }

  // Whether o's period, place in it and aggregates are this one's: over the same values both
  // then end their periods at the same samples with the same results.
  bool InStepWith(const CDisplayDecimator& o) const
  {
    using namespace k3lanes;
    static_assert(kSlots == 5, "four slots in lanes and one more");
    const M same = (M)(Load(mAggregates) == Load(o.mAggregates));
    return mPeriod == o.mPeriod && mCounter == o.mCounter && mAggregates[4] == o.mAggregates[4] &&
           (same[0] & same[1] & same[2] & same[3]) != 0;
  }
  // Takes o's place in the period and aggregates (withResults: its results too).
  void FollowStep(const CDisplayDecimator& o, bool withResults)
  {
    // Slot by slot (no library call: this runs once per run).
    mCounter = o.mCounter;
    CopySlots(o.mAggregates, mAggregates);
    if (withResults)
      CopySlots(o.mResults, mResults);
  }

  int mPeriod = 1;
  int mCounter = 0;
  double mRate = 0.0;
  double mSamplesPerMs = 0.0;
  double mAggregates[kSlots] = {0.0, 0.0, 1.0, 0.0, 0.0};
  double mResults[kSlots] = {0.0, 0.0, 1.0, 0.0, 0.0};
  int mInfiniteIndex = 6;
  double mPeriodMs = 10.0;

private:
  // The aggregates over n samples, four samples at a time in lanes: the largest (smallest) of a
  // set is the same whatever the order, but for which zero a tie of +0 and -0 keeps: the plain
  // fold keeps the first, so a zero result is the aggregate's own zero or, when that is not one,
  // the plain fold is taken. NaN levels are passed over in both.
  // (The values of samples from .. from + n - 1 of src.)
  template <class Source> K3_LANES_INLINE void Fold(const Source& src, int from, int n)
  {
    using namespace k3lanes;
    double in = mAggregates[kInMax], out = mAggregates[kOutMax], g = mAggregates[kGainMin];
    int k = 0;
    if (n >= 8)
    {
      V vi = Splat(in), vo = Splat(out), vg = Splat(g);
      for (; k + 4 <= n; k += 4)
      {
        V a, b, c;
        src.Four(from + k, a, b, c);
        vi = Select((M)(a > vi), a, vi);
        vo = Select((M)(b > vo), b, vo);
        vg = Select((M)(c < vg), c, vg);
      }
      // The lanes started at the aggregates: their largest (smallest) is the fold's but for the
      // sign of a zero, which the check below settles alike (all lanes NaN when the aggregate is).
      // t = {largest of vi, largest of vo, smallest of vg, the same}, each from the pairwise
      // steps below; the check and the choice for the three in lanes, against the aggregates'
      // slots (the fourth lane always passes and is not taken).
      const V t = K3_LANES_SHUFFLE(LargestOfPair(vi, vo), SmallestLanes(vg), 0, 1, 4, 4);
      const V agg = Load(mAggregates), zero = Splat(0.0);
      const M nonzero = (M)(t != zero);
      const M ok = nonzero | (M)(agg == zero) | M{0, 0, 0, -1};
      if ((ok[0] & ok[1] & ok[2] & ok[3]) != 0)
      {
        const V r = Select(nonzero, t, agg);
        in = r[0];
        out = r[1];
        g = r[2];
      }
      else
        k = 0;
    }
    for (; k < n; ++k)
    {
      double a, b, c;
      src.One(from + k, a, b, c);
      in = a > in ? a : in;
      out = b > out ? b : out;
      g = c < g ? c : g;
    }
    mAggregates[kInMax] = in;
    mAggregates[kOutMax] = out;
    mAggregates[kGainMin] = g;
  }

  static K3_LANES_INLINE void CopySlots(const double* from, double* to)
  {
    k3lanes::Store(to, k3lanes::Load(from));
    to[4] = from[4];
  }

  // The largest (smallest) of four lanes, pairwise: lane 0 of the result (lane 1 of
  // LargestOfPair's holds b's, with the same steps).
  static K3_LANES_INLINE k3lanes::V LargestOfPair(k3lanes::V a, k3lanes::V b)
  {
    using namespace k3lanes;
    const V lo = K3_LANES_SHUFFLE(a, b, 0, 4, 2, 6), hi = K3_LANES_SHUFFLE(a, b, 1, 5, 3, 7);
    V v = Select((M)(hi > lo), hi, lo);
    const V s = K3_LANES_SHUFFLE(v, v, 2, 3, 0, 1);
    return Select((M)(s > v), s, v);
  }
  static K3_LANES_INLINE k3lanes::V SmallestLanes(k3lanes::V v)
  {
    using namespace k3lanes;
    V s = K3_LANES_SHUFFLE(v, v, 1, 0, 3, 2);
    v = Select((M)(s < v), s, v);
    s = K3_LANES_SHUFFLE(v, v, 2, 3, 0, 1);
    return Select((M)(s < v), s, v);
  }

  static void ResetAggregates(double* a)
  {
    a[0] = 0.0;
    a[1] = 0.0;
    a[2] = 1.0;
    a[3] = 0.0;
    a[4] = 0.0;
  }
};

// Level step of one display (per sample, not while the level display is paused). At a period
// end the record filled in the period before leaves (with the pending reset flag, which is
// cleared either way) and the period's results are written in. outputFirst: the level display
// (channel 0 output, 1 input); otherwise the loudness distribution (0 input, 1 output).
// Sender: SendPending(ctrlTag, rate, reset) and AppendPoint(values, count), as the display
// senders offer them.
// The record written at a period end (see DisplayLevelStep).
template <class Sender>
void SendDisplayLevel(const CDisplayDecimator& decimator, Sender& sender, uint8_t& resetFlag, int ctrlTag, float rate,
                      bool outputFirst)
{
  sender.SendPending(ctrlTag, rate, resetFlag);
  resetFlag = 0;
  const double* r = decimator.mResults;
  const double values[3] = {outputFirst ? r[CDisplayDecimator::kOutMax] : r[CDisplayDecimator::kInMax],
                            outputFirst ? r[CDisplayDecimator::kInMax] : r[CDisplayDecimator::kOutMax],
                            r[CDisplayDecimator::kGainMin]};
  sender.AppendPoint(values, 3);
}

template <class Sender>
void DisplayLevelStep(CDisplayDecimator& decimator, Sender& sender, uint8_t& resetFlag, int ctrlTag, float rate,
                      bool outputFirst, double inLevel, double outLevel, double gain)
{
  if (decimator.Step(inLevel, outLevel, gain))
    SendDisplayLevel(decimator, sender, resetFlag, ctrlTag, rate, outputFirst);
}

// DisplayLevelStep over a run of n samples (of the values src gives, see SLevelArrays).
template <class Sender, class Source>
K3_LANES_INLINE void DisplayLevelRun(CDisplayDecimator& decimator, Sender& sender, uint8_t& resetFlag, int ctrlTag,
                                     float rate, bool outputFirst, const Source& src, int n)
{
  decimator.Run(src, n, [&]() { SendDisplayLevel(decimator, sender, resetFlag, ctrlTag, rate, outputFirst); });
}
template <class Sender>
K3_LANES_INLINE void DisplayLevelRun(CDisplayDecimator& decimator, Sender& sender, uint8_t& resetFlag, int ctrlTag, float rate,
                     bool outputFirst, const double* inLevel, const double* outLevel, const double* gain, int n)
{
  DisplayLevelRun(decimator, sender, resetFlag, ctrlTag, rate, outputFirst, SLevelArrays{inLevel, outLevel, gain}, n);
}

// DisplayLevelRun for two displays over the same values. While their decimators are in step, the
// first's fold serves both: at each period end the second takes its results and sends too.
template <class Sender0, class Sender1, class Source>
K3_LANES_INLINE void DisplayLevelRuns(CDisplayDecimator& d0, Sender0& s0, uint8_t& reset0, int tag0, bool outputFirst0,
                                      CDisplayDecimator& d1, Sender1& s1, uint8_t& reset1, int tag1,
                                      bool outputFirst1, float rate, const Source& src, int n)
{
  if (!d1.InStepWith(d0))
  {
    DisplayLevelRun(d0, s0, reset0, tag0, rate, outputFirst0, src, n);
    DisplayLevelRun(d1, s1, reset1, tag1, rate, outputFirst1, src, n);
    return;
  }
  d0.Run(src, n, [&]() {
    SendDisplayLevel(d0, s0, reset0, tag0, rate, outputFirst0);
    d1.FollowStep(d0, true);
    SendDisplayLevel(d1, s1, reset1, tag1, rate, outputFirst1);
  });
  d1.FollowStep(d0, false);
}
template <class Sender0, class Sender1>
K3_LANES_INLINE void DisplayLevelRuns(CDisplayDecimator& d0, Sender0& s0, uint8_t& reset0, int tag0, bool outputFirst0,
                                      CDisplayDecimator& d1, Sender1& s1, uint8_t& reset1, int tag1,
                                      bool outputFirst1, float rate, const double* inLevel, const double* outLevel,
                                      const double* gain, int n)
{
  DisplayLevelRuns(d0, s0, reset0, tag0, outputFirst0, d1, s1, reset1, tag1, outputFirst1, rate,
                   SLevelArrays{inLevel, outLevel, gain}, n);
}
