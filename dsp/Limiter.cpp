#include "dsp/Limiter.h"
#include "dsp/RingStretches.h"
#include "dsp/Units.h"
#include "dsp/RunLanes.h"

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

// The run loops four samples at a time, each lane the scalar expression of its sample.
using k3lanes::Load;
using k3lanes::M;
using k3lanes::Splat;
using k3lanes::Store;
using k3lanes::V;

using k3lanes::Abs;

// ClampTo of four samples.
K3_LANES_INLINE V ClampLanes(V y, V level)
{
  const V zero = Splat(0.0);
  return ((y <= level) & (y >= -level)) ? y : (y > level ? level : (y < -level ? -level : zero));
}

// SafeMeterSample of each sample of both channels in place, and with withLevel the larger
// magnitude of each pair of the safe samples.
K3_LANES_CLONES void SafePairRun(double* l, double* r, double* level, bool withLevel, int n)
{
  const V limit = Splat(1e9), zero = Splat(0.0);
  auto safe = [&](V v) {
    const V c = v > limit ? limit : (v < -limit ? -limit : v);
    return v - v == zero ? c : zero; // (infinities and NaN give NaN)
  };
  int k = 0;
  for (; k + 4 <= n; k += 4)
  {
    const V a = safe(Load(l + k)), b = safe(Load(r + k));
    Store(l + k, a);
    Store(r + k, b);
    if (withLevel)
    {
      const V x = Abs(a), y = Abs(b);
      Store(level + k, x < y ? y : x);
    }
  }
  for (; k < n; ++k)
  {
    l[k] = SafeMeterSample(l[k]);
    r[k] = SafeMeterSample(r[k]);
    if (withLevel)
      level[k] = std::max(std::fabs(l[k]), std::fabs(r[k]));
  }
}

// One channel through the gain and the clamp, and its display gain: an unclamped sample leaves
// the display gain as it is (y / y is 1).
K3_LANES_CLONES void GainAndClampRun(double* x, const double* gain, const double* display, double* shown, double level,
                                      int n)
{
  const V lv = Splat(level), zero = Splat(0.0);
  int k = 0;
  for (; k + 4 <= n; k += 4)
  {
    const V y = Load(x + k) * Load(gain + k), z = ClampLanes(y, lv), d = Load(display + k);
    Store(x + k, z);
    Store(shown + k, ((y == zero) | (y != y) | (z == y)) ? d : d / (y / z));
  }
  for (; k < n; ++k)
  {
    const double y = x[k] * gain[k], z = ClampTo(y, level);
    x[k] = z;
    shown[k] = (y == 0.0 || std::isnan(y) || z == y) ? display[k] : display[k] / (y / z);
  }
}

// ClampTo of both channels in place.
K3_LANES_CLONES void ClampPairRun(double* l, double* r, double level, int n)
{
  const V lv = Splat(level);
  int k = 0;
  for (; k + 4 <= n; k += 4)
  {
    Store(l + k, ClampLanes(Load(l + k), lv));
    Store(r + k, ClampLanes(Load(r + k), lv));
  }
  for (; k < n; ++k)
  {
    l[k] = ClampTo(l[k], level);
    r[k] = ClampTo(r[k], level);
  }
}

// The index of the first of the largest magnitudes of x[0 .. n - 1] (n >= 1), and that magnitude:
// the largest found four lanes at a time, then the first block holding it. Values that are not
// finite take the scan one at a time.
K3_LANES_CLONES int FirstLargestMagnitude(const double* x, int n, double& largest)
{
  auto scalar = [&]() {
    double m = std::fabs(x[0]);
    int at = 0;
    for (int i = 1; i < n; ++i)
      if (std::fabs(x[i]) > m)
      {
        m = std::fabs(x[i]);
        at = i;
      }
    largest = m;
    return at;
  };
  if (n < 8)
    return scalar();
  V m4 = Abs(Load(x));
  int i = 4;
  for (; i + 4 <= n; i += 4)
  {
    const V v = Abs(Load(x + i));
    m4 = v > m4 ? v : m4;
  }
  double m = std::max(std::max(m4[0], m4[1]), std::max(m4[2], m4[3]));
  for (; i < n; ++i)
    m = std::max(m, std::fabs(x[i]));
  if (!(m - m == 0.0))
    return scalar();
  const V target = Splat(m);
  for (i = 0; i + 4 <= n; i += 4)
  {
    const M hit = Abs(Load(x + i)) == target;
    if (hit[0] | hit[1] | hit[2] | hit[3])
      break;
  }
  while (!(std::fabs(x[i]) == m))
    ++i;
  largest = m;
  return i;
}

// Whether every magnitude of x[0 .. n - 1] is below level, or with atMost at most level (false
// for NaN).
K3_LANES_CLONES bool AllBelow(const double* x, int n, double level, bool atMost)
{
  const V lv = Splat(level);
  M below = (M)(lv == lv);
  int k = 0;
  for (; k + 4 <= n; k += 4)
  {
    const V a = Abs(Load(x + k));
    below &= atMost ? (M)(a <= lv) : (M)(a < lv);
  }
  bool all = (below[0] & below[1] & below[2] & below[3]) != 0;
  for (; k < n; ++k)
    all = all && (atMost ? std::fabs(x[k]) <= level : std::fabs(x[k]) < level);
  return all;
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
  std::unique_ptr<double[]> ring, cycleA, cycleB;
  if (!AllocZeroed(ring, capacity * channels) || !AllocZeroed(cycleA, 2 * capacity + kChunk) ||
      !AllocZeroed(cycleB, 2 * capacity + kChunk))
    return false;
  mRing = std::move(ring);
  mCycle.wA = std::move(cycleA);
  mCycle.wB = std::move(cycleB);
  mCycle.length = 2 * capacity;
  mCapacity = capacity;
  mChannels = channels;
  mMaxDelay = capacity;
  mFadeLength = static_cast<int>(0.2 * sampleRate);
  mGlideCoef = mFadeLength > 0 ? std::exp(-kTwoPi / mFadeLength) : 0.0;
  mGlideCoefInv = 1.0 - mGlideCoef;
  StartGlide();
  return true;
}

void CCrossfadeDelay::StartGlide()
{
  mS.writePos = 0;
  mS.lastRead[0] = mS.lastRead[1] = 0.0;
  mS.glide = 0.0;
  mS.glideSettled = false;
  mS.wA = 0.0;
  mS.wB = 1.0;
  mS.iA = mS.iB = 0.0;
  mS.activeTap = 1;
  mS.counter = 0;
  mS.currentDelay = 0;
  ForgetCycle();
}

void CCrossfadeDelay::ForgetCycle()
{
  mCycle.valid = false;
  mCycle.extended = false;
  mCycle.d = mCycle.recorded = 0;
  mCycle.step = 0.0;
  mCycle.start[0] = mCycle.start[1] = 0.0;
}

void CCrossfadeDelay::SilenceRing()
{
  if (mRing)
    std::fill(mRing.get(), mRing.get() + static_cast<size_t>(mCapacity) * mChannels, 0.0);
}

void CCrossfadeDelay::Clear()
{
  SilenceRing();
  SState& s = mS;
  s = SState();
  s.glide = mTarget;
  s.glideSettled = true;
  s.glideDelay = GlideDelay(mTarget);
  s.dA = s.dB = s.currentDelay = s.glideDelay;
  ForgetCycle();
}

void CCrossfadeDelay::Restart()
{
  SilenceRing();
  StartGlide();
}

K3_LANES_CLONES void CCrossfadeDelay::CycleFromPairs(const double* pairs, const double* fA, const double* fB,
                                                     double* y0, double* y1, int n)
{
  int k = 0;
  for (; k + 4 <= n; k += 4)
  {
    const V p0 = Load(pairs + 2 * k), p1 = Load(pairs + 2 * k + 4);
    const V l = K3_LANES_SHUFFLE(p0, p1, 0, 2, 4, 6), r = K3_LANES_SHUFFLE(p0, p1, 1, 3, 5, 7);
    const V a = Load(fA + k), b = Load(fB + k);
    Store(y0 + k, l * a + l * b);
    Store(y1 + k, r * a + r * b);
  }
  for (; k < n; ++k)
  {
    const double l = pairs[2 * k], r = pairs[2 * k + 1];
    y0[k] = l * fA[k] + l * fB[k];
    y1[k] = r * fA[k] + r * fB[k];
  }
}

K3_LANES_CLONES void CCrossfadeDelay::CycleFromInputs(const double* a, const double* fA, const double* fB, double* y,
                                                      int n)
{
  int k = 0;
  for (; k + 4 <= n; k += 4)
  {
    const V v = Load(a + k);
    Store(y + k, v * Load(fA + k) + v * Load(fB + k));
  }
  for (; k < n; ++k)
    y[k] = a[k] * fA[k] + a[k] * fB[k];
}

K3_LANES_CLONES void CCrossfadeDelay::Interleave(const double* x0, const double* x1, double* pairs, int n)
{
  int k = 0;
  for (; k + 4 <= n; k += 4)
  {
    const V a = Load(x0 + k), b = Load(x1 + k);
    Store(pairs + 2 * k, K3_LANES_SHUFFLE(a, b, 0, 4, 1, 5));
    Store(pairs + 2 * k + 4, K3_LANES_SHUFFLE(a, b, 2, 6, 3, 7));
  }
  for (; k < n; ++k)
  {
    pairs[2 * k] = x0[k];
    pairs[2 * k + 1] = x1[k];
  }
}

// The read of Process without a ring (never allocated): the last value read, faded.
double CCrossfadeDelay::Read(int d)
{
  SState& s = mS;
  if (s.counter == 0)
    StartFade(s, d);
  if (++s.counter >= s.currentDelay)
    s.counter = 0;
  const double v = s.lastRead[0];
  const double y = v * s.wA + v * s.wB;
  AdvanceWeights(s);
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
  mZeroFractions = 1 << 30; // every fraction in the box is 0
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
  double gain, display;
  ProcessRun(&x, &gain, &display, 1);
}

// The slot of the ring's largest level and that level, for the rescan of the running maximum:
// the first of the largest magnitudes (a later equal one does not count), its mark the slot
// index + 1 (0 for slot 0).
void CLookAheadStage::Rescan(int writePos, double& maximum, int& countdown) const
{
  const int first = FirstLargestMagnitude(mRing.get(), mWindow, maximum);
  const int mark = first == 0 ? 0 : first + 1;
  countdown = mark - writePos;
  if (countdown < 0)
    countdown += mWindow;
}

void CLookAheadStage::ProcessRun(const double* x, double* gain, double* display, int n)
{
  // The state in locals over the run (the rings' stores cannot change it).
  double maximum = mMaximum, fraction = mFraction, sum = mSum;
  int countdown = mCountdown, writePos = mWritePos, halfPos = mHalfPos, zeros = mZeroFractions;
  double *ring = mRing.get(), *halfA = mHalfA.get(), *halfB = mHalfB.get();
  const int window = mWindow, half = std::max(1, mWindow / 2);
  const double release = mRelease, threshold = mThreshold, invWindow = mInvWindow;
  // Quiet: the fraction is 0 and so is every one in the box (the last 2 half pushed): while the
  // maximum stays at or below the threshold, each step pushes 0 and leaves the sum as it is (after
  // the first, which turns a sum of -0 into 0), so the gain and display gain hold.
  bool quiet = false;
  double quietGain = 1.0, quietDisplay = 1.0;
  auto enterQuiet = [&]() {
    quiet = fraction == 0.0 && zeros >= 2 * half;
    if (quiet)
    {
      sum = sum + 0.0 - 0.0;
      const double average = sum * invWindow;
      quietGain = 1.0 - average;
      quietDisplay = std::min(1.0 - average, 1.0);
    }
  };
  enterQuiet();
  // A quiet run below the held maximum, which stays held over it, or a silent one while the
  // maximum is 0 (each level takes it again): only the ring, the positions and the countdown move.
  int steps = n;
  const bool silent = maximum == 0.0;
  if (quiet && n > 0 && (silent || countdown >= n) && !(maximum > threshold) && AllBelow(x, n, maximum, silent))
  {
    countdown = silent ? window : countdown - n;
    writePos = ForRingStretches(n, writePos, window, [&](int k, int slot, int len) {
      std::copy(x + k, x + k + len, ring + slot);
    });
    halfPos = (halfPos + n % half) % half;
    std::fill(gain, gain + n, quietGain);
    std::fill(display, display + n, quietDisplay);
    steps = 0;
  }
  for (int k = 0; k < steps; ++k)
  {
    const double ax = std::fabs(x[k]);
    // Running maximum over the last N levels; the ring is rescanned only when the slot holding
    // the maximum is about to leave the window.
    if (ax >= maximum)
    {
      maximum = ax;
      countdown = window;
    }
    else if (countdown >= 1)
      --countdown;
    else
    {
      Rescan(writePos, maximum, countdown);
      if (ax > maximum)
      {
        maximum = ax;
        countdown = window;
      }
    }
    ring[writePos] = x[k];
    if (++writePos >= window)
      writePos = 0;

    if (quiet && !(maximum > threshold))
    {
      if (++halfPos >= half)
        halfPos = 0;
      gain[k] = quietGain;
      display[k] = quietDisplay;
      continue;
    }
    quiet = false;

    fraction *= release;
    if (maximum > threshold)
    {
      const double f = (maximum - threshold) / maximum;
      if (f > fraction)
        fraction = f;
    }

    // Box average over the last N fractions: A and B together delay by N.
    sum = sum + fraction - halfB[halfPos];
    halfB[halfPos] = halfA[halfPos];
    halfA[halfPos] = fraction;
    const double average = sum * invWindow;
    if (++halfPos >= half)
      halfPos = 0;
    gain[k] = 1.0 - average;
    display[k] = std::min(1.0 - average, 1.0);
    // (counted up to the box's length: more is the same)
    zeros = fraction == 0.0 ? std::min(zeros + 1, 2 * half) : 0;
    if (zeros == 2 * half && fraction == 0.0)
      enterQuiet();
  }
  mMaximum = maximum;
  mFraction = fraction;
  mSum = sum;
  mCountdown = countdown;
  mWritePos = writePos;
  mHalfPos = halfPos;
  mZeroFractions = zeros;
  if (n > 0)
  {
    mGain = gain[n - 1];
    mDisplayGain = display[n - 1];
  }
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

void CLimiter::ClearHeld()
{
  Reset();
  for (CCrossfadeDelay* d : {&mDelayA, &mFixed, &mDelayB})
    d->Clear();
}

void CLimiter::Restart()
{
  Reset();
  for (CCrossfadeDelay* d : {&mDelayA, &mFixed, &mDelayB})
    d->Restart();
}

void CLimiter::ResetTruePeakFilters()
{
  for (CTruePeakFilter& f : mTruePeak)
    f.Reset();
}

void CLimiter::Process(double left, double right)
{
  double gain[2];
  ProcessRun(&left, &right, &gain[0], &gain[1], 1);
}

void CLimiter::ProcessRun(double* left, double* right, double* gainL, double* gainR, int n)
{
  CLookAheadStage& s0 = mStages[0];
  if (!s0.mRing || !mStages[1].mRing)
  {
    std::fill(left, left + n, 0.0);
    std::fill(right, right + n, 0.0);
    std::fill(gainL, gainL + n, mGainDisplay[0]);
    std::fill(gainR, gainR + n, mGainDisplay[1]);
    mOutput[0] = mOutput[1] = 0.0;
    return;
  }
  // Above 96 kHz the true-peak filters interpolate nothing: their estimate is the magnitude.
  const bool interpolate = mTruePeakMode && mTruePeak[0].GetPhases() > 1;
  const double clampLevel = mClampLevel;
  for (int start = 0; start < n; start += kRun)
  {
    const int m = std::min(kRun, n - start);
    double *l = left + start, *r = right + start, *gl = gainL + start, *gr = gainR + start;
    double level[kRun], gain[kRun], display[kRun];
    SafePairRun(l, r, level, !interpolate, m);
    if (interpolate)
      for (int k = 0; k < m; ++k)
        level[k] = std::max(mTruePeak[0].Process(l[k]), mTruePeak[1].Process(r[k]));
    s0.ProcessRun(level, gain, display, m);

    mDelayA.ProcessPairRun(l, r, m);
    mFixed.ProcessPairRun(l, r, m);
    GainAndClampRun(l, gain, display, gl, clampLevel, m);
    GainAndClampRun(r, gain, display, gr, clampLevel, m);
    // The audio after the clamp is held back one more sample; the clamp is applied again on the
    // way out so that a ceiling lowered in between holds from the next sample on.
    mDelayB.ProcessPairRun(l, r, m);
    ClampPairRun(l, r, clampLevel, m);
  }
  if (n > 0)
  {
    mOutput[0] = left[n - 1];
    mOutput[1] = right[n - 1];
    mGainDisplay[0] = gainL[n - 1];
    mGainDisplay[1] = gainR[n - 1];
  }
}

void CLimiter::ProcessRamped(const double* ramp, double target, double* left, double* right, double* gainL,
                             double* gainR, int n)
{
  for (int start = 0; start < n;)
  {
    // A ramp resting at 0 toward 0 leaves the samples as they are and the limiter idle.
    int end = start;
    if (target == 0.0 && ramp[start] == 0.0)
    {
      while (end < n && ramp[end] == 0.0)
        ++end;
      std::fill(gainL + start, gainL + end, mGainDisplay[0]);
      std::fill(gainR + start, gainR + end, mGainDisplay[1]);
      start = end;
      continue;
    }
    // Fully on: the limiter's output as it is.
    if (target == 1.0 && ramp[start] == 1.0)
    {
      while (end < n && ramp[end] == 1.0)
        ++end;
      ProcessRun(left + start, right + start, gainL + start, gainR + start, end - start);
      start = end;
      continue;
    }
    while (end < n && end - start < kRun && !(target == 0.0 && ramp[end] == 0.0))
      ++end;
    const int m = end - start;
    double l[kRun], r[kRun];
    std::copy(left + start, left + end, l);
    std::copy(right + start, right + end, r);
    ProcessRun(l, r, gainL + start, gainR + start, m);
    for (int k = 0; k < m; ++k)
    {
      const double v = ramp[start + k];
      double &L = left[start + k], &R = right[start + k];
      if (v == 1.0 && target == 1.0)
      {
        L = l[k];
        R = r[k];
      }
      else
      {
        L = v * l[k] + (1.0 - v) * L;
        R = v * r[k] + (1.0 - v) * R;
      }
    }
    start = end;
  }
}
