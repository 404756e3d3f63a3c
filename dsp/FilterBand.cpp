#include "dsp/FilterBand.h"
#include "dsp/Units.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kTwoPi = 6.283185307179586;

template <template <int> class Design>
std::unique_ptr<Dsp::Filter> MakeDesign()
{
  return std::unique_ptr<Dsp::Filter>(
    new Dsp::FilterDesign<Design<CFilterBand::kMaxOrder>, 1, Dsp::DirectFormII>());
}

void MakeDesignSet(std::unique_ptr<Dsp::Filter>* set)
{
  using namespace Dsp::Butterworth::Design;
  set[CFilterBand::kSetBandShelf] = MakeDesign<BandShelf1>();
  set[CFilterBand::kSetHighPass] = MakeDesign<HighPass>();
  set[CFilterBand::kSetLowPass] = MakeDesign<LowPass>();
  set[CFilterBand::kSetHighShelf] = MakeDesign<HighShelf>();
  set[CFilterBand::kSetLowShelf] = MakeDesign<LowShelf>();
  set[CFilterBand::kSetBandPass] = MakeDesign<BandPass1>();
  set[CFilterBand::kSetBandStop] = MakeDesign<BandStop1>();
}

void SetDesign(Dsp::Filter& filter, double sampleRate, double order, double frequency, double widthOrGain, double gain)
{
  Dsp::Params p;
  p[0] = sampleRate;
  p[1] = order;
  p[2] = frequency;
  p[3] = widthOrGain;
  p[4] = gain;
  filter.setParams(p);
}
} // namespace

CFilterBand::CFilterBand()
  : mChannelBuffer(new double[1]{0.0})
{
  MakeDesignSet(mDesignSetA);
  MakeDesignSet(mDesignSetB);
  Reset();
}

CFilterBand::~CFilterBand() = default;

void CFilterBand::Reset()
{
  for (auto& s : mSections) s.Reset();
  mCompensation.Reset();
  mFirstOrder.Reset();
  for (int i = 0; i < kNumSetDesigns; ++i)
  {
    mDesignSetA[i]->reset();
    mDesignSetB[i]->reset();
  }
  mChannelBuffer[0] = 0.0;
}

void CFilterBand::ClearDesign()
{
  mDesign = kBell;
  mSlope = 0;
  mCompensationOn = 0;
  Reset();
}

bool CFilterBand::Setup(int design, int slope, double frequency, double gainDb, double q, double sampleRate)
{
  if (!(std::isfinite(sampleRate) && sampleRate > 0.0) || !std::isfinite(frequency) || !std::isfinite(gainDb) ||
      !std::isfinite(q))
    return false;

  const double fmax = 0.99 * sampleRate * 0.5;
  const uint32_t d = (design >= 0 && design < kNumDesigns) ? static_cast<uint32_t>(design) : static_cast<uint32_t>(kBell);
  if (d != mDesign) Reset();
  if (slope != mSlope) Reset();

  mDesign = d;
  mGain = gainDb;
  mQ = q;
  mSlope = slope;
  mSampleRate = sampleRate;
  mFrequency = std::max(std::min(frequency, fmax), 10.0);
  if (mFrequency > fmax) mFrequency = fmax; // only at rates below about 20 Hz
  mCompensationOn = 0;

  if (mDesign == kBell)
  {
    // The matched bell at the processing rate falls short of the same bell at four times the rate
    // near Nyquist: split the difference between the section's gain and a high shelf.
    CBiquad refA, refB;
    refA.Design(kBiquadMatchedPeaking, mFrequency, gainDb, q, sampleRate);
    refB.Design(kBiquadMatchedPeaking, mFrequency, gainDb, q, 4.0 * sampleRate);
    const double mA = CBiquad::MagnitudeDB(refA.mA, refA.mB, fmax, sampleRate);
    const double mB = CBiquad::MagnitudeDB(refB.mA, refB.mB, fmax, 4.0 * sampleRate);
    const double diff = mB - mA;
    mGain = gainDb - diff * 0.5;
    const double w0 = kTwoPi * mFrequency / sampleRate;
    mCompensation.DesignHighShelf(mFrequency, diff, std::sin(w0) / 0.6, sampleRate);
    mCompensationOn = 1;
  }

  UpdateCoeffs(static_cast<int>(mDesign), mSlope, mFrequency, mGain, mQ, mSampleRate);
  return true;
}

void CFilterBand::UpdateCoeffs(int design, int slope, double frequency, double gain, double q, double sampleRate)
{
  mTypeA = mTypeB = mTypeC = mTypeD = 0;
  mSectionCount = slope;
  mSkipFirstOrder = (slope & 1) ? 1 : 0;
  mOutputGain = 1.0;
  mOutputGainDb = 0.0;
  mMode = 0;

  switch (design)
  {
  case kBell: mTypeA = kBiquadMatchedPeaking; break;
  case kLowCut:
    mTypeA = kBiquadMatchedHighPass;
    mTypeB = kBiquadHighPass1;
    mSectionCount = (slope + 1) / 2;
    break;
  case kHighCut:
    mTypeA = kBiquadMatchedLowPass;
    mTypeB = kBiquadLowPass1x2;
    mSectionCount = (slope + 1) / 2;
    break;
  case kLowShelf: mTypeA = kBiquadLowShelf; break;
  case kHighShelf: mTypeA = kBiquadHighShelf; break;
  case kTilt:
    mTypeA = kBiquadHighShelf;
    mTypeB = kBiquadLowShelf;
    break;
  case kBroadTilt:
    mTypeA = kBiquadHighShelf;
    mTypeB = kBiquadLowShelf;
    mTypeC = kBiquadLowShelf;
    mTypeD = kBiquadHighShelf;
    break;
  case kBandPass:
    mTypeA = kBiquadMatchedBandPass;
    mSectionCount = slope + 1;
    break;
  case kNotch:
    mTypeA = kBiquadNotchNyquist;
    mSectionCount = slope + 1;
    break;
  case kGain: mTypeA = kBiquadGain; break;
  default: mMode = 1; break;
  }

  if (mMode == 1)
  {
    const double order = slope + 1.0;
    switch (design)
    {
    case kBWBandShelf:
      mTypeA = kSetBandShelf;
      SetDesign(*mDesignSetA[mTypeA], sampleRate, order, frequency, q / 0.7, gain);
      break;
    case kBWHighPass:
    case kBWLowPass:
    {
      mTypeA = design == kBWHighPass ? kSetHighPass : kSetLowPass;
      mTypeB = kSetBandShelf;
      const double w = (slope == 0 && q < 0.7) ? 0.7 : q;
      const double bump = w / 0.7 > k3units::kMinLevelGain ? 20.0 * std::log10(w / 0.7) : k3units::kMinLevelDb;
      SetDesign(*mDesignSetA[mTypeA], sampleRate, order, frequency, 0.0, 0.0);
      SetDesign(*mDesignSetB[mTypeB], sampleRate, 1.0, frequency, std::max(1, slope) * std::sqrt(w), bump);
      break;
    }
    case kBWLowShelf:
      mTypeA = kSetLowShelf;
      SetDesign(*mDesignSetA[mTypeA], sampleRate, order, frequency, gain, gain);
      break;
    case kBWHighShelf:
      mTypeA = kSetHighShelf;
      SetDesign(*mDesignSetA[mTypeA], sampleRate, order, frequency, gain, gain);
      break;
    case kBWTilt:
      mTypeA = kSetLowShelf;
      mTypeB = kSetHighShelf;
      SetDesign(*mDesignSetA[mTypeA], sampleRate, order, frequency, -gain, -gain);
      SetDesign(*mDesignSetB[mTypeB], sampleRate, order, frequency, gain, gain);
      break;
    default: // band-pass
      mTypeA = kSetBandPass;
      SetDesign(*mDesignSetA[mTypeA], sampleRate, order, frequency, q, q);
      break;
    }
    return;
  }

  mSections[0].Design(static_cast<uint32_t>(mTypeA), frequency, gain, q, sampleRate);
  for (int i = 1; i < 8; ++i) mSections[i].CopyCoefficients(mSections[0]);

  switch (design)
  {
  case kLowCut:
  case kHighCut:
    mFirstOrder.Design(static_cast<uint32_t>(mTypeB), frequency, gain, q, sampleRate);
    break;
  case kTilt:
    mSections[1].Design(static_cast<uint32_t>(mTypeB), frequency, -gain, q, sampleRate);
    break;
  case kBroadTilt:
  {
    double k = 0.75, q3 = 0.46;
    if (sampleRate > 48000.0)
      k = 0.85, q3 = 0.55;
    else if (sampleRate > 44100.0)
      k = 0.8, q3 = 0.48;
    mSections[0].Design(kBiquadHighShelf, 1000.0, gain, 0.36, sampleRate);
    mSections[1].Design(kBiquadLowShelf, 1000.0, -gain, 0.36, sampleRate);
    mSections[2].Design(kBiquadLowShelf, 33.0, -2.0 * gain, 0.38, sampleRate);
    mSections[3].Design(kBiquadHighShelf, 10500.0, k * gain, q3, sampleRate);
    mOutputGainDb = (3.0 - std::log10(frequency)) * 1.3333333333333333 * gain;
    mOutputGain = k3units::DbToGainOrZero(mOutputGainDb);
    break;
  }
  case kBandPass:
  case kNotch:
    for (int i = 8; i < kNumSections; ++i) mSections[i].CopyCoefficients(mSections[0]);
    break;
  default: break;
  }
}

void CFilterBand::RefreshDisplay()
{
  for (auto& s : mSections) s.GetMagnitudeDB(-1.0, mSampleRate);
  mCompensation.GetMagnitudeDB(-1.0, mSampleRate);
  mFirstOrder.GetMagnitudeDB(-1.0, mSampleRate);
}

double CFilterBand::GetMagnitudeDB(double frequency)
{
  if (!(mSampleRate > 0.0) || frequency < 0.0) return 0.0;
  const double fs = mSampleRate;
  if (mMode == 1)
  {
    auto db = [&](const Dsp::Filter* f) {
      const double m = std::abs(f->response(frequency / fs));
      return m > 1e-12 ? 20.0 * std::log10(m) : -240.0;
    };
    double sum = db(mDesignSetA[mTypeA].get());
    if (UsesDesignB()) sum += db(mDesignSetB[mTypeB].get());
    return sum;
  }
  double sum = 0.0;
  switch (mDesign)
  {
  case kBell:
    sum = mSections[0].GetMagnitudeDB(frequency, fs);
    if (mCompensationOn) sum += mCompensation.GetMagnitudeDB(frequency, fs);
    break;
  case kLowCut:
  case kHighCut:
  {
    if (!mSkipFirstOrder) sum += mFirstOrder.GetMagnitudeDB(frequency, fs);
    const int n = std::min<int>(mSectionCount, 8);
    for (int i = 0; i < n; ++i) sum += mSections[i].GetMagnitudeDB(frequency, fs);
    break;
  }
  case kTilt: sum = mSections[0].GetMagnitudeDB(frequency, fs) + mSections[1].GetMagnitudeDB(frequency, fs); break;
  case kBroadTilt:
    for (int i = 0; i < 4; ++i) sum += mSections[i].GetMagnitudeDB(frequency, fs);
    sum += mOutputGainDb;
    break;
  case kBandPass:
  case kNotch:
  {
    const int n = std::min<int>(mSectionCount, kNumSections);
    for (int i = 0; i < n; ++i) sum += mSections[i].GetMagnitudeDB(frequency, fs);
    break;
  }
  default: sum = mSections[0].GetMagnitudeDB(frequency, fs); break;
  }
  return sum;
}

void CStereoFilterBand::Mirror(const CFilterBand& band, bool clearState)
{
  if (clearState || band.mDesign != mDesign || band.mSlope != mSlope)
    for (auto& stage : mState)
      for (V2& v : stage)
        v = V2{0.0, 0.0};
  mDesign = band.mDesign;
  mSlope = band.mSlope;
  mActive = band.mMode == 0;
  mScaled = false;
  mCount = 0;
  auto add = [this](const CBiquad& q) {
    const int32_t kind =
        q.mType == kBiquadLowPass1x2 ? kTwiceSameInput : (q.mType == kBiquadLowPass2x ? kZeroStuffed : kOnce);
    mStages[mCount++] = {V2{q.mB0n, q.mB0n}, V2{q.mB1n, q.mB1n}, V2{q.mB2n, q.mB2n}, V2{q.mA1n, q.mA1n},
                         V2{q.mA2n, q.mA2n}, kind};
  };
  // The sections CFilterBand::ProcessSample runs, in its order.
  switch (band.mDesign)
  {
  case CFilterBand::kBell:
    add(band.mSections[0]);
    if (band.mCompensationOn)
      add(band.mCompensation);
    break;
  case CFilterBand::kLowCut:
  case CFilterBand::kHighCut:
    if (!band.mSkipFirstOrder)
      add(band.mFirstOrder);
    for (int i = 0; i < std::min<int>(band.mSectionCount, 8); ++i)
      add(band.mSections[i]);
    break;
  case CFilterBand::kTilt:
    add(band.mSections[0]);
    add(band.mSections[1]);
    break;
  case CFilterBand::kBroadTilt:
    for (int i = 0; i < 4; ++i)
      add(band.mSections[i]);
    mScaled = true;
    mOutputGain = band.mOutputGain;
    break;
  case CFilterBand::kBandPass:
  case CFilterBand::kNotch:
    for (int i = 0; i < std::min<int>(band.mSectionCount, CFilterBand::kNumSections); ++i)
      add(band.mSections[i]);
    break;
  default:
    add(band.mSections[0]);
    break;
  }
}

void CStereoFilterBand::ProcessRun(double* left, double* right, int n)
{
  const V2 guard = {CBiquad::kGuard, CBiquad::kGuard};
  for (int i = 0; i < mCount; ++i)
  {
    const SStage& s = mStages[i];
    V2 x1 = mState[i][0], x2 = mState[i][1], y1 = mState[i][2], y2 = mState[i][3];
    // CBiquad's tick with the input's term added last (the chain from one section's input to
    // its output is a multiplication and one addition), its state held in registers over the run.
    auto tick = [&](V2 t) {
      const V2 y = s.b0 * t + (s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2 + guard);
      x2 = x1;
      x1 = t;
      y2 = y1;
      y1 = y;
      return y;
    };
    auto run = [&](auto section) {
      for (int k = 0; k < n; ++k)
      {
        const V2 y = section(V2{left[k], right[k]} + guard);
        left[k] = y[0];
        right[k] = y[1];
      }
    };
    if (s.kind == kTwiceSameInput)
      run([&](V2 t) {
        tick(t);
        return tick(t);
      });
    else if (s.kind == kZeroStuffed)
      run([&](V2 t) {
        const V2 y = tick(t);
        tick(guard);
        return y * 2.0;
      });
    else
      run(tick);
    mState[i][0] = x1;
    mState[i][1] = x2;
    mState[i][2] = y1;
    mState[i][3] = y2;
  }
  if (mScaled)
    for (int k = 0; k < n; ++k)
    {
      left[k] *= mOutputGain;
      right[k] *= mOutputGain;
    }
}

// --- Bands in series --------------------------------------------------------------------------
//
// The sections of the bands in series form a pipeline: lanes 2i and 2i + 1 carry section i's left
// and right, and section i works on sample t - i while section 0 takes sample t, so each step
// runs every section at once, two sections to a vector of four. Each lane does CStereoFilterBand's
// arithmetic for its section (a band's output gain is a factor after its last section, 1 after
// the others), so the values are the same bit for bit. The first and the last few samples of a
// run, where the pipeline fills and drains, go section by section.

namespace
{
typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));
using k3lanes::M;

struct SSeries
{
  static constexpr int kMaxSections = 8;
  static constexpr int kLanes = 2 * kMaxSections;
  // Per lane: coefficients, the factor after the section, and x1, x2, y1, y2 (with room for the
  // lanes of spare sections after the last).
  static constexpr int kRoom = kLanes + 8;
  alignas(32) double b0[kRoom], b1[kRoom], b2[kRoom], a1[kRoom], a2[kRoom], scale[kRoom];
  alignas(32) double x1[kRoom], x2[kRoom], y1[kRoom], y2[kRoom];
  int count = 0;

  V2 Get(const double* p, int i) const
  {
    V2 v;
    std::memcpy(&v, p + 2 * i, sizeof v);
    return v;
  }
  static void Put(double* p, int i, V2 v) { std::memcpy(p + 2 * i, &v, sizeof v); }

  // Section i on one input (guard added), its factor applied: CStereoFilterBand's tick.
  V2 Tick(int i, V2 t)
  {
    const V2 guard = {CBiquad::kGuard, CBiquad::kGuard};
    const V2 y = Get(b0, i) * t +
                 (Get(b1, i) * Get(x1, i) + Get(b2, i) * Get(x2, i) - Get(a1, i) * Get(y1, i) - Get(a2, i) * Get(y2, i) +
                  guard);
    Put(x2, i, Get(x1, i));
    Put(x1, i, t);
    Put(y2, i, Get(y1, i));
    Put(y1, i, y);
    return y * Get(scale, i);
  }
};

typedef double V8 __attribute__((vector_size(64)));
typedef long long M8 __attribute__((vector_size(64)));

template <class W>
K3_LANES_INLINE W LoadLanes(const double* p)
{
  W v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class W>
K3_LANES_INLINE void StoreLanes(double* p, const W& v)
{
  std::memcpy(p, &v, sizeof v);
}
// The lanes of a step's inputs: the last two lanes of a (the section before the vector's first,
// or the new sample) and the first ones of b.
K3_LANES_INLINE V4 NextInputs(V4 a, V4 b) { return K3_LANES_SHUFFLE(a, b, 2, 3, 4, 5); }
K3_LANES_INLINE V8 NextInputs(V8 a, V8 b)
{
#if defined(__clang__)
  return __builtin_shufflevector(a, b, 6, 7, 8, 9, 10, 11, 12, 13);
#else
  return __builtin_shuffle(a, b, M8{6, 7, 8, 9, 10, 11, 12, 13});
#endif
}
// The first vector's inputs: the new sample's pair, then the first lanes of b.
K3_LANES_INLINE V4 FirstInputs(double left, double right, V4 b)
{
  const V4 x = {left, right, 0.0, 0.0};
  return K3_LANES_SHUFFLE(x, b, 0, 1, 4, 5);
}
K3_LANES_INLINE V8 FirstInputs(double left, double right, V8 b)
{
  const V8 x = {left, right};
#if defined(__clang__)
  return __builtin_shufflevector(x, b, 0, 1, 8, 9, 10, 11, 12, 13);
#else
  return __builtin_shuffle(x, b, M8{0, 1, 8, 9, 10, 11, 12, 13});
#endif
}

// Steps first .. last - 1 of the pipeline of V vectors W (the last sections maybe spares that take
// no part): in holds the lanes of the first step's inputs (guard added); on return out holds those
// of the last step's outputs. Scaled: some section has a factor other than 1 after it.
template <class W, int V, bool Scaled>
K3_LANES_INLINE void SeriesStepsLanes(SSeries& s, double* left, double* right, int first, int last, const double* in,
                                      double* out)
{
  constexpr int N = sizeof(W) / sizeof(double);
  const W guard = W{} + CBiquad::kGuard;
  // The state in registers; the coefficients are read where they are used (memory operands: four
  // vectors of state each and the inputs fill the sixteen registers of AVX2).
  W x1[V], x2[V], y1[V], y2[V];
  for (int v = 0; v < V; ++v)
  {
    x1[v] = LoadLanes<W>(s.x1 + N * v), x2[v] = LoadLanes<W>(s.x2 + N * v);
    y1[v] = LoadLanes<W>(s.y1 + N * v), y2[v] = LoadLanes<W>(s.y2 + N * v);
  }
  auto c = [](const double* p, int v) { return LoadLanes<W>(p + N * v); };
  const int lastLane = 2 * (s.count - 1); // the last section's left lane
  const int delay = s.count - 1;
  W t[V], o[V] = {}; // (at least one step runs)
  for (int v = 0; v < V; ++v)
    t[v] = LoadLanes<W>(in + N * v);
  for (int step = first; step < last; ++step)
  {
    for (int v = 0; v < V; ++v)
    {
      const W y = c(s.b0, v) * t[v] +
                  (c(s.b1, v) * x1[v] + c(s.b2, v) * x2[v] - c(s.a1, v) * y1[v] - c(s.a2, v) * y2[v] + guard);
      x2[v] = x1[v];
      x1[v] = t[v];
      y2[v] = y1[v];
      y1[v] = y;
      // A factor of 1 changes nothing: without one other, none is applied.
      o[v] = Scaled ? y * c(s.scale, v) : y;
    }
    const int k = step - delay;
    left[k] = o[lastLane / N][lastLane % N];
    right[k] = o[lastLane / N][lastLane % N + 1];
    // Each section's output moves on to the next section; the next sample enters section 0.
    if (step + 1 < last)
    {
      t[0] = FirstInputs(left[step + 1], right[step + 1], o[0]) + guard;
      for (int v = 1; v < V; ++v)
        t[v] = NextInputs(o[v - 1], o[v]) + guard;
    }
  }
  for (int v = 0; v < V; ++v)
  {
    StoreLanes(out + N * v, o[v]);
    StoreLanes(s.x1 + N * v, x1[v]), StoreLanes(s.x2 + N * v, x2[v]);
    StoreLanes(s.y1 + N * v, y1[v]), StoreLanes(s.y2 + N * v, y2[v]);
  }
}

// The pipeline's steps for its sections: four lanes to a vector (two sections), or eight where
// the processor has AVX-512 (built without contraction into fused multiply-adds: the same bits).
template <class W, bool Scaled>
K3_LANES_INLINE void SeriesStepsFor(SSeries& s, double* left, double* right, int first, int last, const double* in,
                                    double* out)
{
  constexpr int N = sizeof(W) / sizeof(double);
  if constexpr (N == 8)
  {
    if (s.count <= 4)
      SeriesStepsLanes<W, 1, Scaled>(s, left, right, first, last, in, out);
    else
      SeriesStepsLanes<W, 2, Scaled>(s, left, right, first, last, in, out);
  }
  else
    switch ((s.count + 1) / 2)
    {
    case 1: SeriesStepsLanes<W, 1, Scaled>(s, left, right, first, last, in, out); break;
    case 2: SeriesStepsLanes<W, 2, Scaled>(s, left, right, first, last, in, out); break;
    case 3: SeriesStepsLanes<W, 3, Scaled>(s, left, right, first, last, in, out); break;
    default: SeriesStepsLanes<W, 4, Scaled>(s, left, right, first, last, in, out); break;
    }
}
template <class W>
K3_LANES_INLINE void SeriesStepsWith(SSeries& s, double* left, double* right, int first, int last, const double* in,
                                     double* out, bool scaled)
{
  if (scaled)
    SeriesStepsFor<W, true>(s, left, right, first, last, in, out);
  else
    SeriesStepsFor<W, false>(s, left, right, first, last, in, out);
}
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
  !defined(__SANITIZE_ADDRESS__)
__attribute__((target("arch=x86-64-v4"), flatten)) void SeriesSteps(SSeries& s, double* left, double* right, int first,
                                                                   int last, const double* in, double* out, bool scaled)
{
  if (s.count <= 2)
    SeriesStepsWith<V4>(s, left, right, first, last, in, out, scaled);
  else
    SeriesStepsWith<V8>(s, left, right, first, last, in, out, scaled);
}
__attribute__((target("avx2"), flatten)) void SeriesSteps(SSeries& s, double* left, double* right, int first, int last,
                                                         const double* in, double* out, bool scaled)
{
  SeriesStepsWith<V4>(s, left, right, first, last, in, out, scaled);
}
__attribute__((target("default"), flatten)) void SeriesSteps(SSeries& s, double* left, double* right, int first,
                                                            int last, const double* in, double* out, bool scaled)
{
  SeriesStepsWith<V4>(s, left, right, first, last, in, out, scaled);
}
#else
__attribute__((flatten)) void SeriesSteps(SSeries& s, double* left, double* right, int first, int last,
                                          const double* in, double* out, bool scaled)
{
  SeriesStepsWith<V4>(s, left, right, first, last, in, out, scaled);
}
#endif
} // namespace

void CStereoFilterBand::ProcessSeries(CStereoFilterBand* const* bands, int count, double* left, double* right, int n)
{
  int sections = 0;
  bool once = true;
  for (int b = 0; b < count; ++b)
  {
    sections += bands[b]->mCount;
    for (int i = 0; i < bands[b]->mCount; ++i)
      once = once && bands[b]->mStages[i].kind == kOnce;
  }
  const int S = sections;
  if (!once || S < 2 || S > SSeries::kMaxSections || n < S)
  {
    for (int b = 0; b < count; ++b)
      bands[b]->ProcessRun(left, right, n);
    return;
  }

  // The sections' coefficients and state in lanes; spare sections after the last (up to a whole
  // vector of eight lanes) compute nothing that is used.
  SSeries s;
  s.count = S;
  const V2 one = {1.0, 1.0}, zero = {0.0, 0.0};
  auto section = [&](int i, const SStage* st, const V2* state, V2 factor) {
    SSeries::Put(s.b0, i, st ? st->b0 : zero), SSeries::Put(s.b1, i, st ? st->b1 : zero);
    SSeries::Put(s.b2, i, st ? st->b2 : zero), SSeries::Put(s.a1, i, st ? st->a1 : zero);
    SSeries::Put(s.a2, i, st ? st->a2 : zero), SSeries::Put(s.scale, i, factor);
    SSeries::Put(s.x1, i, state ? state[0] : zero), SSeries::Put(s.x2, i, state ? state[1] : zero);
    SSeries::Put(s.y1, i, state ? state[2] : zero), SSeries::Put(s.y2, i, state ? state[3] : zero);
  };
  bool scaled = false;
  for (int b = 0, i = 0; b < count; ++b)
  {
    const CStereoFilterBand& band = *bands[b];
    for (int j = 0; j < band.mCount; ++j, ++i)
    {
      const bool last = band.mScaled && j == band.mCount - 1;
      scaled |= last && band.mOutputGain != 1.0;
      section(i, &band.mStages[j], band.mState[j], last ? V2{band.mOutputGain, band.mOutputGain} : one);
    }
  }
  const V8 none = {};
  for (double* lanes : {s.b0, s.b1, s.b2, s.a1, s.a2, s.scale, s.x1, s.x2, s.y1, s.y2})
    std::memcpy(lanes + 2 * S, &none, sizeof none);

  const V2 guard = {CBiquad::kGuard, CBiquad::kGuard};
  // Filling: section i takes samples 0 .. S - 2 - i, one section at a time.
  V2 fill[SSeries::kMaxSections][SSeries::kMaxSections];
  for (int i = 0; i + 1 < S; ++i)
    for (int k = 0; k + i + 1 < S; ++k)
      fill[i][k] = s.Tick(i, (i == 0 ? V2{left[k], right[k]} : fill[i - 1][k]) + guard);
  // The pipeline from step S - 1 (section i on sample S - 1 - i) to step n - 1.
  alignas(64) double first[SSeries::kLanes] = {}, last[SSeries::kLanes];
  for (int i = 0; i < S; ++i)
    SSeries::Put(first, i, (i == 0 ? V2{left[S - 1], right[S - 1]} : fill[i - 1][S - 1 - i]) + guard);
  SeriesSteps(s, left, right, S - 1, n, first, last, scaled);
  // Draining: section i (from 1) takes samples n - i .. n - 1, the first from the last step.
  V2 drain[SSeries::kMaxSections][SSeries::kMaxSections];
  for (int i = 1; i < S; ++i)
    for (int m = 0; m < i; ++m)
      drain[i][m] = s.Tick(i, (m == 0 ? s.Get(last, i - 1) : drain[i - 1][m - 1]) + guard);
  for (int m = 0; m + 1 < S; ++m)
  {
    left[n - S + 1 + m] = drain[S - 1][m][0];
    right[n - S + 1 + m] = drain[S - 1][m][1];
  }

  // The state back to the bands.
  for (int b = 0, i = 0; b < count; ++b)
  {
    CStereoFilterBand& band = *bands[b];
    for (int j = 0; j < band.mCount; ++j, ++i)
    {
      band.mState[j][0] = s.Get(s.x1, i), band.mState[j][1] = s.Get(s.x2, i);
      band.mState[j][2] = s.Get(s.y1, i), band.mState[j][3] = s.Get(s.y2, i);
    }
  }
}
