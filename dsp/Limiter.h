#pragma once
// Look-ahead peak / true-peak limiter: delays the audio by its window, holds the linked
// gain-reduction fraction over the window, smooths it with a box average of the window's
// length and clamps what is left at the ceiling + 0.01 dB.

#include "dsp/TruePeakFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

// Integer delay line whose delay follows a target along a glide, cross-fading between two taps.
// One line may carry two channels (interleaved in the ring) that share the glide and the fades.
class CCrossfadeDelay
{
public:
  bool Allocate(int capacity, double sampleRate, int channels = 1);
  // Forgets what the ring holds: silence in it, both taps at the target's delay with no fade
  // under way and the glide settled there. Allocates nothing.
  void Clear();
  // Forgets what the ring holds and starts the glide again as an allocation does: silence in the
  // ring and a delay that grows from one sample toward the target, so that what comes out was
  // written since. Allocates nothing.
  void Restart();
  void SetTarget(int samples)
  {
    if (samples != mTarget)
      mS.glideSettled = false;
    mTarget = samples;
  }
  // One channel.
  double Process(double x)
  {
    if (!mRing)
      return Read(GlideStep(mS));
    Run<1>(&x, nullptr, 1);
    return x;
  }
  // Two channels (a line allocated for two): each lane gives what Process gives on its own line.
  void ProcessPair(double& left, double& right) { ProcessPairRun(&left, &right, 1); }
  // n frames of two channels in place: the same values as n calls of ProcessPair.
  void ProcessPairRun(double* left, double* right, int n)
  {
    if (mRing && mChannels == 2)
      Run<2>(left, right, n);
    else
      for (int k = 0; k < n; ++k)
      {
        left[k] = right[k] = 0.0;
        const int d = GlideStep(mS);
        if (mS.counter == 0)
          StartFade(mS, d);
        if (++mS.counter >= mS.currentDelay)
          mS.counter = 0;
        AdvanceWeights(mS);
      }
  }
  double Read(int d);
  int GetCurrentDelay() const { return mS.currentDelay; }

  std::unique_ptr<double[]> mRing;
  int mCapacity = 0;
  int mChannels = 1;
  int mFadeLength = 0;
  int mMaxDelay = 0;
  int mTarget = 0;
  double mGlideCoef = 0.0, mGlideCoefInv = 1.0;

private:
  // The state an allocation leaves: the glide at 0, no fade under way; the tap delays and the
  // last fade's step carry over.
  void StartGlide();
  // The recorded cycle no longer applies.
  void ForgetCycle();
  void SilenceRing();

  // What a step moves (all but the ring), kept together so that a run works on a local copy.
  struct SState
  {
    int writePos = 0;
    double lastRead[2] = {0.0, 0.0}; // per channel
    int appliedFade = 0;
    int activeTap = 1; // the tap (0 = A, 1 = B) that fades in after the last delay change
    int counter = 0;   // samples since the last delay change; a new one is taken when it wraps
    // Two taps A and B: weights wA, wB (0..1), per-sample weight steps iA, iB (one rises while
    // the other falls) and tap delays dA, dB in samples.
    double wA = 0.0, wB = 1.0, iA = 0.0, iB = 0.0;
    int dA = 0, dB = 0;
    int currentDelay = 0;
    double glide = 0.0;
    bool glideSettled = false;
    int glideDelay = 1; // the delay the glide gives while settled
    int stepFade = 0;   // the fade length step is for
    double step = 0.0;  // 1 / stepFade
  };

  // One step of the glide: false once it has stopped moving (until the target changes).
  bool GlideMove(SState& s) const
  {
    if (s.glideSettled)
      return false;
    const double g = mGlideCoef * s.glide + mGlideCoefInv * mTarget;
    s.glideSettled = g == s.glide;
    s.glide = g;
    return true;
  }
  // The delay a glide position gives.
  int GlideDelay(double g) const
  {
    const int t = static_cast<int>(g);
    const int d = std::abs(t - mTarget) > 1 ? t : mTarget;
    return d == 0 ? 1 : d;
  }
  // The delay the glide gives for this sample.
  int GlideStep(SState& s) const
  {
    if (GlideMove(s))
      s.glideDelay = GlideDelay(s.glide);
    return s.glideDelay;
  }

  static void AdvanceWeights(SState& s)
  {
    s.wA = std::min(std::max(s.wA + s.iA, 0.0), 1.0);
    s.wB = std::min(std::max(s.wB + s.iB, 0.0), 1.0);
  }

  // A new delay change: the other tap takes delay d and fades in.
  void StartFade(SState& s, int d) const
  {
    s.activeTap = s.activeTap == 1 ? 0 : 1;
    s.currentDelay = d;
    const int x = mFadeLength;
    s.appliedFade = (x > 0 && x <= d) ? x : ((x > d && d > 0) ? d : 1);
    if (s.appliedFade != s.stepFade) // a short delay starts a fade every few samples
    {
      s.stepFade = s.appliedFade;
      s.step = 1.0 / s.appliedFade;
    }
    if (s.activeTap == 1)
    {
      s.dB = d;
      s.iB = s.step;
      s.iA = -s.step;
    }
    else
    {
      s.dA = d;
      s.iA = s.step;
      s.iB = -s.step;
    }
  }

  // n frames of C channels (1 or 2) through a line with a ring, on a local copy of the state.
  // Taps outside the ring read the last value read. The frames go in stretches that end where
  // a fade starts or the ring or a tap wraps: inside one the taps and the write move on by one
  // a frame, and the glide's delay is read only at a stretch's start (where a fade takes it).
  template <int C>
  void Run(double* x0, double* x1, int n)
  {
    typedef double V2 __attribute__((vector_size(16)));
    SState s = mS;
    double* ring = mRing.get();
    const int capacity = mCapacity;
    for (int k = 0; k < n;)
    {
      if (C == 2 && Steady(s))
      {
        k += RunCycle(s, x0 + k, x1 + k, n - k);
        if (k < n)
          k += RunSteady(s, x0 + k, x1 + k, n - k);
        if (k >= n)
          break;
      }
      const int d = GlideStep(s);
      if (s.counter == 0)
        StartFade(s, d);
      int len = std::min(n - k, s.currentDelay - s.counter); // at least 1: counter < delay
      len = std::min(len, capacity - s.writePos);
      int iA = s.writePos - s.dA, iB = s.writePos - s.dB;
      if (iA < 0)
      {
        len = std::min(len, -iA);
        iA += capacity;
      }
      if (iB < 0)
      {
        len = std::min(len, -iB);
        iB += capacity;
      }
      s.counter += len;
      if (s.counter >= s.currentDelay)
        s.counter = 0;
      bool moved = false;
      for (int j = 1; j < len && GlideMove(s); ++j)
        moved = true;
      if (moved)
        s.glideDelay = GlideDelay(s.glide);

      const bool inA = static_cast<unsigned>(s.dA) <= static_cast<unsigned>(capacity);
      const bool inB = static_cast<unsigned>(s.dB) <= static_cast<unsigned>(capacity);
      const bool same = inA && inB && iA == iB; // both taps read one slot
      double* w = ring + C * s.writePos;
      const double* rA = ring + C * iA;
      const double* rB = ring + C * iB;
      double* y0 = x0 + k;
      double* y1 = x1 + k;
      if (C == 1)
        for (int j = 0; j < len; ++j)
        {
          const double wA = s.wA, wB = s.wB;
          AdvanceWeights(s);
          const double vA = inA ? rA[j] : s.lastRead[0];
          const double vB = inB ? rB[j] : vA;
          s.lastRead[0] = vB;
          w[j] = y0[j];
          y0[j] = vA * wA + vB * wB;
        }
      else
      {
        // The pair of a frame as one vector (each lane the scalar arithmetic of its channel).
        V2 last;
        std::memcpy(&last, s.lastRead, sizeof last);
        auto frames = [&](auto sameSlot) {
          for (int j = 0; j < len; ++j)
          {
            const double wA = s.wA, wB = s.wB;
            AdvanceWeights(s);
            V2 a, b;
            if (sameSlot)
              std::memcpy(&a, rA + 2 * j, sizeof a), b = a;
            else
            {
              a = last;
              if (inA)
                std::memcpy(&a, rA + 2 * j, sizeof a);
              b = a;
              if (inB)
                std::memcpy(&b, rB + 2 * j, sizeof b);
            }
            last = b;
            const V2 x = {y0[j], y1[j]};
            std::memcpy(w + 2 * j, &x, sizeof x);
            const V2 y = a * wA + b * wB;
            y0[j] = y[0];
            y1[j] = y[1];
          }
        };
        if (same)
          frames(std::true_type());
        else
          frames(std::false_type());
        std::memcpy(s.lastRead, &last, sizeof last);
      }
      if ((s.writePos += len) >= capacity)
        s.writePos = 0;
      k += len;
    }
    mS = s;
  }

  // Both taps sit where the last fade put them, inside the ring: while the glide gives that
  // delay again at each fade start, each fade starts like the last (same delay, same step) and
  // both taps read one slot.
  bool Steady(const SState& s) const
  {
    const int d = s.currentDelay;
    return d >= 1 && s.dA == d && s.dB == d && d <= mCapacity;
  }

  // Run<2> in the steady state, the same arithmetic frame by frame, up to a fade start that
  // would take another delay. Returns the frames done.
  int RunSteady(SState& s, double* x0, double* x1, int n)
  {
    typedef double V2 __attribute__((vector_size(16)));
    double* ring = mRing.get();
    const int capacity = mCapacity, d = s.currentDelay;
    const double step = s.step, coef = mGlideCoef, coefInv = mGlideCoefInv, target = mTarget;
    int counter = s.counter, tap = s.activeTap, w = s.writePos;
    int r = w - d < 0 ? w - d + capacity : w - d;
    // The weights of taps A and B as the lanes of a vector, with their steps.
    V2 weights = {s.wA, s.wB}, steps = {s.iA, s.iB};
    const V2 zero = {0.0, 0.0}, one = {1.0, 1.0};
    double glide = s.glide;
    bool settled = s.glideSettled, moved = false;
    V2 a;
    std::memcpy(&a, s.lastRead, sizeof a);
    SCycle& cycle = mCycle;
    const bool record = 2 * d <= cycle.length && !(cycle.valid && cycle.d == d && cycle.step == step);
    int k = 0;
    for (; k < n; ++k)
    {
      const double g = settled ? glide : coef * glide + coefInv * target;
      if (counter == 0)
      {
        if ((settled ? s.glideDelay : GlideDelay(g)) != d)
          break;
        if (record && tap == 1) // a cycle starts: it closes when its weights come round again
        {
          cycle.valid = cycle.d == d && cycle.step == step && cycle.recorded == 2 * d &&
                        std::memcmp(&weights, cycle.start, sizeof weights) == 0;
          cycle.d = d;
          cycle.step = step;
          cycle.recorded = 0;
          cycle.extended = false;
          std::memcpy(cycle.start, &weights, sizeof weights);
        }
        tap = tap == 1 ? 0 : 1;
        const double iA = tap == 1 ? -step : step;
        steps = V2{iA, -iA};
      }
      if (!settled)
      {
        settled = g == glide;
        glide = g;
        moved = true;
      }
      if (++counter >= d)
        counter = 0;
      const V2 f = weights;
      if (record && cycle.d == d && cycle.recorded < 2 * d)
      {
        cycle.wA[cycle.recorded] = f[0];
        cycle.wB[cycle.recorded++] = f[1];
      }
      const V2 t = weights + steps, atLeast0 = t < 0.0 ? zero : t; // std::max(t, 0.0)
      weights = 1.0 < atLeast0 ? one : atLeast0;                    // std::min(.., 1.0)
      std::memcpy(&a, ring + 2 * r, sizeof a);
      const V2 x = {x0[k], x1[k]};
      std::memcpy(ring + 2 * w, &x, sizeof x);
      const V2 y = a * f[0] + a * f[1];
      x0[k] = y[0];
      x1[k] = y[1];
      if (++w >= capacity)
        w = 0;
      if (++r >= capacity)
        r = 0;
    }
    s.counter = counter;
    s.activeTap = tap;
    s.writePos = w;
    s.wA = weights[0];
    s.wB = weights[1];
    s.iA = steps[0];
    s.iB = steps[1];
    s.glide = glide;
    s.glideSettled = settled;
    if (moved)
      s.glideDelay = GlideDelay(glide);
    if (k > 0)
      std::memcpy(s.lastRead, &a, sizeof a);
    return k;
  }

  // One cycle of a steady line (two fades of delay d) whose weights came round to where they
  // started: from then on each frame's weights are the cycle's at its phase.
  struct SCycle
  {
    int length = 0; // room for cycles of up to this many frames (twice the ring's capacity)
    int d = 0, recorded = 0;
    double step = 0.0;
    bool valid = false;
    bool extended = false; // the weights repeat for kChunk entries past the cycle's end
    double start[2] = {0.0, 0.0};
    std::unique_ptr<double[]> wA, wB;
  };

  // Run<2> from a steady state that sits on a closed cycle, with a settled glide: the weights
  // from the cycle, the taps' reads from the ring or from the run's own inputs, no step waiting
  // on the last. Returns the frames done (0 when the state is not on the cycle).
  int RunCycle(SState& s, double* x0, double* x1, int n)
  {
    typedef double V2 __attribute__((vector_size(16)));
    SCycle& cycle = mCycle;
    const int d = s.currentDelay, length = 2 * d, capacity = mCapacity;
    if (!(cycle.valid && cycle.d == d && cycle.step == s.step && s.glideSettled && s.glideDelay == d))
      return 0;
    // The phase of the next frame; a fade starting on it toggles the tap first.
    const int tapNow = s.counter == 0 ? 1 - s.activeTap : s.activeTap;
    int phase = (tapNow == 0 ? 0 : d) + s.counter;
    const V2 weights = {s.wA, s.wB}, onCycle = {cycle.wA[phase], cycle.wB[phase]};
    const V2 steps = {s.iA, s.iB}, stepsOf = {s.activeTap == 1 ? -s.step : s.step, s.activeTap == 1 ? s.step : -s.step};
    if (std::memcmp(&weights, &onCycle, sizeof weights) != 0 || std::memcmp(&steps, &stepsOf, sizeof steps) != 0)
      return 0;
    // The cycle's weights repeated for a chunk past its end: a chunk reads them without a wrap.
    if (!cycle.extended)
    {
      for (int i = 0; i < kChunk; ++i)
      {
        cycle.wA[length + i] = cycle.wA[i % length];
        cycle.wB[length + i] = cycle.wB[i % length];
      }
      cycle.extended = true;
    }
    double* ring = mRing.get();
    const double *wA = cycle.wA.get(), *wB = cycle.wB.get();
    const int w = s.writePos, r = w - d < 0 ? w - d + capacity : w - d;
    for (int start = 0; start < n; start += kChunk)
    {
      const int m = std::min(kChunk, n - start), w0 = (w + start) % capacity, r0 = (r + start) % capacity;
      double in[2][kChunk];
      double *y0 = x0 + start, *y1 = x1 + start;
      std::copy(y0, y0 + m, in[0]);
      std::copy(y1, y1 + m, in[1]);
      const double *fA = wA + phase, *fB = wB + phase;
      // The tap reads what was written d frames before: the ring for the first d of the chunk
      // (in at most two stretches, split where the ring wraps), the chunk's own inputs after them.
      const int fromRing = std::min(m, d);
      for (int k = 0; k < fromRing;)
      {
        const int slot = r0 + k < capacity ? r0 + k : r0 + k - capacity;
        const int len = std::min(fromRing - k, capacity - slot);
        CycleFromPairs(ring + 2 * slot, fA + k, fB + k, y0 + k, y1 + k, len);
        k += len;
      }
      if (d < m)
      {
        CycleFromInputs(in[0], fA + d, fB + d, y0 + d, m - d);
        CycleFromInputs(in[1], fA + d, fB + d, y1 + d, m - d);
      }
      const int last = m - 1 < d ? r0 + m - 1 : -1;
      if (last >= 0)
      {
        const int slot = last < capacity ? last : last - capacity;
        s.lastRead[0] = ring[2 * slot];
        s.lastRead[1] = ring[2 * slot + 1];
      }
      else
      {
        s.lastRead[0] = in[0][m - 1 - d];
        s.lastRead[1] = in[1][m - 1 - d];
      }
      // The chunk's inputs into the ring (only the last capacity of them stay), in at most two
      // stretches.
      for (int k = std::max(0, m - capacity); k < m;)
      {
        const int slot = (w0 + k) % capacity;
        const int len = std::min(m - k, capacity - slot);
        Interleave(in[0] + k, in[1] + k, ring + 2 * slot, len);
        k += len;
      }
      phase += m;
      if (phase >= length)
        phase %= length;
    }
    // The state of the frame the cycle has reached.
    s.writePos = (w + n) % capacity;
    s.counter = phase % d;
    s.activeTap = s.counter == 0 ? (phase == 0 ? 1 : 0) : (phase < d ? 0 : 1);
    s.wA = cycle.wA[phase];
    s.wB = cycle.wB[phase];
    s.iA = s.activeTap == 1 ? -s.step : s.step;
    s.iB = -s.iA;
    return n;
  }

  // The cycle's output from taps read as the ring's pairs or from one channel's inputs:
  // y = a fA + a fB frame by frame.
  static void CycleFromPairs(const double* pairs, const double* fA, const double* fB, double* y0, double* y1, int n);
  static void CycleFromInputs(const double* a, const double* fA, const double* fB, double* y, int n);
  // Two channels into the ring's pairs.
  static void Interleave(const double* x0, const double* x1, double* pairs, int n);

  static constexpr int kChunk = 64;
  SCycle mCycle;
  SState mS;
};

// Level detection, held fraction and box average of one channel.
class CLookAheadStage
{
public:
  bool AllocateBuffers(int blocks, int base, int factor, double sampleRate);
  void Setup(double ceilingDb, int window);
  void Clear();
  void ProcessSample(double x);
  // n levels: the gains and display gains after each, the same as n calls of ProcessSample.
  void ProcessRun(const double* x, double* gain, double* display, int n);

  std::unique_ptr<double[]> mRing, mHalfA, mHalfB;
  int mCapacity = 0;
  double mInvWindow = 1.0;
  int mCountdown = 0;
  double mFraction = 0.0;
  double mMaximum = 0.0;
  int mWritePos = 0;
  int mHalfPos = 0;
  double mSum = 0.0;
  int mZeroFractions = 1 << 30; // how many of the last fractions pushed into the box were 0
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

private:
  void Rescan(int writePos, double& maximum, int& countdown) const;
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
  // Reset, with the audio delays holding silence too (the settings stay).
  void ClearHeld();
  // Reset, with the audio delays starting their glides over silence again as after Init: for a
  // limiter that comes back from idle, whose delays hold nothing of the audio around it.
  void Restart();
  void ResetTruePeakFilters();
  // Fixed delays of kFixedDelay samples (capacity kFixedCapacity).
  void UpdateBudget();

  void Process(double left, double right);
  // n frames in place: the outputs and display gains of n calls of Process.
  void ProcessRun(double* left, double* right, double* gainL, double* gainR, int n);
  // n frames in place behind the on/off crossfade ramp (its values for the frames) toward target
  // (0 or 1): a frame at 0 toward 0 passes as it is and the limiter idles; others blend the
  // limiter's output by the ramp. gainL and gainR take the display gains after each frame.
  void ProcessRamped(const double* ramp, double target, double* left, double* right, double* gainL,
                     double* gainR, int n);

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
  static constexpr int kRun = 64; // frames per pass through the steps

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
