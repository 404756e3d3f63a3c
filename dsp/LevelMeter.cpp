#include "dsp/LevelMeter.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

// The fused loop's AVX-512 build, chosen at run time, where K3_LANES_CLONES makes builds (GCC only;
// the file is built without contraction into fused multiply-adds, so its bits are the others').
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
  !defined(__SANITIZE_ADDRESS__)
#define K3_LEVEL_WIDE 1
#else
#define K3_LEVEL_WIDE 0
#endif

namespace
{
constexpr double kMomentaryHopFraction = 0.25;
constexpr double kShortTermHopFraction = 0.033333333333333326;

template <class T> bool Reallocate(std::unique_ptr<T[]>& p, int n)
{
  std::unique_ptr<T[]> q(new (std::nothrow) T[static_cast<size_t>(n)]);
  if (!q)
    return false;
  p = std::move(q);
  return true;
}

// Power of a loudness: inverse of PowerToLufs above the floor.
double LufsToPower(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }

// A meter window's clock and sums, held in registers over a run.
struct SWindowClock
{
  CMeterWindow* w = nullptr;
  double d = 1.0, sum = 0.0, max = 0.0;
  int n = 1, pos = 0, hop = 0, hopLength = 1, full = 0, done = 0;

  SWindowClock() = default;
  explicit SWindowClock(CMeterWindow& window)
    : w(&window), d(window.mN), sum(window.mSum), max(window.mMaxPower), n(window.mN), pos(window.mPos),
      hop(window.mHopCounter), hopLength(window.mHop), full(window.mFull), done(window.mHopDone)
  {
  }

  // One power in, old leaving. Before the window is full its slots still hold the zeros of the
  // last clear, so subtracting old changes nothing there. The maximum follows the mean until the
  // window is full, then takes the mean at each hop.
  void Step(double v, double old)
  {
    const double prev = sum;
    const double s = prev + v - old;
    sum = s < 0.0 ? 0.0 : s;
    if (++pos >= n)
    {
      pos = 0;
      if (!full)
        max = prev / d;
      full = 1;
    }
    done = ++hop >= hopLength;
    if (done)
    {
      hop = 0;
      if (full && prev / d > max)
        max = prev / d;
    }
  }
  // Steps that can follow before one wraps the position or ends a hop.
  int PlainSteps() const { return std::min(n - 1 - pos, hopLength - 1 - hop); }
  // Step for a power after which neither happens.
  void PlainStep(double v, double old)
  {
    const double s = sum + v - old;
    sum = s < 0.0 ? 0.0 : s;
  }
  double Mean() const { return sum / d; }
  // The clock over steps plain steps (see PlainSteps) moved.
  void Skip(int steps)
  {
    pos += steps;
    hop += steps;
    done = 0;
  }

  void Store() const
  {
    w->mSum = sum;
    const double mean = sum / d;
    w->mMeanPower = mean;
    w->mMaxPower = full ? max : mean;
    w->mPos = pos;
    w->mHopCounter = hop;
    w->mFull = full;
    w->mHopDone = done;
  }
};

// Both windows of a meter over a run: the short-term ring holds the powers of both.
struct SMeterWindows
{
  CLevelMeter* meter = nullptr;
  double* ring = nullptr;
  SWindowClock momentary, shortTerm;

  SMeterWindows() = default;
  explicit SMeterWindows(CLevelMeter& m)
    : meter(&m), ring(m.mShortTerm.mRing.get()), momentary(m.mMomentary), shortTerm(m.mShortTerm)
  {
  }

  // Where the power leaving the momentary window sits in the ring.
  int MomentaryOld() const
  {
    const int i = shortTerm.pos - momentary.n;
    return i < 0 ? i + shortTerm.n : i;
  }
  // One power into both windows, with the integrated loudness and range at their hops.
  void Push(double v)
  {
    const double oldM = ring[MomentaryOld()];
    const double oldS = ring[shortTerm.pos];
    ring[shortTerm.pos] = v;
    momentary.Step(v, oldM);
    shortTerm.Step(v, oldS);
    if (momentary.done)
      meter->UpdateIntegratedLoudness(momentary.Mean());
    if (shortTerm.done && shortTerm.full)
      meter->UpdateLoudnessRange(shortTerm.Mean());
  }
  // Pushes that can follow with no wrap, hop end or wrap of the momentary read position.
  int PlainPushes() const
  {
    return std::min({momentary.PlainSteps(), shortTerm.PlainSteps(), shortTerm.n - 1 - MomentaryOld()});
  }
  void Store() const
  {
    momentary.Store();
    shortTerm.Store();
  }
};
} // namespace

// --- CMeterWindow -----------------------------------------------------------------------------

bool CMeterWindow::Allocate(int n, int hop, bool ring)
{
  n = std::max(1, n);
  if (!ring)
  {
    mRing.reset();
    mN = n;
  }
  else if (!mRing || mN != n)
  {
    if (!Reallocate(mRing, n))
      return false;
    mN = n;
  }
  mHop = std::max(1, hop);
  Clear();
  return true;
}

void CMeterWindow::Release()
{
  mRing.reset();
  mN = 0;
  Clear();
}

void CMeterWindow::Clear()
{
  if (mRing)
    std::fill(mRing.get(), mRing.get() + mN, 0.0);
  mPos = 0;
  mSum = 0.0;
  mMeanPower = 0.0;
  mMaxPower = 0.0;
  mFull = 0;
  mHopDone = 0;
  mHopCounter = 0;
}

// --- CSilentCycle ----------------------------------------------------------------------------

bool CSilentCycle::Find(double sampleRate)
{
  // Brent's cycle search: the tortoise waits at each power of two for the hare to come round.
  constexpr int kMaxSteps = 1 << 19, kMaxLength = 1024;
  mLength = 0;
  CKWeightingStage shelf, highPass;
  shelf.Design(sampleRate, CKWeightingStage::kShelf);
  highPass.Design(sampleRate, CKWeightingStage::kHighPass);
  auto step = [](CKWeightingStage& s, CKWeightingStage& h) { return h.Process(s.Process(0.0)); };
  CKWeightingStage ts = shelf, th = highPass, hs = shelf, hh = highPass;
  step(hs, hh);
  int power = 1, length = 1;
  for (int steps = 0; !(ts.SameState(hs) && th.SameState(hh)); ++steps)
  {
    if (steps >= kMaxSteps)
      return false;
    if (power == length)
    {
      ts = hs;
      th = hh;
      power *= 2;
      length = 0;
    }
    step(hs, hh);
    ++length;
  }
  // The tortoise is on the cycle: its steps from there.
  mSquaresMade[0] = mSquaresMade[1] = false;
  if (length > kMaxLength || !Reallocate(mSteps, kFields * length) || !Reallocate(mSquares, 2 * (length + kReach)))
    return false;
  for (int k = 0; k < length; ++k)
  {
    double* f = &mSteps[kFields * k];
    const double v[8] = {ts.mX1, ts.mX2, ts.mY1, ts.mY2, th.mX1, th.mX2, th.mY1, th.mY2};
    std::copy(v, v + 8, f);
    f[8] = step(ts, th);
  }
  mLength = length;
  return true;
}

bool CSilentCycle::Holds(int k, const CKWeightingStage& shelf, const CKWeightingStage& highPass) const
{
  if (k < 0 || k >= mLength)
    return false;
  const double* f = &mSteps[kFields * k];
  return highPass.mY1 == f[6] && highPass.mY2 == f[7] && highPass.mX1 == f[4] && highPass.mX2 == f[5] &&
         shelf.mX1 == f[0] && shelf.mX2 == f[1] && shelf.mY1 == f[2] && shelf.mY2 == f[3] &&
         shelf.mX == shelf.mX1 && shelf.mY == shelf.mY1 && highPass.mX == highPass.mX1 && highPass.mY == highPass.mY1;
}

void CSilentCycle::Load(int k, CKWeightingStage& shelf, CKWeightingStage& highPass) const
{
  const double* f = &mSteps[kFields * k];
  shelf.mX1 = shelf.mX = f[0];
  shelf.mX2 = f[1];
  shelf.mY1 = shelf.mY = shelf.mOut = f[2];
  shelf.mY2 = f[3];
  highPass.mX1 = highPass.mX = f[4];
  highPass.mX2 = f[5];
  highPass.mY1 = highPass.mY = highPass.mOut = f[6];
  highPass.mY2 = f[7];
}

const double* CSilentCycle::MakeSquares(int slot, double w)
{
  double* sq = &mSquares[static_cast<size_t>(slot) * (mLength + kReach)];
  for (int k = 0; k < mLength + kReach; ++k)
  {
    const double z = Output(k % mLength);
    sq[k] = w * z * z;
  }
  mSquareWeight[slot] = w;
  mSquaresMade[slot] = true;
  return sq;
}

// --- CLoudnessHistogram -----------------------------------------------------------------------

bool CLoudnessHistogram::Setup(int capacity, int bins, double absGate, double relGate,
                               double lowPct, double highPct)
{
  capacity = std::max(1, capacity);
  bins = std::max(1, bins);
  if (!mStore || mCapacity != capacity)
  {
    if (!Reallocate(mStore, capacity))
      return false;
    mCapacity = capacity;
  }
  if (!mBins || mBinCount != bins)
  {
    if (!Reallocate(mBins, bins))
      return false;
    mBinCount = bins;
  }
  mAbsGate = absGate;
  mRelGate = relGate;
  mLowPct = lowPct;
  mHighPct = highPct;
  Clear();
  return true;
}

void CLoudnessHistogram::Release()
{
  mStore.reset();
  mBins.reset();
  mCapacity = mBinCount = 0;
  Clear();
}

void CLoudnessHistogram::Clear()
{
  // The store's slots are read only once written since the clear (when the store has wrapped),
  // so they are left as they are: untouched memory stays unmapped.
  if (mBins)
    std::fill(mBins.get(), mBins.get() + mBinCount, 0);
  mCount = 0;
  mWrapped = 0;
  mHasValues = 0;
  mEnergy = 0.0;
  mRange = -144.0;
  mMeanLoudness = -144.0;
}

void CLoudnessHistogram::Add(double power)
{
  if (!mStore || !mBins)
    return;
  const double l = CLevelMeter::PowerToLufs(power);
  if (l >= mAbsGate)
  {
    if (mWrapped)
    {
      const int old = mStore[mCount];
      --mBins[old];
      mEnergy -= LufsToPower(old / 10.0 + mAbsGate);
    }
    const int top = mBinCount - 1;
    const int bin = std::clamp(static_cast<int>((std::min(l, mAbsGate + top / 10.0) - mAbsGate) * 10.0), 0, top);
    mEnergy += LufsToPower(bin / 10.0 + mAbsGate);
    if (mEnergy < 0.0)
      mEnergy = 0.0;
    mStore[mCount] = bin;
    ++mBins[bin];
    ++mCount;
    mHasValues = 1;
    const int n = mWrapped ? mCapacity : mCount;
    mMeanLoudness = CLevelMeter::PowerToLufs(mEnergy / n);
    mRange = ComputeRange();
  }
  if (mCount >= mCapacity)
  {
    mWrapped = 1;
    mCount = 0;
  }
}

double CLoudnessHistogram::ComputeRange() const
{
  // The sorted list of gated values is the bins in ascending order, each repeated by its count;
  // the percentiles are found by walking the cumulative counts. A bin's loudness grows with its
  // index, so the first bin at or above the gate is found by halving, and whole stretches of bins
  // that hold neither percentile are stepped over by their sums.
  const double threshold = mMeanLoudness + mRelGate;
  auto gated = [this, threshold](int b) { return b / 10.0 + mAbsGate >= threshold; };
  int lo = 0, hi = mBinCount; // the first gated bin lies in [lo, hi]
  while (lo < hi)
  {
    const int mid = lo + (hi - lo) / 2;
    if (gated(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  const int first = lo;
  const int32_t* bins = mBins.get();
  long long n = 0;
  for (int b = first; b < mBinCount; ++b)
    n += bins[b];
  if (n <= 0)
    return mRange;
  const long long lowIndex = static_cast<long long>(std::floor(static_cast<double>(n - 1) * mLowPct / 100.0 + 0.5));
  const long long highIndex = static_cast<long long>(std::floor(static_cast<double>(n - 1) * mHighPct / 100.0 + 0.5));
  double low = 0.0, high = 0.0;
  bool haveLow = false;
  long long seen = 0;
  constexpr int kStretch = 16;
  for (int b = first; b < mBinCount;)
  {
    if (b + kStretch <= mBinCount)
    {
      long long sum = 0;
      for (int k = 0; k < kStretch; ++k)
        sum += bins[b + k];
      if ((haveLow || seen + sum <= lowIndex) && seen + sum <= highIndex)
      {
        seen += sum;
        b += kStretch;
        continue;
      }
    }
    seen += bins[b];
    if (!haveLow && seen > lowIndex)
    {
      low = b / 10.0 + mAbsGate;
      haveLow = true;
    }
    if (seen > highIndex)
    {
      high = b / 10.0 + mAbsGate;
      break;
    }
    ++b;
  }
  return std::floor(std::max(0.0, high - low) * 10.0 + 0.5) / 10.0;
}

double CLoudnessHistogram::BinEnergy() const
{
  double e = 0.0;
  for (int b = 0; b < mBinCount; ++b)
    e += mBins[b] * LufsToPower(b / 10.0 + mAbsGate);
  return e;
}

// --- CLevelMeter ------------------------------------------------------------------------------

double CLevelMeter::PowerToLufs(double power)
{
  return power <= 4.667e-15 ? -144.0 : 10.0 * std::log10(power) - 0.691;
}

int CLevelMeter::MeasuredChannels(int mode)
{
  switch (mode)
  {
  case 0: return 1;
  case 1: return 2;
  case 2: return 4;
  case 3: return 5;
  default: return mode < 0 ? 1 : 6;
  }
}

double CLevelMeter::ChannelWeight(int mode, int channel)
{
  if (channel < 2)
    return 1.0;
  static const double kWeights[5][4] = {
    {1.0, 1.0, 1.0, 1.0}, {1.0, 1.0, 1.0, 1.0}, {1.41, 1.41, 1.0, 1.0},
    {1.41, 1.41, 0.0, 1.0}, {1.0, 0.0, 1.41, 1.41}};
  if (mode < 0)
    mode = 0;
  if (mode > 4 || channel > 5)
    return 1.0;
  return kWeights[mode][channel - 2];
}

bool CLevelMeter::Setup(double sampleRate)
{
  // Rates from 1 kHz to 256 x 192 kHz; anything else is refused and changes nothing.
  if (!std::isfinite(sampleRate) || sampleRate < 1000.0 || sampleRate > 49152000.0)
    return false;
  for (int k = 0; k < kChannels; ++k)
  {
    mShelf[k].Design(sampleRate, CKWeightingStage::kShelf);
    mHighPass[k].Design(sampleRate, CKWeightingStage::kHighPass);
    mTruePeak[k].Setup(sampleRate);
  }
  const int nM = static_cast<int>(0.4 * sampleRate);
  const int nS = static_cast<int>(3.0 * sampleRate);
  // Both maxima are taken every 100 ms: a quarter of the momentary window, a thirtieth of the
  // short-term one. The thirtieth is the double just below 1/30, so where 3 s x rate divides by 30
  // the short-term hop comes out one sample short; the readings are kept that way on purpose.
  if (mParts & kWindows)
  {
    // The momentary window reads its powers from the short-term ring (nM < nS at every rate).
    if (!mShortTerm.Allocate(nS, static_cast<int>(nS * kShortTermHopFraction), true))
      return false;
    mMomentary.Allocate(nM, static_cast<int>(nM * kMomentaryHopFraction), false);
    mSilentCycle.Find(sampleRate);
  }
  else
  {
    mMomentary.Release();
    mShortTerm.Release();
  }
  mCapacity = kBlockCapacity;
  mAbsGate = -70.0;
  mRelGate = -10.0;
  if (mParts & kHistory)
  {
    if (!mBlocks && !Reallocate(mBlocks, kBlockCapacity))
      return false;
    if (!mHistogram.Setup(CLoudnessHistogram::kCapacity, CLoudnessHistogram::kBins, -70.0, -20.0, 10.0, 95.0))
      return false;
  }
  else
  {
    mBlocks.reset();
    mHistogram.Release();
  }
  ClearPeaks();
  Clear();
  return true;
}

void CLevelMeter::Clear()
{
  for (int k = 0; k < kChannels; ++k)
  {
    mShelf[k].Clear();
    mHighPass[k].Clear();
    mWeighted[k] = 0.0;
  }
  mSilentPhase = -1;
  mMomentary.Clear();
  mShortTerm.Clear();
  // As the histogram's store: a block is read only once written since the clear.
  mSum = 0.0;
  mWriteIndex = 0;
  mWrapped = 0;
  mUngated = -141.0;
  mIntegrated = -141.0;
  ForgetGatedSum();
  mHistogram.Clear();
}

void CLevelMeter::ClearHeld()
{
  for (int k = 0; k < kChannels; ++k)
  {
    mShelf[k].Clear();
    mHighPass[k].Clear();
    mWeighted[k] = 0.0;
    mTruePeak[k].Reset();
    mPeakValue[k] = 0.0;
  }
  mSilentPhase = -1;
  mRunPeak[0] = mRunPeak[1] = NAN;
  mMomentary.Clear();
  mShortTerm.Clear();
}

void CLevelMeter::ClearPeaks()
{
  for (int k = 0; k < kChannels; ++k)
  {
    mTruePeak[k].Reset();
    mPeakValue[k] = 0.0;
    mPeakMax[k] = 0.0;
  }
}

double CLevelMeter::ProcessLoudnessChannel(int k, double x)
{
  mWeighted[k] = mHighPass[k].Process(mShelf[k].Process(x));
  return mWeighted[k];
}

void CLevelMeter::ProcessLoudness(int mode, double c0, double c1, double c2, double c3, double c4,
                                  double c5)
{
  mMode = mode;
  if (!HasWindows())
    return;
  mSilentPhase = -1;
  const double in[kChannels] = {c0, c1, c2, c3, c4, c5};
  const int n = MeasuredChannels(mode);
  double p = 0.0;
  for (int k = 0; k < n; ++k)
  {
    const double y = ProcessLoudnessChannel(k, SafeMeterSample(in[k]));
    p += ChannelWeight(mode, k) * y * y;
  }
  PushPower(p);
}

void CLevelMeter::PushPower(double p)
{
  SMeterWindows w(*this);
  w.Push(p);
  w.Store();
}

namespace
{
using namespace k3lanes;

constexpr int kMaxRun = 256;
static_assert(kMaxRun <= CSilentCycle::kReach, "a run reads the silent cycle's tables contiguously");

// SafeMeterSample of four samples.
K3_LANES_INLINE V SafeMeterSamples(V x)
{
  const V largest = Splat(1.7976931348623157e308), limit = Splat(1e9);
  const V a = Abs(x);
  const V held = Select((M)(x > limit), limit, Select((M)(x < -limit), -limit, x));
  return Select((M)(a <= largest), held, Splat(0.0));
}

// The peaks of samples i .. n - 1 of x (|SafeMeterSample(x)|) into out; returns the largest of
// them and m.
K3_LANES_INLINE double PeaksAfter(double m, const double* x, int i, int n, double* out)
{
  for (int k = i; k < n; ++k)
  {
    const double v = std::fabs(SafeMeterSample(x[k]));
    m = v > m ? v : m;
    out[k] = v;
  }
  return m;
}

// Channel k's peak state (k 0 or 1) after a run of sample peaks whose largest was top and last last.
K3_LANES_INLINE void TakeRunPeak(CLevelMeter& o, int k, double top, double last)
{
  const double peakMax = o.mPeakMax[k];
  o.mPeakMax[k] = top > peakMax ? top : peakMax;
  o.mRunPeak[k] = top;
  o.mPeakValue[k] = last;
}

// The largest of four lanes' largest sample peaks t and of the peaks of samples i .. n - 1 of x,
// which out receives.
K3_LANES_INLINE double PeaksFrom(V t, const double* x, int i, int n, double* out)
{
  double m = -INFINITY;
  for (int l = 0; l < 4; ++l)
    m = t[l] > m ? t[l] : m;
  return PeaksAfter(m, x, i, n, out);
}

// One K-weighting stage in four lanes.
struct SStage
{
  V b0, b1, b2, a1, a2, x1, x2, y1, y2;
};
K3_LANES_INLINE V Tick(SStage& q, V v)
{
  const V tiny = Splat(1e-25);
  const V x = v + tiny;
  const V y = ((((q.b0 * x + q.b1 * q.x1) + q.b2 * q.x2) - q.a1 * q.y1) - q.a2 * q.y2) + tiny;
  q.x2 = q.x1;
  q.x1 = x;
  q.y2 = q.y1;
  q.y1 = y;
  return y;
}

// Tick's output for input x (with 1e-25 added) from the given state.
K3_LANES_INLINE V StageStep(const SStage& c, V x, V x1, V x2, V y1, V y2)
{
  return ((((c.b0 * x + c.b1 * x1) + c.b2 * x2) - c.a1 * y1) - c.a2 * y2) + Splat(1e-25);
}

// A stage's fields are doubles in declaration order; runs of them move four or two at a time.
constexpr int kFieldY2 = 4, kFieldA1 = 16, kFieldB2 = 20;
static_assert(offsetof(CKWeightingStage, mA1) == kFieldA1 * sizeof(double) &&
                offsetof(CKWeightingStage, mA2) == (kFieldA1 + 1) * sizeof(double) &&
                offsetof(CKWeightingStage, mB0) == (kFieldA1 + 2) * sizeof(double) &&
                offsetof(CKWeightingStage, mB1) == (kFieldA1 + 3) * sizeof(double) &&
                offsetof(CKWeightingStage, mB2) == kFieldB2 * sizeof(double),
              "the coefficients lie in order");
K3_LANES_INLINE const double* Fields(const CKWeightingStage& q) { return reinterpret_cast<const double*>(&q); }
K3_LANES_INLINE double* Fields(CKWeightingStage& q) { return reinterpret_cast<double*>(&q); }

// Four stages in the lanes of SStage: the coefficients and state of q[l] in lane l.
K3_LANES_INLINE SStage StageLanes(const CKWeightingStage* const* q)
{
  V c[4], x[4];
  for (int l = 0; l < 4; ++l)
  {
    c[l] = Load(Fields(*q[l]) + kFieldA1); // a1 a2 b0 b1
    x[l] = Load(Fields(*q[l]));            // x1 x2 x y1
  }
  Transpose(c[0], c[1], c[2], c[3]);
  Transpose(x[0], x[1], x[2], x[3]);
  const V b2 = {q[0]->mB2, q[1]->mB2, q[2]->mB2, q[3]->mB2};
  const V y2 = {q[0]->mY2, q[1]->mY2, q[2]->mY2, q[3]->mY2};
  return {c[2], c[3], b2, c[0], c[1], x[0], x[1], x[3], y2};
}

// Sets a stage's state to x1 x2 y1 y2 as Process leaves it (mX and mY as mX1 and mY1, mOut as
// mY1), from xx = {x1, x2, x1, y1} and yy = {y2, y1}.
K3_LANES_INLINE void SetStageState(CKWeightingStage& d, V xx, const double* yy)
{
  Store(Fields(d), xx);
  std::memcpy(Fields(d) + kFieldY2, yy, 2 * sizeof(double));
  d.mOut = xx[3];
}

// CSilentCycle::Load of the step with fields f (see CSilentCycle::State) into count pairs of stages.
K3_LANES_INLINE void LoadSilentStates(const double* f, CKWeightingStage* const* shelves,
                                      CKWeightingStage* const* highPasses, int count)
{
  const V s = Load(f), h = Load(f + 4); // x1 x2 y1 y2
  const V sx = K3_LANES_SHUFFLE(s, s, 0, 1, 0, 2), hx = K3_LANES_SHUFFLE(h, h, 0, 1, 0, 2);
  const double sy[2] = {f[3], f[2]}, hy[2] = {f[7], f[6]};
  for (int j = 0; j < count; ++j)
  {
    SetStageState(*shelves[j], sx, sy);
    SetStageState(*highPasses[j], hx, hy);
  }
}

// The state of lane l of q into stage d[l].
K3_LANES_INLINE void StoreStageLanes(CKWeightingStage* const* d, const SStage& q)
{
  V r[4] = {q.x1, q.x2, q.x1, q.y1};
  Transpose(r[0], r[1], r[2], r[3]);
  const V lo = K3_LANES_SHUFFLE(q.y2, q.y1, 0, 4, 2, 6), hi = K3_LANES_SHUFFLE(q.y2, q.y1, 1, 5, 3, 7);
  double yy[4][2];
  std::memcpy(yy[0], &lo, 2 * sizeof(double));
  std::memcpy(yy[1], &hi, 2 * sizeof(double));
  std::memcpy(yy[2], reinterpret_cast<const double*>(&lo) + 2, 2 * sizeof(double));
  std::memcpy(yy[3], reinterpret_cast<const double*>(&hi) + 2, 2 * sizeof(double));
  for (int l = 0; l < 4; ++l)
    SetStageState(*d[l], r[l], yy[l]);
}

// K-weighting of C channels of K meters over a run (channels 0 and 1 from the run's c0 and c1,
// the others silent), each meter's channels side by side in lanes of four and the meters' chains
// interleaved; p[j] receives meter j's weighted power per sample summed over its channels in
// channel order, and the run's weighted0/1 (when given) its channel 0's and 1's weighted samples.
// Every lane does what CKWeightingStage::Process does, in the same order.
template <int C, int K>
K3_LANES_INLINE void WeightChannels(CLevelMeter* const* meters,
                                                          const CLevelMeter::SLoudnessRun* runs, int start, int n,
                                                          double (*p)[kMaxRun])
{
  constexpr int G = C > 4 ? 2 : 1;
  SStage st[K][2][G];
  V w[K][G];
  for (int j = 0; j < K; ++j)
    for (int g = 0; g < G; ++g)
    {
      double f[9][4];
      for (int s = 0; s < 2; ++s)
      {
        for (int l = 0; l < 4; ++l)
        {
          // Lanes past the last channel run on channel 0's coefficients and are never written back.
          const int k = 4 * g + l < C ? 4 * g + l : 0;
          const CKWeightingStage& q = s == 0 ? meters[j]->mShelf[k] : meters[j]->mHighPass[k];
          const double v[9] = {q.mB0, q.mB1, q.mB2, q.mA1, q.mA2, q.mX1, q.mX2, q.mY1, q.mY2};
          for (int i = 0; i < 9; ++i)
            f[i][l] = v[i];
        }
        st[j][s][g] = {Load(f[0]), Load(f[1]), Load(f[2]), Load(f[3]), Load(f[4]),
                       Load(f[5]), Load(f[6]), Load(f[7]), Load(f[8])};
      }
      double wl[4];
      for (int l = 0; l < 4; ++l)
        wl[l] = 4 * g + l < C ? CLevelMeter::ChannelWeight(meters[j]->mMode, 4 * g + l) : 0.0;
      w[j][g] = Load(wl);
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < K; ++j)
    {
      const CLevelMeter::SLoudnessRun& r = runs[j];
      V q[G];
      for (int g = 0; g < G; ++g)
      {
        const V x = g == 0 ? V{SafeMeterSample(r.c0[start + i]), C > 1 ? SafeMeterSample(r.c1[start + i]) : 0.0,
                               0.0, 0.0}
                           : Splat(0.0);
        const V y = Tick(st[j][1][g], Tick(st[j][0][g], x));
        q[g] = (w[j][g] * y) * y;
        if (g == 0)
        {
          if (r.weighted0)
            r.weighted0[start + i] = y[0];
          if (r.weighted1)
            r.weighted1[start + i] = C > 1 ? y[1] : 0.0;
        }
      }
      double sum = 0.0;
      for (int k = 0; k < C; ++k)
        sum += q[k / 4][k % 4];
      p[j][i] = sum;
    }
  for (int j = 0; j < K; ++j)
    for (int g = 0; g < G; ++g)
      for (int l = 0; l < 4 && 4 * g + l < C; ++l)
      {
        const int k = 4 * g + l;
        for (int s = 0; s < 2; ++s)
        {
          CKWeightingStage& d = s == 0 ? meters[j]->mShelf[k] : meters[j]->mHighPass[k];
          const SStage& q = st[j][s][g];
          d.mX1 = d.mX = q.x1[l];
          d.mX2 = q.x2[l];
          d.mY1 = d.mY = d.mOut = q.y1[l];
          d.mY2 = q.y2[l];
        }
      }
}

// The silent channels' shares of a pair's powers (see WeightPair) while the meters do not take
// them from the cycle's table: zz[k] receives w z z for meter k / 2's channel 2 + k % 2 over the
// run, from phase (the step of the cycle the silent filters are at, -1: not known); returns the
// step they end at. Outside the cycle the filters run, entering it when they reach its start; a
// run that ends outside it leaves every silent stage of both meters in the filters' state.
int SilentShares(CLevelMeter* const* meters, const double (*ws)[2], int n, int phase, double (*zz)[kMaxRun])
{
  CSilentCycle& cycle = meters[0]->mSilentCycle;
  CKWeightingStage silentShelf = meters[0]->mShelf[2], silentHighPass = meters[0]->mHighPass[2];
  for (int i = 0; i < n; ++i)
  {
    double z;
    if (phase >= 0)
    {
      z = cycle.Output(phase);
      if (++phase == cycle.Length())
        phase = 0;
    }
    else
    {
      z = silentHighPass.Process(silentShelf.Process(0.0));
      if (cycle.Length() > 0 && cycle.Holds(0, silentShelf, silentHighPass))
        phase = 0;
    }
    for (int k = 0; k < 4; ++k)
      zz[k][i] = ws[k / 2][k % 2] * z * z;
  }
  if (phase < 0)
    for (int j = 0; j < 2; ++j)
      for (int k = 2; k < 4; ++k)
      {
        meters[j]->mShelf[k].CopyState(silentShelf);
        meters[j]->mHighPass[k].CopyState(silentHighPass);
      }
  return phase;
}

// The inputs of a pair's four channels (in[l] for lane l), four samples at a time, into xs, one
// vector per sample; returns how many samples it did (n rounded down to four). kPlain: taken as
// they are, -1 when one is not within +-1e9 (finite), which SafeMeterSample leaves as it is;
// else made safe. kPeaks: peak[l] also receives lane l's sample peaks |x| (of the safe x) and
// top[l] the largest of them in each of its four places.
template <bool kPlain, bool kPeaks>
K3_LANES_INLINE int PairInputs(const double* const* in, int n, double (*xs)[4], double* const* peak, V* top)
{
  const V limit = Splat(1e9);
  M safe = ~M{};
  V t[4];
  for (int l = 0; l < 4; ++l)
    t[l] = Splat(-INFINITY);
  int i = 0;
  for (; i + 4 <= n; i += 4)
  {
    V c[4];
    for (int l = 0; l < 4; ++l)
    {
      c[l] = Load(in[l] + i);
      if constexpr (kPlain)
        safe &= (M)(Abs(c[l]) <= limit);
      else
        c[l] = SafeMeterSamples(c[l]);
      if constexpr (kPeaks)
      {
        const V v = Abs(c[l]);
        t[l] = Select((M)(v > t[l]), v, t[l]);
        Store(peak[l] + i, v);
      }
    }
    Transpose(c[0], c[1], c[2], c[3]);
    for (int k = 0; k < 4; ++k)
      Store(xs[i + k], c[k]);
  }
  for (int l = 0; l < 4 && kPeaks; ++l)
    top[l] = t[l];
  return (safe[0] & safe[1] & safe[2] & safe[3]) != 0 ? i : -1;
}

// PairInputs making the samples safe, for runs with samples that are not (out of the runs' line).
K3_LANES_CLONES __attribute__((noinline)) int SafePairInputs(const double* const* in, int n, double (*xs)[4],
                                                             double* const* peak, V* top, bool peaks)
{
  return peaks ? PairInputs<false, true>(in, n, xs, peak, top) : PairInputs<false, false>(in, n, xs, peak, top);
}

// The sample peaks of a pair's channels 0 and 1 measured with PairInputs into the meters' peak
// state, as CLevelMeter::ProcessPeaksBlocks without true peaks leaves it: x and peak as there,
// top its lanes' largest (of the samples up to i), the samples from i on taken here; C is the
// meters' count of measured channels. The lanes' largest are taken together, one vector for the
// four channels: the peaks are never NaN or -0, so the order of the comparisons does not change
// them.
template <int C>
K3_LANES_INLINE void PairPeaks(CLevelMeter* const* meters, const double* const* x, double* const* peak, const V* top,
                               int i, int n)
{
  V t[4] = {top[0], top[1], top[2], top[3]};
  Transpose(t[0], t[1], t[2], t[3]);
  V largest = Splat(-INFINITY);
  for (int l = 0; l < 4; ++l)
    largest = Select((M)(t[l] > largest), t[l], largest);
  for (int l = 0; l < 4 && i < n; ++l)
    largest[l] = PeaksAfter(largest[l], x[l], i, n, peak[l]);
  for (int l = 0; l < 4; ++l)
    TakeRunPeak(*meters[l / 2], l % 2, largest[l], peak[l][n - 1]);
  for (int j = 0; j < 2; ++j)
  {
    CLevelMeter& o = *meters[j];
    for (int k = 2; k < C; ++k)
    {
      if (0.0 > o.mPeakMax[k])
        o.mPeakMax[k] = 0.0;
      o.mPeakValue[k] = 0.0;
    }
  }
}

// Step at + steps of a cycle of the given length (at within it).
K3_LANES_INLINE int Advance(int at, int steps, int length)
{
  at += steps;
  while (at >= length)
    at -= length;
  return at;
}

// What PairPowers reads and writes: the filtered samples ys (one vector per sample, lanes as in
// WeightPair), the outputs per lane (when given), the meters' powers, and the silent channels'
// shares, from the cycle's tables (sample i's at sq0[i] and sq1[i]) or per sample in zz.
struct SPairPowers
{
  const double (*ys)[4];
  double* const* out;
  double (*p)[kMaxRun];
  const double (*zz)[kMaxRun];
  const double *sq0, *sq1;
};
// Which outputs a pair's powers write, and where the silent channels' shares come from.
enum EPairOut { kNoOut, kAllOut, kGivenOut };
enum EPairShares { kNoShares, kTabledShares, kListedShares };

// The powers of a pair over four samples i .. i + 3, pa = ((q0 + q1) + w z z) + w z z, q = y y
// (the weight of channels 0 and 1 is 1), as one sample at a time would add them (0 + q is q:
// q = y y is never -0); y[l] holds lane l's filtered samples, written to its output as kOut asks
// and q[l] receiving their squares.
template <int kOut, int kShares>
K3_LANES_INLINE void PairPowersOfFour(const SPairPowers& a, const V (&y)[4], int i, V (&q)[4], V& pa, V& pb)
{
  for (int l = 0; l < 4; ++l)
  {
    if (kOut == kAllOut || (kOut == kGivenOut && a.out[l]))
      Store(a.out[l] + i, y[l]);
    q[l] = y[l] * y[l];
  }
  pa = q[0] + q[1];
  pb = q[2] + q[3];
  if constexpr (kShares == kTabledShares)
  {
    const V z0 = Load(a.sq0 + i), z1 = Load(a.sq1 + i);
    pa = (pa + z0) + z1;
    pb = (pb + z0) + z1;
  }
  else if constexpr (kShares == kListedShares)
  {
    pa = (pa + Load(a.zz[0] + i)) + Load(a.zz[1] + i);
    pb = (pb + Load(a.zz[2] + i)) + Load(a.zz[3] + i);
  }
}

// PairPowersOfFour into the meters' powers from sample from on, four samples at a time; returns
// how far it got.
template <int kOut, int kShares> K3_LANES_INLINE int PairPowersFrom(const SPairPowers& a, int from, int n)
{
  int i = from;
  for (; i + 4 <= n; i += 4)
  {
    V y[4] = {Load(a.ys[i]), Load(a.ys[i + 1]), Load(a.ys[i + 2]), Load(a.ys[i + 3])};
    Transpose(y[0], y[1], y[2], y[3]);
    V q[4], pa, pb;
    PairPowersOfFour<kOut, kShares>(a, y, i, q, pa, pb);
    Store(a.p[0] + i, pa);
    Store(a.p[1] + i, pb);
  }
  return i;
}
template <int kShares> K3_LANES_INLINE int PairPowers(const SPairPowers& a, bool allOut, int from, int n)
{
  return allOut ? PairPowersFrom<kAllOut, kShares>(a, from, n) : PairPowersFrom<kGivenOut, kShares>(a, from, n);
}

// The plain steps of two meters' windows (see PushPowers) with the four running sums, each
// meter's momentary and short-term one, as the lanes of one vector: each lane adds, subtracts
// and holds at zero as SWindowClock::PlainStep does, d holding the windows' lengths and out[l]
// (when given and kOutputs) receiving lane l's mean at at + k. s0 and s1 are the meters' rings
// at the short-term position, m0 and m1 at the momentary window's leaving one; the momentary
// reads lie at least the momentary length (400 samples at 1 kHz) from the writes, so four steps'
// slots are read before they are written.
struct SPairPush
{
  V sum, d;
  double* const* out;
  double *s0, *s1;
  const double *m0, *m1;
  V zero = Zeros<V>();

  template <bool kOutputs> K3_LANES_INLINE void Step(V v, V old, int at)
  {
    sum = AtLeastZero((sum + v) - old, zero);
    if constexpr (kOutputs)
    {
      const V mean = sum / d;
      for (int l = 0; l < 4; ++l)
        if (out[l])
          out[l][at] = mean[l];
    }
  }
  // Steps k .. k + 3 for the powers a (meter 0's) and c (meter 1's) of those samples.
  template <bool kOutputs> K3_LANES_INLINE void Four(V a, V c, int at, int k)
  {
    V b = a, e = c;
    V om0 = Load(m0 + k), os0 = Load(s0 + k), om1 = Load(m1 + k), os1 = Load(s1 + k);
    Store(s0 + k, a);
    Store(s1 + k, c);
    Transpose(a, b, c, e);
    Transpose(om0, os0, om1, os1);
    Step<kOutputs>(a, om0, at + k);
    Step<kOutputs>(b, os0, at + k + 1);
    Step<kOutputs>(c, om1, at + k + 2);
    Step<kOutputs>(e, os1, at + k + 3);
  }
};

// The pair's plain steps over n powers p0 and p1 (see SPairPush); returns the sums.
template <bool kOutputs> K3_LANES_INLINE V PlainPushPair(SPairPush q, int at, const double* p0, const double* p1, int n)
{
  int k = 0;
  for (; k + 4 <= n; k += 4)
    q.Four<kOutputs>(Load(p0 + k), Load(p1 + k), at, k);
  for (; k < n; ++k)
  {
    const double v0 = p0[k], v1 = p1[k];
    const V old = {q.m0[k], q.s0[k], q.m1[k], q.s1[k]};
    q.s0[k] = v0;
    q.s1[k] = v1;
    q.Step<kOutputs>(V{v0, v0, v1, v1}, old, at + k);
  }
  return q.sum;
}

// The pair's plain pushes (see PushPowers) from the windows' clocks: sums, lengths and rings
// from sample i on.
K3_LANES_INLINE SPairPush PairPushFrom(const SMeterWindows* win, double* const* out)
{
  SPairPush q;
  q.sum = V{win[0].momentary.sum, win[0].shortTerm.sum, win[1].momentary.sum, win[1].shortTerm.sum};
  q.d = V{win[0].momentary.d, win[0].shortTerm.d, win[1].momentary.d, win[1].shortTerm.d};
  q.out = out;
  q.s0 = win[0].ring + win[0].shortTerm.pos;
  q.s1 = win[1].ring + win[1].shortTerm.pos;
  q.m0 = win[0].ring + win[0].MomentaryOld();
  q.m1 = win[1].ring + win[1].MomentaryOld();
  return q;
}
K3_LANES_INLINE void PairPushTo(SMeterWindows* win, V sums, int steps)
{
  win[0].momentary.sum = sums[0];
  win[0].shortTerm.sum = sums[1];
  win[1].momentary.sum = sums[2];
  win[1].shortTerm.sum = sums[3];
  for (int j = 0; j < 2; ++j)
  {
    win[j].momentary.Skip(steps);
    win[j].shortTerm.Skip(steps);
  }
}

// PairPushFrom and PairPushTo on two meters' windows in place, for plain pushes from their
// state (as SMeterWindows of them, then Store, would do).
K3_LANES_INLINE int MomentaryOld(const CLevelMeter& m)
{
  const int i = m.mShortTerm.mPos - m.mMomentary.mN;
  return i < 0 ? i + m.mShortTerm.mN : i;
}
K3_LANES_INLINE int PlainPushes(const CLevelMeter& m)
{
  const CMeterWindow &a = m.mMomentary, &b = m.mShortTerm;
  return std::min({a.mN - 1 - a.mPos, a.mHop - 1 - a.mHopCounter, b.mN - 1 - b.mPos, b.mHop - 1 - b.mHopCounter,
                   b.mN - 1 - MomentaryOld(m)});
}
K3_LANES_INLINE SPairPush PairPushFrom(CLevelMeter* const* meters, double* const* out)
{
  const CLevelMeter &a = *meters[0], &b = *meters[1];
  SPairPush q;
  q.sum = V{a.mMomentary.mSum, a.mShortTerm.mSum, b.mMomentary.mSum, b.mShortTerm.mSum};
  q.d = V{static_cast<double>(a.mMomentary.mN), static_cast<double>(a.mShortTerm.mN),
          static_cast<double>(b.mMomentary.mN), static_cast<double>(b.mShortTerm.mN)};
  q.out = out;
  q.s0 = a.mShortTerm.mRing.get() + a.mShortTerm.mPos;
  q.s1 = b.mShortTerm.mRing.get() + b.mShortTerm.mPos;
  q.m0 = a.mShortTerm.mRing.get() + MomentaryOld(a);
  q.m1 = b.mShortTerm.mRing.get() + MomentaryOld(b);
  return q;
}
K3_LANES_INLINE void PairPushTo(CLevelMeter* const* meters, V sums, int steps)
{
  CMeterWindow* const w[4] = {&meters[0]->mMomentary, &meters[0]->mShortTerm, &meters[1]->mMomentary,
                              &meters[1]->mShortTerm};
  const V means = sums / V{static_cast<double>(w[0]->mN), static_cast<double>(w[1]->mN),
                           static_cast<double>(w[2]->mN), static_cast<double>(w[3]->mN)};
  for (int l = 0; l < 4; ++l)
  {
    w[l]->mSum = sums[l];
    w[l]->mMeanPower = means[l];
    if (!w[l]->mFull)
      w[l]->mMaxPower = means[l];
    w[l]->mPos += steps;
    w[l]->mHopCounter += steps;
    w[l]->mHopDone = 0;
  }
}

// The filters of WeightPair, two samples a step (the second with the first's values in the
// state's places, so that no state moves between registers).
struct SPairFilter
{
  const SStage &cs, &ch;
  V sx1, sx2, sy1, sy2, hx1, hx2, hy1, hy2;

  SPairFilter(const SStage& shelf, const SStage& highPass)
    : cs(shelf), ch(highPass), sx1(shelf.x1), sx2(shelf.x2), sy1(shelf.y1), sy2(shelf.y2), hx1(highPass.x1),
      hx2(highPass.x2), hy1(highPass.y1), hy2(highPass.y2)
  {
  }
  K3_LANES_INLINE void Two(V a, V b, V& za, V& zb)
  {
    const V tiny = Splat(1e-25);
    const V xa = a + tiny;
    const V ya = StageStep(cs, xa, sx1, sx2, sy1, sy2);
    const V ua = ya + tiny;
    za = StageStep(ch, ua, hx1, hx2, hy1, hy2);
    const V xb = b + tiny;
    const V yb = StageStep(cs, xb, xa, sx1, ya, sy1);
    const V ub = yb + tiny;
    zb = StageStep(ch, ub, ua, hx1, za, hy1);
    sx2 = xa;
    sx1 = xb;
    sy2 = ya;
    sy1 = yb;
    hx2 = ua;
    hx1 = ub;
    hy2 = za;
    hy1 = zb;
  }
  void Store(SStage& s, SStage& h) const
  {
    s.x1 = sx1;
    s.x2 = sx2;
    s.y1 = sy1;
    s.y2 = sy2;
    h.x1 = hx1;
    h.x2 = hx2;
    h.y1 = hy1;
    h.y2 = hy2;
  }
};

#if K3_LEVEL_WIDE
// Eight doubles: the shelves of four lanes beside their high-passes (lanes 4 .. 7).
typedef double W __attribute__((vector_size(64)));
K3_LANES_INLINE W Join(V lo, V hi) { return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7); }
K3_LANES_INLINE V Low(W w) { return __builtin_shufflevector(w, w, 0, 1, 2, 3); }
K3_LANES_INLINE V High(W w) { return __builtin_shufflevector(w, w, 4, 5, 6, 7); }
// Transpose on each half: r[q][l] <- r[l][q] and r[q][4 + l] <- r[l][4 + q].
K3_LANES_INLINE void TransposeHalves(W& r0, W& r1, W& r2, W& r3)
{
  const W t0 = __builtin_shufflevector(r0, r1, 0, 8, 2, 10, 4, 12, 6, 14);
  const W t1 = __builtin_shufflevector(r0, r1, 1, 9, 3, 11, 5, 13, 7, 15);
  const W t2 = __builtin_shufflevector(r2, r3, 0, 8, 2, 10, 4, 12, 6, 14);
  const W t3 = __builtin_shufflevector(r2, r3, 1, 9, 3, 11, 5, 13, 7, 15);
  r0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  r1 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  r2 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  r3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// SPairFilter's filters with the high-passes four samples behind the shelves: one eight-lane step
// runs the shelves at sample k + j and the high-passes at k + j - 4, each lane doing what its
// four-lane step does. Shelf lays down the shelves' outputs of a group of four, Four runs both
// on the next group (the high-passes on the last), HighPass the high-passes on the last alone.
struct SSkewFilter
{
  SPairFilter& f;
  W b0, b1, b2, a1, a2;
  W x1, x2, y1, y2; // the state, the shelves' in lanes 0 .. 3
  W ys[4];          // the last group's outputs, the shelves' in lanes 0 .. 3

  explicit SSkewFilter(SPairFilter& pair)
    : f(pair), b0(Join(pair.cs.b0, pair.ch.b0)), b1(Join(pair.cs.b1, pair.ch.b1)), b2(Join(pair.cs.b2, pair.ch.b2)),
      a1(Join(pair.cs.a1, pair.ch.a1)), a2(Join(pair.cs.a2, pair.ch.a2))
  {
  }
  // StageStep in eight lanes: input x, earlier inputs u1 and u2, earlier outputs v1 and v2.
  K3_LANES_INLINE W Step(W x, W u1, W u2, W v1, W v2) const
  {
    const W tiny = Join(Splat(1e-25), Splat(1e-25));
    return ((((b0 * x + b1 * u1) + b2 * u2) - a1 * v1) - a2 * v2) + tiny;
  }
  K3_LANES_INLINE void Shelf(const double (*xs)[4])
  {
    const V tiny = Splat(1e-25);
    const V xa = Load(xs[0]) + tiny, xb = Load(xs[1]) + tiny, xc = Load(xs[2]) + tiny, xd = Load(xs[3]) + tiny;
    const V ya = StageStep(f.cs, xa, f.sx1, f.sx2, f.sy1, f.sy2);
    const V yb = StageStep(f.cs, xb, xa, f.sx1, ya, f.sy1);
    const V yc = StageStep(f.cs, xc, xb, xa, yb, ya);
    const V yd = StageStep(f.cs, xd, xc, xb, yc, yb);
    ys[0] = Join(ya, ya);
    ys[1] = Join(yb, yb);
    ys[2] = Join(yc, yc);
    ys[3] = Join(yd, yd);
    x1 = Join(xd, f.hx1);
    x2 = Join(xc, f.hx2);
    y1 = Join(yd, f.hy1);
    y2 = Join(yc, f.hy2);
  }
  // z receives the high-passes' outputs of the last group.
  K3_LANES_INLINE void Four(const double (*xs)[4], V (&z)[4])
  {
    const W tiny = Join(Splat(1e-25), Splat(1e-25));
    const W xa = Join(Load(xs[0]), Low(ys[0])) + tiny, xb = Join(Load(xs[1]), Low(ys[1])) + tiny;
    const W xc = Join(Load(xs[2]), Low(ys[2])) + tiny, xd = Join(Load(xs[3]), Low(ys[3])) + tiny;
    ys[0] = Step(xa, x1, x2, y1, y2);
    ys[1] = Step(xb, xa, x1, ys[0], y1);
    ys[2] = Step(xc, xb, xa, ys[1], ys[0]);
    ys[3] = Step(xd, xc, xb, ys[2], ys[1]);
    for (int j = 0; j < 4; ++j)
      z[j] = High(ys[j]);
    x2 = xc;
    x1 = xd;
    y2 = ys[2];
    y1 = ys[3];
  }
  // The high-passes alone on the last group; the state back into the pair's.
  K3_LANES_INLINE void HighPass(V (&z)[4])
  {
    f.sx1 = Low(x1);
    f.sx2 = Low(x2);
    f.sy1 = Low(y1);
    f.sy2 = Low(y2);
    const V tiny = Splat(1e-25);
    const V ua = Low(ys[0]) + tiny, ub = Low(ys[1]) + tiny, uc = Low(ys[2]) + tiny, ud = Low(ys[3]) + tiny;
    z[0] = StageStep(f.ch, ua, High(x1), High(x2), High(y1), High(y2));
    z[1] = StageStep(f.ch, ub, ua, High(x1), z[0], High(y1));
    z[2] = StageStep(f.ch, uc, ub, ua, z[1], z[0]);
    z[3] = StageStep(f.ch, ud, uc, ub, z[2], z[1]);
    f.hx2 = uc;
    f.hx1 = ud;
    f.hy2 = z[2];
    f.hy1 = z[3];
  }
};
#endif

// How many of a run's n first samples the pair's filters, powers and pushes take in one loop:
// a multiple of four before either meter's windows wrap or end a hop, and, when the meter
// windows are given with all their outputs and run side by side, before their rings wrap
// (windowPos receives their position then, -1 otherwise).
K3_LANES_INLINE int FusedSamples(CLevelMeter* const* meters, const CLevelMeter::SWeightedWindows* shared, int n,
                                 int& windowPos)
{
  int m = std::min({n, PlainPushes(*meters[0]), PlainPushes(*meters[1])});
  windowPos = -1;
  if (shared)
  {
    CLoudnessWindow* const* w = shared->windows;
    bool alike = true;
    for (int l = 0; l < 4; ++l)
      alike = alike && w[l]->mRing && w[l]->mN == w[0]->mN && w[l]->mPos == w[0]->mPos && shared->meanSquare[l];
    if (alike)
    {
      windowPos = w[0]->mPos;
      m = std::min(m, w[0]->mN - windowPos);
    }
  }
  return m / 4 * 4;
}

// WeightChannels for two meters of C channels (2, or 4 with channels 2 and 3 silent and their
// stages in one state in both meters): channels 0 and 1 of both meters share one vector, and the
// silent channels, which all compute the same, are filtered once. The pushes into the meters'
// windows (and the meter windows' when shared is given: window l takes lane l's samples) are
// made in the filters' loop while they are plain (see FusedSamples), so that their sums' chains
// run beside the filters'; returns how many samples they took (the powers of the others are left
// in p for PushPowers, the others' weighted samples for the meter windows).
template <int C, bool kWide>
K3_LANES_INLINE int WeightPair(CLevelMeter* const* meters, const CLevelMeter::SLoudnessRun* runs, int start, int n,
                               double (*p)[kMaxRun], CLevelMeter::SWeightedWindows* shared,
                               bool* peaked)
{
  // Lane l: meter l / 2's channel l % 2.
  CKWeightingStage* const shelves[4] = {&meters[0]->mShelf[0], &meters[0]->mShelf[1], &meters[1]->mShelf[0],
                                        &meters[1]->mShelf[1]};
  CKWeightingStage* const highPasses[4] = {&meters[0]->mHighPass[0], &meters[0]->mHighPass[1],
                                           &meters[1]->mHighPass[0], &meters[1]->mHighPass[1]};
  SStage st[2] = {StageLanes(shelves), StageLanes(highPasses)};
  double ws[2][2] = {};
  for (int k = 0; k < 2 && C > 2; ++k)
  {
    ws[0][k] = CLevelMeter::ChannelWeight(meters[0]->mMode, 2 + k);
    ws[1][k] = meters[1]->mMode == meters[0]->mMode ? ws[0][k] : CLevelMeter::ChannelWeight(meters[1]->mMode, 2 + k);
  }
  const CLevelMeter::SLoudnessRun& a = runs[0];
  const CLevelMeter::SLoudnessRun& b = runs[1];
  const double* in[4] = {a.c0 + start, a.c1 + start, b.c0 + start, b.c1 + start};
  double* out[4] = {a.weighted0, a.weighted1, b.weighted0, b.weighted1};
  for (double*& o : out)
    o = o ? o + start : nullptr;

  // The inputs made safe, four samples of the four channels at a time, one vector per sample.
  // Samples within +-1e9 (finite) are safe as they are: the inputs are taken as they come while
  // a test tells whether all were, and made safe only when not.
  // With the peaks asked for, the sample peaks of the same inputs in the same pass.
  alignas(32) double xs[kMaxRun][4], ys[kMaxRun][4];
  double* peak[4] = {a.peak0, a.peak1, b.peak0, b.peak1};
  const bool peaks = peaked && peak[0] && peak[1] && peak[2] && peak[3];
  for (int l = 0; l < 4 && peaks; ++l)
    peak[l] += start;
  V top[4];
  int i = peaks ? PairInputs<true, true>(in, n, xs, peak, top) : PairInputs<true, false>(in, n, xs, peak, top);
  if (i < 0)
    i = SafePairInputs(in, n, xs, peak, top, peaks);
  if (peaks && n > 0)
  {
    PairPeaks<C>(meters, in, peak, top, i, n);
    peaked[0] = peaked[1] = true;
  }
  for (; i < n; ++i)
    for (int l = 0; l < 4; ++l)
      xs[i][l] = SafeMeterSample(in[l][i]);

  // The silent channels' shares of the powers, w z z; inside their cycle z is read from it, and
  // when both meters weigh them alike the shares from its table of them.
  alignas(32) double zz[4][kMaxRun];
  CSilentCycle& cycle = meters[0]->mSilentCycle;
  int phase = C > 2 && meters[0]->mSilentPhase < cycle.Length() ? meters[0]->mSilentPhase : -1;
  auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  const bool tabled = C > 2 && phase >= 0 && sameBits(ws[0][0], ws[1][0]) && sameBits(ws[0][1], ws[1][1]);
  // The tables read from the run's first step on; phase moves to the step after its last.
  const double* sq0 = tabled ? cycle.WeightedSquares(0, ws[0][0]) + phase : nullptr;
  const double* sq1 = tabled ? cycle.WeightedSquares(1, ws[0][1]) + phase : nullptr;
  if (C > 2 && !tabled)
    phase = SilentShares(meters, ws, n, phase, zz);
  else if (tabled)
    phase = Advance(phase, n, cycle.Length());
  const SPairPowers pw{ys, out, p, zz, sq0, sq1};
  const bool allOut = out[0] && out[1] && out[2] && out[3];
  // body(shares) for the run's source of the silent channels' shares, chosen at build time.
  auto withShares = [&](auto body) __attribute__((always_inline)) {
    if constexpr (C == 2)
      body(std::integral_constant<int, kNoShares>{});
    else if (tabled)
      body(std::integral_constant<int, kTabledShares>{});
    else
      body(std::integral_constant<int, kListedShares>{});
  };

  // Filters, powers and pushes in one loop while the pushes are plain, four samples a step; not
  // while the silent channels' shares are listed (they are only outside the cycle, or with no
  // cycle found).
  SPairFilter f(st[0], st[1]);
  int windowPos = -1;
  const int fused = C > 2 && !tabled ? 0 : FusedSamples(meters, shared, n, windowPos);
  if (fused > 0)
  {
    double* const pairOut[4] = {a.momentary, a.shortTerm, b.momentary, b.shortTerm};
    const bool anyOutputs = pairOut[0] || pairOut[1] || pairOut[2] || pairOut[3];
    SPairPush push = PairPushFrom(meters, pairOut);
    double* ring[4] = {};
    double* ms[4] = {};
    V wsum = Splat(0.0);
    const bool windows = windowPos >= 0;
    for (int l = 0; l < 4 && windows; ++l)
    {
      ring[l] = shared->windows[l]->mRing.get() + windowPos;
      ms[l] = shared->meanSquare[l];
      wsum[l] = shared->windows[l]->mSum;
    }
    SWindowSumLanes<V, M> sums{wsum, Splat(windows ? shared->windows[0]->mN : 1), Splat(0.0), Splat(-INFINITY)};
    // The rings are far larger than the caches and a slot comes round only after seconds: each
    // group asks for the slots the next run reads (n on) of four of them, a line of each ring
    // every eight samples.
    const uintptr_t ahead = static_cast<uintptr_t>(n) * sizeof(double);
    auto prefetch = [&](int k) __attribute__((always_inline)) {
      const uintptr_t at = k * sizeof(double) + ahead;
      auto ask = [at](const double* p) __attribute__((always_inline)) {
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + at));
      };
      if (k & 4)
      {
        for (int l = 0; l < 4 && windows; ++l)
          ask(ring[l]);
      }
      else
      {
        ask(push.s0);
        ask(push.s1);
        ask(push.m0);
        ask(push.m1);
      }
    };
    // Built for each choice of windows, outputs and shares, so that the loop carries no tests for
    // them. The weighted samples the windows take are not written out.
    auto loop = [&](auto withWindows, auto withOutputs, auto shares) __attribute__((always_inline)) {
      constexpr bool kWindows = decltype(withWindows)::value;
      constexpr int kOut = kWindows ? kNoOut : kGivenOut;
      // The rest for the filtered samples z of samples k .. k + 3 (one vector per sample).
      auto group = [&](V(&z)[4], int k) __attribute__((always_inline)) {
        prefetch(k);
        Transpose(z[0], z[1], z[2], z[3]);
        V q[4], pa, pb;
        PairPowersOfFour<kOut, decltype(shares)::value>(pw, z, k, q, pa, pb);
        push.Four<decltype(withOutputs)::value>(pa, pb, start, k);
        if constexpr (kWindows)
        {
          // z z + z z, the product taken once.
          V pr[4];
          for (int l = 0; l < 4; ++l)
            pr[l] = q[l] + q[l];
          sums.Four<true>(pr, ring, k, ms, k);
        }
      };
#if K3_LEVEL_WIDE
      if constexpr (kWide)
      {
        SSkewFilter g(f);
        g.Shelf(xs);
        V z[4];
        if constexpr (kWindows && !decltype(withOutputs)::value)
        {
          // group with the meters' four sums (lanes 0 .. 3) beside the meter windows' (4 .. 7),
          // each lane stepping as push.Four's or sums.Four's.
          W sum = Join(push.sum, sums.sum);
          const W zero = Join(push.zero, sums.zero);
          auto pairedGroup = [&](V(&y)[4], int k) __attribute__((always_inline)) {
            prefetch(k);
            Transpose(y[0], y[1], y[2], y[3]);
            V q[4], pa, pb;
            PairPowersOfFour<kOut, decltype(shares)::value>(pw, y, k, q, pa, pb);
            W r[4], o[4];
            const V om0 = Load(push.m0 + k), os0 = Load(push.s0 + k), om1 = Load(push.m1 + k), os1 = Load(push.s1 + k);
            Store(push.s0 + k, pa);
            Store(push.s1 + k, pb);
            for (int l = 0; l < 4; ++l)
            {
              // z z + z z, the product taken once.
              const V pr = q[l] + q[l];
              r[l] = Join(l < 2 ? pa : pb, pr);
              const V old = Load(ring[l] + k);
              Store(ring[l] + k, pr);
              const V pairOld = l == 0 ? om0 : (l == 1 ? os0 : (l == 2 ? om1 : os1));
              o[l] = Join(pairOld, old);
            }
            TransposeHalves(r[0], r[1], r[2], r[3]);
            TransposeHalves(o[0], o[1], o[2], o[3]);
            V m[4];
            for (int j = 0; j < 4; ++j)
            {
              sum = AtLeastZero((sum + r[j]) - o[j], zero);
              sums.ms = High(sum) / sums.len;
              sums.top = sums.ms > sums.top ? sums.ms : sums.top;
              m[j] = sums.ms;
            }
            Transpose(m[0], m[1], m[2], m[3]);
            for (int l = 0; l < 4; ++l)
              Store(ms[l] + k, m[l]);
          };
          for (int k = 4; k < fused; k += 4)
          {
            g.Four(xs + k, z);
            pairedGroup(z, k - 4);
          }
          g.HighPass(z);
          pairedGroup(z, fused - 4);
          push.sum = Low(sum);
          sums.sum = High(sum);
          return;
        }
        for (int k = 4; k < fused; k += 4)
        {
          g.Four(xs + k, z);
          group(z, k - 4);
        }
        g.HighPass(z);
        group(z, fused - 4);
        return;
      }
#endif
      for (int k = 0; k < fused; k += 4)
      {
        V z[4];
        f.Two(Load(xs[k]), Load(xs[k + 1]), z[0], z[1]);
        f.Two(Load(xs[k + 2]), Load(xs[k + 3]), z[2], z[3]);
        group(z, k);
      }
    };
    auto run = [&](auto shares) __attribute__((always_inline)) {
      if (windows)
        anyOutputs ? loop(std::true_type{}, std::true_type{}, shares) : loop(std::true_type{}, std::false_type{}, shares);
      else
        anyOutputs ? loop(std::false_type{}, std::true_type{}, shares)
                   : loop(std::false_type{}, std::false_type{}, shares);
    };
    run(std::integral_constant<int, C == 2 ? kNoShares : kTabledShares>{});
    PairPushTo(meters, push.sum, fused);
    for (int l = 0; l < 4 && windows; ++l)
    {
      CLoudnessWindow& w = *shared->windows[l];
      w.mSum = sums.sum[l];
      w.mPos = windowPos + fused < w.mN ? windowPos + fused : 0;
      w.mMeanSquare = sums.ms[l];
      shared->top[l] = sums.top[l];
    }
    if (windows)
      shared->pushed = fused;
  }

  // The rest: filters, then powers, left for PushPowers.
  for (i = fused; i + 2 <= n; i += 2)
  {
    V za, zb;
    f.Two(Load(xs[i]), Load(xs[i + 1]), za, zb);
    Store(ys[i], za);
    Store(ys[i + 1], zb);
  }
  f.Store(st[0], st[1]);
  for (; i < n; ++i)
    Store(ys[i], Tick(st[1], Tick(st[0], Load(xs[i]))));
  withShares([&](auto shares) __attribute__((always_inline)) {
    i = PairPowers<decltype(shares)::value>(pw, allOut, fused, n);
  });
  for (; i < n; ++i)
  {
    double q[4];
    for (int l = 0; l < 4; ++l)
    {
      if (out[l])
        out[l][i] = ys[i][l];
      q[l] = ys[i][l] * ys[i][l];
    }
    double pa = 0.0, pb = 0.0;
    pa += q[0];
    pa += q[1];
    pb += q[2];
    pb += q[3];
    if (C > 2 && tabled)
    {
      pa += sq0[i];
      pa += sq1[i];
      pb += sq0[i];
      pb += sq1[i];
    }
    else if (C > 2)
    {
      pa += zz[0][i];
      pa += zz[1][i];
      pb += zz[2][i];
      pb += zz[3][i];
    }
    p[0][i] = pa;
    p[1][i] = pb;
  }
  StoreStageLanes(shelves, st[0]);
  StoreStageLanes(highPasses, st[1]);
  if (C > 2 && phase >= 0)
  {
    CKWeightingStage* const silent[4] = {&meters[0]->mShelf[2], &meters[0]->mShelf[3], &meters[1]->mShelf[2],
                                         &meters[1]->mShelf[3]};
    CKWeightingStage* const silentHighPasses[4] = {&meters[0]->mHighPass[2], &meters[0]->mHighPass[3],
                                                   &meters[1]->mHighPass[2], &meters[1]->mHighPass[3]};
    LoadSilentStates(cycle.State(phase), silent, silentHighPasses, 4);
  }
  for (int j = 0; j < 2 && C > 2; ++j)
    meters[j]->mSilentPhase = phase;
  return fused;
}

// Whether channels 2 and 3 of both meters hold one state with one design, so that they compute
// the same from the same zeros.
bool SilentStatesAlike(CLevelMeter* const* meters);
K3_LANES_INLINE bool SilentChannelsAlike(CLevelMeter* const* meters)
{
  // Meters of one rate at one step of the cycle hold its state there (see mSilentPhase).
  const int phase = meters[0]->mSilentPhase;
  return (phase >= 0 && meters[1]->mSilentPhase == phase && meters[0]->mShelf[2].mFs == meters[1]->mShelf[2].mFs) ||
         SilentStatesAlike(meters);
}
// SilentChannelsAlike from the stages.
bool SilentStatesAlike(CLevelMeter* const* meters)
{
  const CKWeightingStage& s = meters[0]->mShelf[2];
  const CKWeightingStage& h = meters[0]->mHighPass[2];
  for (int j = 0; j < 2; ++j)
    for (int k = 2; k < 4; ++k)
    {
      const CKWeightingStage& s2 = meters[j]->mShelf[k];
      const CKWeightingStage& h2 = meters[j]->mHighPass[k];
      if (!s2.SameState(s) || !h2.SameState(h))
        return false;
      for (const auto* pr : {&s, &h})
      {
        const CKWeightingStage& o = pr == &s ? s2 : h2;
        if (o.mB0 != pr->mB0 || o.mB1 != pr->mB1 || o.mB2 != pr->mB2 || o.mA1 != pr->mA1 || o.mA2 != pr->mA2)
          return false;
      }
    }
  return true;
}

// The windows' mean powers into a run's outputs (those given) at sample at.
K3_LANES_INLINE void WindowOutputs(const CLevelMeter::SLoudnessRun& r, const SMeterWindows& w, int at)
{
  if (r.momentary)
    r.momentary[at] = w.momentary.Mean();
  if (r.shortTerm)
    r.shortTerm[at] = w.shortTerm.Mean();
}

// CLevelMeter::PushPower for each power of a run from sample from on, for K meters with their
// chains interleaved and the windows' state in registers (win). Between the samples at which a
// window wraps or ends a hop the pushes only move the sums; the mean powers are divided out only
// where they are read.
template <int K>
K3_LANES_INLINE void PushPowers(SMeterWindows* win, const CLevelMeter::SLoudnessRun* runs, int start, int from, int n,
                                const double (*p)[kMaxRun])
{
  bool anyOutputs = false;
  for (int j = 0; j < K; ++j)
    anyOutputs = anyOutputs || runs[j].momentary || runs[j].shortTerm;
  double* const pairOut[4] = {runs[0].momentary, runs[0].shortTerm, runs[K - 1].momentary, runs[K - 1].shortTerm};
  int i = from;
  while (i < n)
  {
    int plain = n - i;
    for (int j = 0; j < K; ++j)
      plain = std::min(plain, win[j].PlainPushes());
    if (plain > 0)
    {
      // Without outputs (the usual case) the pair's loop carries no tests for them.
      if constexpr (K == 2)
      {
        const SPairPush q = PairPushFrom(win, pairOut);
        const V sums = anyOutputs ? PlainPushPair<true>(q, start + i, p[0] + i, p[1] + i, plain)
                                  : PlainPushPair<false>(q, start + i, p[0] + i, p[1] + i, plain);
        PairPushTo(win, sums, plain);
      }
      else
      {
        double* ring[K];
        int oldM[K];
        for (int j = 0; j < K; ++j)
        {
          ring[j] = win[j].ring + win[j].shortTerm.pos;
          oldM[j] = win[j].MomentaryOld();
        }
        for (int k = 0; k < plain; ++k)
          for (int j = 0; j < K; ++j)
          {
            const double v = p[j][i + k];
            const double old = ring[j][k];
            win[j].momentary.PlainStep(v, win[j].ring[oldM[j] + k]);
            ring[j][k] = v;
            win[j].shortTerm.PlainStep(v, old);
            if (anyOutputs)
              WindowOutputs(runs[j], win[j], start + i + k);
          }
        for (int j = 0; j < K; ++j)
        {
          win[j].momentary.Skip(plain);
          win[j].shortTerm.Skip(plain);
        }
      }
      i += plain;
    }
    if (i < n)
    {
      for (int j = 0; j < K; ++j)
      {
        win[j].Push(p[j][i]);
        WindowOutputs(runs[j], win[j], start + i);
      }
      ++i;
    }
  }
}

// WeightChannels for count (1 or 2) meters of any channel count, out of the pairs' line.
K3_LANES_CLONES __attribute__((noinline)) void WeightChannelsApart(int channels, int count,
                                                                   CLevelMeter* const* meters,
                                                                   const CLevelMeter::SLoudnessRun* runs, int start,
                                                                   int n, double (*p)[kMaxRun])
{
  auto weigh = [&](auto k) __attribute__((always_inline)) {
    constexpr int K = decltype(k)::value;
    switch (channels)
    {
    case 1: WeightChannels<1, K>(meters, runs, start, n, p); break;
    case 2: WeightChannels<2, K>(meters, runs, start, n, p); break;
    case 4: WeightChannels<4, K>(meters, runs, start, n, p); break;
    case 5: WeightChannels<5, K>(meters, runs, start, n, p); break;
    default: WeightChannels<6, K>(meters, runs, start, n, p); break;
    }
  };
  if (count == 1)
    weigh(std::integral_constant<int, 1>{});
  else
    weigh(std::integral_constant<int, 2>{});
}

#if K3_LEVEL_WIDE
// WeightChannels for a pair of four channels in the AVX-512 build, out of the pairs' line.
__attribute__((target("avx512f,avx512vl,avx512dq"), noinline)) void
WeightChannelsWide(CLevelMeter* const* meters, const CLevelMeter::SLoudnessRun* runs, int start, int n,
                   double (*p)[kMaxRun])
{
  WeightChannels<4, 2>(meters, runs, start, n, p);
}
#endif

template <int K, bool kWide>
K3_LANES_INLINE void LoudnessRuns(int channels, CLevelMeter* const* meters, const CLevelMeter::SLoudnessRun* runs,
                                  int n, CLevelMeter::SWeightedWindows* shared, bool* peaked)
{
  double p[K][kMaxRun];
  for (int start = 0; start < n; start += kMaxRun)
  {
    const int len = std::min(kMaxRun, n - start);
    int from = 0;
    bool pair = false;
    if constexpr (kWide)
    {
      // Two or four channels only (see LoudnessBlocksWide).
      CLevelMeter::SWeightedWindows* w = start == 0 ? shared : nullptr;
      bool* pk = len == n ? peaked : nullptr;
      if (channels == 2)
        from = WeightPair<2, true>(meters, runs, start, len, p, w, pk);
      else if (SilentChannelsAlike(meters))
        from = WeightPair<4, true>(meters, runs, start, len, p, w, pk);
      else
      {
#if K3_LEVEL_WIDE
        WeightChannelsWide(meters, runs, start, len, p);
#endif
        for (int j = 0; j < K; ++j)
          meters[j]->mSilentPhase = -1;
      }
      pair = true;
    }
    else if constexpr (K == 2)
      if (channels == 2 || (channels == 4 && SilentChannelsAlike(meters)))
      {
        CLevelMeter::SWeightedWindows* w = start == 0 ? shared : nullptr;
        bool* pk = len == n ? peaked : nullptr;
        from = channels == 2 ? WeightPair<2, false>(meters, runs, start, len, p, w, pk)
                             : WeightPair<4, false>(meters, runs, start, len, p, w, pk);
        pair = true;
      }
    if (!kWide && !pair)
    {
      WeightChannelsApart(channels, K, meters, runs, start, len, p);
      for (int j = 0; j < K; ++j)
        meters[j]->mSilentPhase = -1;
    }
    // The pushes the pair's filters did not take (they left the windows' state in place).
    if (from < len)
    {
      SMeterWindows win[K];
      for (int j = 0; j < K; ++j)
        win[j] = SMeterWindows(*meters[j]);
      PushPowers<K>(win, runs, start, from, len, p);
      for (int j = 0; j < K; ++j)
        win[j].Store();
    }
  }
  auto weighted = [&](int count) __attribute__((always_inline)) {
    for (int j = 0; j < K && n > 0; ++j)
      for (int k = 0; k < count; ++k)
        meters[j]->mWeighted[k] = meters[j]->mHighPass[k].mY;
  };
  // The pairs' channel counts unrolled.
  if (channels == 2)
    weighted(2);
  else if (channels == 4)
    weighted(4);
  else
    weighted(channels);
}

// CLevelMeter::ProcessLoudnessBlocks in the baseline builds for meters that are not a pair with
// windows: each meter with windows on its own or beside the next.
K3_LANES_CLONES __attribute__((noinline)) void LoudnessBlocksApart(int mode, CLevelMeter* const* meters,
                                                                   const CLevelMeter::SLoudnessRun* runs, bool* ran,
                                                                   int count, int n)
{
  CLevelMeter* run[2];
  CLevelMeter::SLoudnessRun in[2];
  int k = 0;
  for (int j = 0; j < count; ++j)
  {
    CLevelMeter& m = *meters[j];
    m.mMode = mode;
    ran[j] = m.HasWindows();
    if (!ran[j])
      continue;
    run[k] = &m;
    in[k++] = runs[j];
    if (k == 2 || j == count - 1)
    {
      if (k == 2)
        LoudnessRuns<2, false>(CLevelMeter::MeasuredChannels(mode), run, in, n, nullptr, nullptr);
      else
        LoudnessRuns<1, false>(CLevelMeter::MeasuredChannels(mode), run, in, n, nullptr, nullptr);
      k = 0;
    }
  }
  if (k == 1)
    LoudnessRuns<1, false>(CLevelMeter::MeasuredChannels(mode), run, in, n, nullptr, nullptr);
}

// CLevelMeter::ProcessLoudnessBlocks in the baseline builds.
K3_LANES_INLINE void LoudnessBlocks(int mode, CLevelMeter* const* meters, const CLevelMeter::SLoudnessRun* runs,
                                    bool* ran, int count, int n, CLevelMeter::SWeightedWindows* shared, bool* peaked)
{
  if (shared)
    shared->pushed = 0;
  for (int j = 0; j < count && peaked; ++j)
    peaked[j] = false;
  if (count == 2 && meters[0]->HasWindows() && meters[1]->HasWindows())
  {
    meters[0]->mMode = meters[1]->mMode = mode;
    ran[0] = ran[1] = true;
    LoudnessRuns<2, false>(CLevelMeter::MeasuredChannels(mode), meters, runs, n, shared, peaked);
    return;
  }
  LoudnessBlocksApart(mode, meters, runs, ran, count, n);
}

#if K3_LEVEL_WIDE
// The AVX-512 build, where the processor has it (see CLevelMeter::UseWideBuild).
bool WideBuildThere()
{
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq");
}
const bool kWideThere = WideBuildThere();
bool gWide = kWideThere;

// The AVX-512 build for a pair of meters with windows measuring two or four channels.
__attribute__((target("avx512f,avx512vl,avx512dq"), noinline)) void
LoudnessBlocksWide(int mode, CLevelMeter* const* meters, const CLevelMeter::SLoudnessRun* runs, bool* ran, int n,
                   CLevelMeter::SWeightedWindows* shared, bool* peaked)
{
  if (shared)
    shared->pushed = 0;
  if (peaked)
    peaked[0] = peaked[1] = false;
  meters[0]->mMode = meters[1]->mMode = mode;
  ran[0] = ran[1] = true;
  LoudnessRuns<2, true>(CLevelMeter::MeasuredChannels(mode), meters, runs, n, shared, peaked);
}
#endif
} // namespace

bool CLevelMeter::UseWideBuild(bool on)
{
#if K3_LEVEL_WIDE
  gWide = on && kWideThere;
  return kWideThere;
#else
  (void)on;
  return false;
#endif
}

K3_LANES_CLONES
void CLevelMeter::ProcessLoudnessBlocks(int mode, CLevelMeter* const* meters, const SLoudnessRun* runs, bool* ran,
                                        int count, int n, SWeightedWindows* shared, bool* peaked)
{
#if K3_LEVEL_WIDE
  if (gWide && count == 2 && (mode == 1 || mode == 2) && meters[0]->HasWindows() && meters[1]->HasWindows())
  {
    LoudnessBlocksWide(mode, meters, runs, ran, n, shared, peaked);
    return;
  }
#endif
  LoudnessBlocks(mode, meters, runs, ran, count, n, shared, peaked);
}

bool CLevelMeter::ProcessLoudnessBlock(int mode, const double* c0, const double* c1, int n, double* weighted0,
                                       double* weighted1, double* momentary, double* shortTerm)
{
  CLevelMeter* self = this;
  const SLoudnessRun r{c0, c1, weighted0, weighted1, momentary, shortTerm};
  bool ran = false;
  ProcessLoudnessBlocks(mode, &self, &r, &ran, 1, n);
  return ran;
}

namespace
{
// Sample peaks of one channel over a run: out (when given) receives |SafeMeterSample(x)| per
// sample, peakMax the largest (of them and itself), runMax the largest of them and last the last
// of them. For a finite x that is min(|x|, 1e9) (the clamp is symmetric), and 0 otherwise.
K3_LANES_CLONES
void SamplePeaksRun(const double* x, int n, double* out, double& peakMax, double& runMax, double& last)
{
  runMax = -INFINITY;
  if (n <= 0)
    return;
  const V largest = Splat(1.7976931348623157e308), limit = Splat(1e9), zero = Splat(0.0);
  auto peak = [&](int i) { return std::fabs(SafeMeterSample(x[i])); };
  V top = Splat(-INFINITY);
  int i = 0;
  for (; i + 4 <= n; i += 4)
  {
    const V a = Abs(Load(x + i));
    const V v = Select((M)(a <= largest), Select((M)(a > limit), limit, a), zero);
    top = Select((M)(v > top), v, top);
    if (out)
      Store(out + i, v);
  }
  double m = -INFINITY;
  for (int l = 0; l < 4; ++l)
    m = top[l] > m ? top[l] : m;
  for (; i < n; ++i)
  {
    const double v = peak(i);
    m = v > m ? v : m;
    if (out)
      out[i] = v;
  }
  peakMax = m > peakMax ? m : peakMax;
  runMax = m;
  last = peak(n - 1);
}

// SamplePeaksRun's values of several channels with outputs over one run of n > 0 samples, in
// one pass: out[q] receives channel q's values, top[q] the largest.
template <int S>
K3_LANES_INLINE void SamplePeakStreams(const double* const* x, double* const* out, int n, double* top)
{
  const V largest = Splat(1.7976931348623157e308), limit = Splat(1e9);
  const double* xs[S];
  double* os[S];
  V t[S];
  for (int q = 0; q < S; ++q)
  {
    xs[q] = x[q];
    os[q] = out[q];
    t[q] = Splat(-INFINITY);
  }
  int i = 0;
  for (; i + 4 <= n; i += 4)
    for (int q = 0; q < S; ++q)
    {
      // min(|x|, 1e9) for a finite x (|x| <= the largest double), 0 otherwise.
      const V a = Abs(Load(xs[q] + i));
      const V v = (V)((M)(a <= largest) & (M)Select((M)(a < limit), a, limit));
      t[q] = Select((M)(v > t[q]), v, t[q]);
      Store(os[q] + i, v);
    }
  // The lanes' largest of two channels at a time (the values are -inf or at least +0: any order
  // gives the same), then the samples after the last four.
  int q = 0;
  for (; q + 2 <= S; q += 2)
  {
    const V a = K3_LANES_SHUFFLE(t[q], t[q + 1], 0, 4, 2, 6), b = K3_LANES_SHUFFLE(t[q], t[q + 1], 1, 5, 3, 7);
    const V h = Select((M)(b > a), b, a);
    const V s = K3_LANES_SHUFFLE(h, h, 2, 3, 0, 1);
    const V m = Select((M)(s > h), s, h);
    top[q] = m[0];
    top[q + 1] = m[1];
  }
  for (; q < S; ++q)
    top[q] = PeaksFrom(t[q], xs[q], i, i, os[q]);
  if (i < n)
    for (q = 0; q < S; ++q)
      top[q] = PeaksAfter(top[q], xs[q], i, n, os[q]);
}

K3_LANES_CLONES
void SamplePeaksRuns(const double* const* x, double* const* out, int streams, int n, double* top)
{
  switch (streams)
  {
  case 1: SamplePeakStreams<1>(x, out, n, top); break;
  case 2: SamplePeakStreams<2>(x, out, n, top); break;
  case 3: SamplePeakStreams<3>(x, out, n, top); break;
  case 4: SamplePeakStreams<4>(x, out, n, top); break;
  case 5: SamplePeakStreams<5>(x, out, n, top); break;
  default: SamplePeakStreams<6>(x, out, n, top); break;
  }
}
} // namespace

void CLevelMeter::PeaksOfChannel(int k, bool truePeak, const double* x, int n, double* out)
{
  // Above 96 kHz the true-peak filter has no phases and gives the sample peak.
  if (!truePeak || mTruePeak[k].GetPhases() <= 1)
  {
    double peakMax = mPeakMax[k], value = mPeakValue[k];
    SamplePeaksRun(x, n, out, peakMax, mRunPeak[k], value);
    mPeakMax[k] = peakMax;
    mPeakValue[k] = value;
    if (truePeak && n > 0)
      mTruePeak[k].mResult = value;
    return;
  }
  double peakMax = mPeakMax[k], value = mPeakValue[k], runMax = -INFINITY;
  CTruePeakFilter& tp = mTruePeak[k];
  for (int i = 0; i < n; ++i)
  {
    value = tp.Process(SafeMeterSample(x[i]));
    if (value > peakMax)
      peakMax = value;
    const double a = std::fabs(value);
    runMax = a > runMax ? a : runMax;
    if (out)
      out[i] = value;
  }
  mPeakMax[k] = peakMax;
  mPeakValue[k] = value;
  mRunPeak[k] = runMax;
}

namespace
{
// CLevelMeter::ProcessPeaksBlocks' usual case: K stereo meters (m measured channels) of sample
// peaks with outputs, straight through in one pass.
template <int K>
K3_LANES_INLINE void StereoSamplePeaks(int m, CLevelMeter* const* meters, const CLevelMeter::SPeaksRun* runs, int n)
{
  const double* x[2 * K];
  double* out[2 * K];
  for (int j = 0; j < K; ++j)
  {
    x[2 * j] = runs[j].c0;
    x[2 * j + 1] = runs[j].c1;
    out[2 * j] = runs[j].peak0;
    out[2 * j + 1] = runs[j].peak1;
  }
  double top[2 * K];
  SamplePeakStreams<2 * K>(x, out, n, top);
  for (int q = 0; q < 2 * K; ++q)
    TakeRunPeak(*meters[q / 2], q % 2, top[q], out[q][n - 1]);
  // The silent channels (at most kChannels - 2 of them, unrolled).
  for (int j = 0; j < K; ++j)
  {
    CLevelMeter& o = *meters[j];
#pragma GCC unroll 8
    for (int k = 2; k < CLevelMeter::kChannels; ++k)
    {
      if (k >= m)
        break;
      const double peakMax = o.mPeakMax[k];
      o.mPeakMax[k] = 0.0 > peakMax ? 0.0 : peakMax;
      o.mPeakValue[k] = 0.0;
    }
  }
}
} // namespace

K3_LANES_CLONES
void CLevelMeter::ProcessPeaksBlocks(int mode, bool truePeak, CLevelMeter* const* meters, const SPeaksRun* runs,
                                     int count, int n)
{
  const int m = MeasuredChannels(mode);
  if (!truePeak && m >= 2 && count >= 1 && count <= 3 && n > 0)
  {
    // The usual case, up to three stereo meters of sample peaks with outputs.
    bool outputs = true;
    for (int j = 0; j < count; ++j)
      outputs = outputs && runs[j].peak0 && runs[j].peak1;
    if (outputs)
    {
      if (count == 1)
        StereoSamplePeaks<1>(m, meters, runs, n);
      else if (count == 2)
        StereoSamplePeaks<2>(m, meters, runs, n);
      else
        StereoSamplePeaks<3>(m, meters, runs, n);
      return;
    }
  }
  // Channels of sample peaks with outputs go through one pass together; the others one by one.
  const double* x[kPeakStreams];
  double* out[kPeakStreams];
  CLevelMeter* owner[kPeakStreams];
  int channel[kPeakStreams];
  int streams = 0;
  auto together = [&]() {
    double top[kPeakStreams];
    SamplePeaksRuns(x, out, streams, n, top);
    for (int q = 0; q < streams; ++q)
    {
      CLevelMeter& o = *owner[q];
      const int k = channel[q];
      TakeRunPeak(o, k, top[q], out[q][n - 1]);
      if (truePeak)
        o.mTruePeak[k].mResult = o.mPeakValue[k];
    }
    streams = 0;
  };
  for (int j = 0; j < count; ++j)
  {
    CLevelMeter& meter = *meters[j];
    const double* in[2] = {runs[j].c0, runs[j].c1};
    double* peak[2] = {runs[j].peak0, runs[j].peak1};
    meter.mRunPeak[0] = meter.mRunPeak[1] = NAN;
    for (int k = 0; k < 2 && k < m; ++k)
    {
      if (n > 0 && peak[k] && (!truePeak || meter.mTruePeak[k].GetPhases() <= 1))
      {
        if (streams == kPeakStreams)
          together();
        x[streams] = in[k];
        out[streams] = peak[k];
        owner[streams] = &meter;
        channel[streams++] = k;
      }
      else
        meter.PeaksOfChannel(k, truePeak, in[k], n, peak[k]);
    }
    // The silent channels: without true peaks (or phases) every sample's value is 0.
    for (int k = 2; k < m && n > 0; ++k)
    {
      if (!truePeak || meter.mTruePeak[k].GetPhases() <= 1)
      {
        if (0.0 > meter.mPeakMax[k])
          meter.mPeakMax[k] = 0.0;
        meter.mPeakValue[k] = truePeak ? meter.mTruePeak[k].Process(0.0) : 0.0;
        continue;
      }
      double peakMax = meter.mPeakMax[k], value = meter.mPeakValue[k];
      for (int i = 0; i < n; ++i)
      {
        value = meter.mTruePeak[k].Process(0.0);
        if (value > peakMax)
          peakMax = value;
      }
      meter.mPeakMax[k] = peakMax;
      meter.mPeakValue[k] = value;
    }
  }
  if (streams > 0)
    together();
}

void CLevelMeter::ProcessPeaksBlock(int mode, bool truePeak, const double* c0, const double* c1, int n,
                                   double* peak0, double* peak1)
{
  CLevelMeter* self = this;
  const SPeaksRun run{c0, c1, peak0, peak1};
  ProcessPeaksBlocks(mode, truePeak, &self, &run, 1, n);
}

void CLevelMeter::ProcessPeaks(int mode, bool truePeak, double c0, double c1, double c2, double c3,
                               double c4, double c5)
{
  const double in[kChannels] = {c0, c1, c2, c3, c4, c5};
  const int n = MeasuredChannels(mode);
  for (int k = 0; k < n; ++k)
  {
    const double x = SafeMeterSample(in[k]);
    const double v = truePeak ? mTruePeak[k].Process(x) : std::fabs(x);
    if (v > mPeakMax[k])
      mPeakMax[k] = v;
    mPeakValue[k] = v;
  }
}

void CLevelMeter::UpdateIntegratedLoudness(double power)
{
  if (!mBlocks)
    return;
  if (PowerToLufs(power) >= mAbsGate)
  {
    if (mWrapped)
      mSum -= mBlocks[mWriteIndex];
    if (mSum < 0.0)
      mSum = 0.0;
    mSum += power;
    mBlocks[mWriteIndex++] = power;
  }
  const int count = mWrapped ? mCapacity : mWriteIndex;
  if (count > 0)
  {
    const double mean = mSum / count;
    mUngated = PowerToLufs(mean);
    // A block passes the relative gate when its loudness is at least ungated - 10 LU, that is
    // when its power is at least a tenth of the mean power: no logarithm per block.
    const double gatePower = mean * std::pow(10.0, mRelGate / 10.0);
    // Before the store wraps new blocks only add to its end: where the gate passes the blocks
    // it passed last time, the kept sum goes on (a wrapped store is gone through in full).
    const bool goOn = !mWrapped && mGateCount <= count && mGateHighestOut < gatePower && gatePower <= mGateLowestIn;
    if (!goOn)
      ForgetGatedSum();
    double gated = mGateSum, lowestIn = mGateLowestIn, highestOut = mGateHighestOut;
    int passed = mGatePassed;
    const double* blocks = mBlocks.get();
    for (int i = mGateCount; i < count; ++i)
    {
      const double b = blocks[i];
      if (b >= gatePower)
      {
        gated += b;
        ++passed;
        lowestIn = b < lowestIn ? b : lowestIn;
      }
      else
        highestOut = b > highestOut ? b : highestOut;
    }
    mGateCount = mWrapped ? 0 : count;
    mGatePassed = passed;
    mGateSum = gated;
    mGateLowestIn = lowestIn;
    mGateHighestOut = highestOut;
    mIntegrated = PowerToLufs(passed > 0 ? gated / passed : 0.0);
  }
  else
  {
    mUngated = mIntegrated;
  }
  if (mWriteIndex >= mCapacity)
  {
    mWriteIndex = 0;
    mWrapped = 1;
  }
}

void CLevelMeter::ForgetGatedSum()
{
  mGateCount = 0;
  mGatePassed = 0;
  mGateSum = 0.0;
  mGateLowestIn = INFINITY;
  mGateHighestOut = -INFINITY;
}

void CLevelMeter::UpdateLoudnessRange(double power) { mHistogram.Add(power); }
