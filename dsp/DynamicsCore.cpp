#include "dsp/DynamicsCore.h"
#include "dsp/RunLanes.h"
#include "dsp/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace
{
// Lines 0, 1 look-ahead; 2, 3 completion of the main pair; 4, 5 unprocessed pair; 6-9 detector
// pairs; 10, 11 idle; 12, 13 wet pair; 14, 15 gains.
enum ELine
{
  kLookL = 0, kLookR, kMainCompL, kMainCompR, kDryL, kDryR, kDetL, kDetR, kPreL, kPreR,
  kIdleL, kIdleR, kWetCompL, kWetCompR, kGainCompL, kGainCompR
};

// 11: a gain through the bypass crossfade b (1 processes, 0 bypasses), held at the floor first
// when one applies.
template <class WithFloor, class Lane, class G, class B>
K3_LANES_INLINE G CrossfadedGain(WithFloor, Lane lane, G g, double floor, B b)
{
  if constexpr (WithFloor::value)
    g = k3lanes::Max(g, k3lanes::Fill(lane, floor));
  return g * b + (1.0 - b);
}
} // namespace

CDynamicsCore::CDynamicsCore()
{
  for (auto& b : mDEQPrefilter)
    b.Clear();
}

void CDynamicsCore::PanGains(double p, double& first, double& second)
{
  first = second = 1.0;
  auto law = [](double pct) { return k3units::DbToGain(k3units::kMinLevelDb * std::pow(std::fabs(pct) / 100.0, 4.0)); };
  if (p < 0.0)
    second = p > -100.0 ? law(p) : 0.0;
  else if (p > 0.0)
    first = p < 100.0 ? law(p) : 0.0;
}

int CDynamicsCore::WindowSamplesFor(double windowMs) const
{
  const double nd = windowMs / 1000.0 * mSampleRate;
  return std::isfinite(nd) && nd > 0.0 ? static_cast<int>(std::min(nd, 1e9)) : 0;
}

double CDynamicsCore::DelayLineFill(int line) { return line == kGainCompL || line == kGainCompR ? 1.0 : 0.0; }

bool CDynamicsCore::SetLookAheadWindow(double windowMs, CSpareBuffer* spares)
{
  const int n = WindowSamplesFor(windowMs);
  const int ng = static_cast<int>(0.1 * mSampleRate);

  // All rings or none: when one cannot be had, every line keeps the previous window.
  double* rings[kNumDelayLines] = {};
  bool ok = true;
  for (int i = 0; i < kNumDelayLines && ok; ++i)
    if (!mDelayLines[i].mRing || mDelayLines[i].mLength != n)
    {
      if (spares)
        ok = spares[i].Fits(n);
      else
        ok = (rings[i] = new (std::nothrow) double[std::max(n, 1)]) != nullptr;
    }
  if (!ok)
  {
    for (auto* ring : rings)
      delete[] ring;
    return false;
  }
  for (int i = 0; i < kNumDelayLines; ++i)
  {
    CDelayLine& line = mDelayLines[i];
    if (!line.mRing || line.mLength != n)
    {
      const double fill = DelayLineFill(i);
      // A spare made with the line's fill (off the processing lock) is not filled again.
      const bool filled = spares && spares[i].Holds(fill) && n > 0;
      if (spares)
        spares[i].Exchange(line.mRing, line.mLength);
      else
      {
        delete[] line.mRing;
        line.mRing = rings[i];
        line.mLength = n;
      }
      if (!filled)
      {
        line.mRing[0] = 0.0;
        if (n > 0)
          std::fill(line.mRing, line.mRing + n, fill);
      }
      line.mWriteIndex = 0;
      line.mReadPos = 0.0;
    }
    line.SetLength(n, 0.0, ng); // same length now: only restarts the glide
  }
  return true;
}

bool CDynamicsCore::SetLookAhead(int budget, double windowMs, double lookAheadMs, CSpareBuffer* spares)
{
  if (windowMs != mLookAheadWindowMs)
  {
    if (!SetLookAheadWindow(windowMs, spares))
      return false;
    mLookAheadWindowMs = windowMs;
  }
  mLookAheadBudget = budget;
  mLookAheadMs = lookAheadMs;
  ApplyDelayTargets();
  return true;
}

// Three targets: the look-ahead, the window less the look-ahead, the whole window. The lines of
// one target (all of one length, with one glide) advance together by the first line's step; the
// other lines' own positions are not kept.
void CDynamicsCore::ApplyDelayTargets()
{
  const double ld = mLookAheadMs / 1000.0 * mSampleRate;
  const int W = GetWindowSamples();
  // The look-ahead never exceeds the window that was actually allocated.
  const int L = std::isfinite(ld) && ld > 0.0 ? static_cast<int>(std::min(ld, static_cast<double>(W))) : 0;
  for (int i = 0; i < kNumDelayLines; ++i)
  {
    double target;
    switch (i)
    {
    case kLookL: case kLookR: case kIdleL: case kIdleR: target = L; break;
    case kMainCompL: case kMainCompR: case kWetCompL: case kWetCompR: case kGainCompL: case kGainCompR: target = W - L; break;
    default: target = W; break;
    }
    mDelayLines[i].SetTarget(target);
  }
}

void CDynamicsCore::Reset(double sampleRate)
{
  mSampleRate = sampleRate;
  for (auto& gc : mGainComputers)
    gc.Setup(sampleRate);

  mLookAheadWindowMs = 0.0;
  SetLookAheadWindow(0.0);

  static const int kLaneOrder[4] = {0, 2, 1, 3};
  for (int k = 0; k < 4; ++k)
  {
    for (int lane : kLaneOrder)
      mEQBands[lane * 4 + k].ClearDesign();
    mEQStereo[k].Mirror(mEQBands[k], true);
    mEQBandOn[k] = 0;
  }

  for (auto& s : mSaturators)
    s.Reset();
  for (auto& b : mDEQBands)
    b.Reset(sampleRate);

  mDEQActive = 0;
  mDEQGainDb = 0.0;
  mDEQGain = 1.0;
  mDEQMaxGrDb = -9.0;
  mDEQMaxGr = 0.35481338923357547;
  for (auto& b : mDEQPrefilter)
    b.Clear();
  mDEQPrefilterActive = 0;
}

void CDynamicsCore::ClearState()
{
  for (int i = 0; i < kNumDelayLines; ++i)
    mDelayLines[i].ClearHeld(DelayLineFill(i));
  for (auto& gc : mGainComputers)
    gc.ClearState();
  for (auto& w : mDetectorWindows)
    w.Clear();
  for (auto& b : mEQBands)
    b.Reset();
  for (auto& b : mEQStereo)
    b.ClearState();
  for (auto& s : mSaturators)
    s.ClearState();
  for (auto& b : mDEQBands)
    b.ClearState();
  for (auto& b : mDEQPrefilter)
    b.Reset();
  mDetLevel[0] = mDetLevel[1] = 0.0;
  mGain[0] = mGain[1] = 1.0;
  mOut[0] = mOut[1] = 0.0;
  mRawGain[0] = mRawGain[1] = 1.0;
}

int CDynamicsCore::DetectorWindowSamples(int measurementMode, double rmsTimeMs) const
{
  switch (measurementMode)
  {
  case kSL: return CLoudnessWindow::LengthFor(3, 3.0, mSampleRate);
  case kML: return CLoudnessWindow::LengthFor(2, 0.4, mSampleRate);
  case kRMS: return CLoudnessWindow::LengthFor(0, rmsTimeMs / 1000.0, mSampleRate);
  default: return 0;
  }
}

bool CDynamicsCore::SetDetector(int measurementMode, int processingMode, double levelDb, double levelMinimumDb,
                                double rmsTimeMs, double linkPct, CSpareBuffer* spares)
{
  mDetectorLevelGain = k3units::DbToGainOrZero(levelDb, levelMinimumDb);
  mProcessingMode = processingMode;
  mLinkPct = linkPct;
  mLinkFraction = linkPct / 100.0;
  if ((processingMode == kDetStereo || processingMode == kDetMidSide) && linkPct < 100.0)
    mDualGainComputers = 1;

  const int n = DetectorWindowSamples(measurementMode, rmsTimeMs);
  if (n > 0 && spares)
    for (int k = 0; k < 2; ++k)
      if (mDetectorWindows[k].GetLength() != n && !spares[k].Fits(n))
        return false; // the windows wait for buffers of the new length; so do the settings using them
  mMeasurementMode = measurementMode;
  mRMSTimeMs = rmsTimeMs;
  const double r = mSampleRate;
  for (int k = 0; k < 2; ++k)
  {
    CLoudnessWindow& w = mDetectorWindows[k];
    CSpareBuffer* spare = spares ? &spares[k] : nullptr;
    switch (measurementMode)
    {
    case kSL: w.Setup(3, 3.0, r, spare); break;
    case kML: w.Setup(2, 0.4, r, spare); break;
    case kRMS: w.Setup(0, rmsTimeMs / 1000.0, r, spare); break;
    default: break;
    }
  }
  return true;
}

void CDynamicsCore::SetDetectorEQBand(int band, int mode, int type, double frequencyHz, double q, double gainDb)
{
  if (band < 0 || band > 3)
    return;
  mEQBandOn[band] = mode > 0;
  int design = 0, slope = 0;
  if (type >= 0 && type <= 11)
  {
    design = kEQTypeDesign[type];
    slope = kEQTypeSlope[type];
  }
  for (int lane : {0, 2, 1, 3})
    if (mEQBands[lane * 4 + band].Setup(design, slope, frequencyHz, gainDb, q, mSampleRate) && lane == 1)
      mEQBandSettings[band] = {design, slope, frequencyHz, gainDb, q, mSampleRate};
  mEQStereo[band].Mirror(mEQBands[band]);
}

void CDynamicsCore::SetDynamicEQ(int type, bool active, bool prefilterActive, double frequencyHz, double q,
                                 double gainDb, double maxGrDb)
{
  // Bands and detector filters that come back into use start from silence: nothing of their last
  // use is heard.
  if (active && !mDEQActive)
    for (auto& b : mDEQBands)
      b.ClearState();
  if (active && prefilterActive && !(mDEQActive && mDEQPrefilterActive))
    for (auto& b : mDEQPrefilter)
      b.Reset();
  mDEQActive = active;
  mDEQGainDb = gainDb;
  mDEQGain = k3units::DbToGain(gainDb);
  mDEQMaxGrDb = maxGrDb;
  mDEQMaxGr = k3units::DbToGain(maxGrDb);
  for (auto& b : mDEQBands)
    b.Setup(type, frequencyHz, q);
  mDEQPrefilterActive = prefilterActive;
  const int pfType = DEQPrefilterType(type);
  for (auto& b : mDEQPrefilter)
    b.Design(static_cast<unsigned>(pfType), frequencyHz, 0.0, q, mSampleRate);
}

void CDynamicsCore::SetGainCurve(const SGainCurveSettings& s)
{
  mMaxGrActive = s.maxGrDb > -96.0;
  mMaxGr = k3units::DbToGain(s.maxGrDb);

  mInputGain = k3units::DbToGainOrZero(s.inputDb, s.inputMinDb);
  PanGains(s.inputPanPct, mInputPanLeft, mInputPanRight);
  mOutputGain = k3units::DbToGainOrZero(s.outputDb, s.outputMinDb);
  PanGains(s.outputPanPct, mOutputPanLeft, mOutputPanRight);

  const double R = CGainComputer::SanitiseRatio(s.ratio);
  if (s.autoWetGain >= 1 && s.curveMode != 1)
    mWetGain = k3units::DbToGain(s.thresholdDb / R - s.thresholdDb);
  else
    mWetGain = k3units::DbToGainOrZero(s.wetGainDb, s.wetGainMinDb);
  PanGains(s.wetMSPanPct, mWetMidGain, mWetSideGain);

  mDryGain = k3units::DbToGainOrZero(s.dryGainDb, s.dryGainMinDb);
  PanGains(s.dryMSPanPct, mDryMidGain, mDrySideGain);

  // Saturators that come back into use (from Off or from no drive) start without history: nothing
  // of their last use is heard.
  const bool saturating = mSatMode > 0 && mSaturators[0].Driven();
  mSatMode = s.satMode;
  for (auto& sat : mSaturators)
  {
    sat.Setup(s.satMode, s.satStages, s.satEvenPct, s.satOddPct);
    if (!saturating && mSatMode > 0 && sat.Driven())
      sat.ClearState();
  }

  auto shape = [](double pct, double* out) {
    const double f = pct / 100.0;
    out[0] = f >= 0.0 ? 1.0 + 9.0 * std::fabs(f) : 1.0 / (1.0 + 9.0 * std::fabs(f));
    out[1] = f;
  };
  for (auto& gc : mGainComputers)
  {
    gc.mFeedback = s.curveMode == 3;
    gc.mTransferMode = s.curveMode == 3 ? 0 : s.curveMode;
    gc.mThresholdDb = s.curveMode == 1 ? -s.compressionDb : s.thresholdDb;
    gc.mRatio = s.ratio;
    gc.mKneeDb = s.kneeDb;
    gc.mAttackMs = s.attackMs;
    gc.mHoldMs = s.holdMs;
    gc.mReleaseMs = s.releaseMs;
    gc.mAttackDelayMs = s.attackDelayMs;
    gc.mAutoRelease = s.autoRelease;
    shape(s.attackShapePct, gc.mAttackShape);
    shape(s.releaseShapePct, gc.mReleaseShape);
    gc.mAttackCustom = s.attackCustom;
    gc.mReleaseCustom = s.releaseCustom;
    gc.mTensionKnee = s.tensionKnee;
    gc.mTensionLow = s.tensionLow;
    gc.mTensionHigh = s.tensionHigh;
    gc.mMaxGrDb = s.maxGrDb;
    gc.ShareCurvePieces(mGainComputers[0]); // same settings: the first computer's tables serve all
    gc.SetStaticCurve();
  }
}

CDynamicsCore::SRampedGains CDynamicsCore::RampedGains(double b) const
{
  const double bb = 1.0 - b;
  auto ramped = [b, bb](double x) { return x * b + bb; };
  return {ramped(mInputGain),  ramped(mInputPanLeft), ramped(mInputPanRight), ramped(mWetMidGain),
          ramped(mWetSideGain), ramped(mDryMidGain),  ramped(mDrySideGain),   ramped(mWetGain),
          ramped(mOutputGain), ramped(mOutputPanLeft), ramped(mOutputPanRight)};
}

void CDynamicsCore::ProcessSample(int detectorMode, int monitorMode, int mainProcessingMode, bool stereo, double mainL,
                                  double mainR, double sideL, double sideR, double mixPct, double bypass,
                                  double mainRamp, double detectorRamp, double deltaRamp)
{
  const double x[4] = {k3units::Finite(mainL), k3units::Finite(mainR), k3units::Finite(sideL), k3units::Finite(sideR)};
  double o[2], mainIn[2], gain[2], level[2], rawGainMin, detector[2], io[2];
  const SRunInput in{detectorMode, monitorMode, mainProcessingMode, stereo, mixPct, &x[0], &x[1], &x[2], &x[3],
                     &bypass, &mainRamp, &detectorRamp, &deltaRamp, true};
  const SRunOutput out{{&o[0], &o[1]},         {&mainIn[0], &mainIn[1]},     {&gain[0], &gain[1]},
                       {&level[0], &level[1]}, &rawGainMin, {&detector[0], &detector[1]}, {&io[0], &io[1]}};
  ProcessRun(in, out, 1);
}

// The signal between the steps of a run.
struct CDynamicsCore::SRunState
{
  double detector[2][kMaxRun]; // after its filter, then delayed with the audio
  double preEQ[2][kMaxRun];    // before the sidechain level and the filter, then delayed
  double delayedDry[2][kMaxRun];
  const double* dry[2]; // the unprocessed input, aligned with the output
  double wet[2][kMaxRun];
  bool spectrumDone; // the detector's spectrum view was written with the detector pair
};

// Runs longer than one part.
void CDynamicsCore::ProcessRunParts(const SRunInput& in, const SRunOutput& out, int n)
{
  for (int start = 0; start < n; start += kMaxRun)
  {
    auto at = [start](auto* p) { return p + start; };
    auto rampAt = [&](const double* p) { return in.steady ? p : p + start; }; // steady: one value
    const SRunInput part{in.detectorMode,     in.monitorMode,       in.mainMode,     in.stereo,
                         in.mixPct,           at(in.mainL),         at(in.mainR),    at(in.sideL),
                         at(in.sideR),        rampAt(in.bypass),    rampAt(in.mainRamp), rampAt(in.detectorRamp),
                         rampAt(in.deltaRamp), in.steady};
    const SRunOutput partOut{{at(out.out[0]), at(out.out[1])},
                             {at(out.mainIn[0]), at(out.mainIn[1])},
                             {at(out.gain[0]), at(out.gain[1])},
                             {at(out.detLevel[0]), at(out.detLevel[1])},
                             at(out.rawGainMin),
                             {at(out.detectorSpectrum[0]), at(out.detectorSpectrum[1])},
                             {at(out.ioSpectrum[0]), at(out.ioSpectrum[1])}};
    ProcessRunPart(part, partOut, std::min(kMaxRun, n - start));
  }
}

void CDynamicsCore::ProcessRunPart(const SRunInput& in, const SRunOutput& out, int n)
{
  SRunState s;
  DetectorSteps(in, out, s, n);
  if (mLookAheadBudget > 0)
    DelayAudio(in, out, s, n);
  else
  {
    s.dry[0] = in.mainL;
    s.dry[1] = in.mainR;
  }
  // Without the steps between them, the gain's application and the output steps are one pass.
  if (mDEQActive || mLookAheadBudget > 0 || (mSatMode > 0 && mSaturators[0].Driven()) || in.mainMode != kMainStereo)
  {
    GainSteps(in, out, s, n);
    OutputSteps(in, out, s, n);
  }
  else
    GainOutputSteps(in, out, s, n);
  for (int c = 0; c < 2; ++c)
  {
    mOut[c] = out.out[c][n - 1];
    mDetLevel[c] = out.detLevel[c][n - 1];
    mGain[c] = out.gain[c][n - 1];
  }
}

// Calls step(k, lane, gains, b) over the run, with the ramped gains for the bypass crossfade value
// b: four samples at a time with the gains of the run when the crossfade holds still over it,
// else one sample at a time with the gains of its own value.
template <class Step>
void CDynamicsCore::ForEachRamped(const SRunInput& in, int n, Step&& step) const
{
  const double* bypass = in.bypass;
  if (in.steady)
  {
    const double b = bypass[0];
    const SRampedGains rg = RampedGains(b);
    k3lanes::ForRun(n, [&](int k, auto lane) { step(k, lane, rg, b); });
  }
  else
    for (int k = 0; k < n; ++k)
      step(k, k3lanes::SOne{}, RampedGains(bypass[k]), bypass[k]);
}

// 1-8: input stage, detector source, processing mode, sidechain level, filter, levels.
K3_LANES_CLONES K3_LANES_FLATTEN void CDynamicsCore::DetectorSteps(const SRunInput& in, const SRunOutput& out, SRunState& s, int n)
{
  using namespace k3lanes;
  const int mode = mProcessingMode;
  double *pre0 = s.preEQ[0], *pre1 = s.preEQ[1];
  double *det0 = s.detector[0], *det1 = s.detector[1];

  // 1-4 in one pass: input stage; detector source (an internal detector hears the input gain);
  // processing mode, which mix(a, b) applies to the detector pair; sidechain level (x 1 is x).
  const bool internal = in.detectorMode == kInternal;
  const double detectorGain = in.detectorMode == kSidechain ? mDetectorLevelGain : 1.0;
  const double *mainL = in.mainL, *mainR = in.mainR, *sideL = in.sideL, *sideR = in.sideR;
  double *mainIn0 = out.mainIn[0], *mainIn1 = out.mainIn[1];
  double *level0 = out.detLevel[0], *level1 = out.detLevel[1];
  double *spectrumPre = out.detectorSpectrum[0], *spectrumPost = out.detectorSpectrum[1];
  const bool linked = mode == kDetStereo || mode == kDetMidSide;
  const double link = mLinkFraction, unlinked = 1.0 - link;
  // 6-8: levels of the filtered signal, measured, and the detector mix of a stereo or mid/side
  // pair.
  // mixed 2: a full link of finite levels, where m link + (1 - link) a is m + 0 a, m.
  auto levels = [&](auto mixed, int k, auto a, auto b) {
    if constexpr (decltype(mixed)::value == 2)
      a = b = Max(a, b);
    else if constexpr (decltype(mixed)::value)
    {
      const auto m = Max(a, b);
      a = m * link + unlinked * a;
      b = m * link + unlinked * b;
    }
    Put(level0 + k, a);
    Put(level1 + k, b);
  };
  // Without a filter or a delay after them, a linked pair's peak levels and its spectrum view
  // are taken in the same pass (withPair).
  bool filtered = mDEQActive && mDEQPrefilterActive;
  for (int band = 0; band < 4; ++band)
    filtered |= mEQBandOn[band] != 0;
  const bool pairInPass = linked && !filtered && mMeasurementMode == kPeak && mLookAheadBudget <= 0;
  s.spectrumDone = pairInPass;
  // withPair 1, or 2 where the output steps' monitor blend (the detector signal's last reader
  // then) leaves the main signal alone: the detector signal is not written.
  const bool blended = !(in.steady && in.mainRamp[0] == 1.0 && in.detectorRamp[0] == 0.0 && in.deltaRamp[0] == 0.0);
  auto choosePair = [&](auto f) {
    if (!pairInPass)
      f(std::integral_constant<int, 0>{});
    else if (blended)
      f(std::integral_constant<int, 1>{});
    else
      f(std::integral_constant<int, 2>{});
  };
  // withGains: the input stage's and the sidechain level's gains; without them each is 1 over the
  // run (x 1 is x).
  // pairMix: how levels mixes the pair (withPair).
  auto sourceWith = [&](auto mix, auto withPair, auto withGains, auto pairMix) {
    ForEachRamped(in, n, [&](int k, auto lane, const SRampedGains& rg, double) {
      constexpr bool gains = decltype(withGains)::value;
      const double gIn = rg.input;
      auto xL = Get(lane, mainL + k), xR = Get(lane, mainR + k);
      auto a = Get(lane, sideL + k), b = Get(lane, sideR + k);
      if constexpr (gains)
      {
        xL = gIn * rg.inputPanLeft * xL;
        xR = gIn * rg.inputPanRight * xR;
        const double gSide = internal ? gIn : 1.0;
        a = a * gSide;
        b = b * gSide;
      }
      Put(mainIn0 + k, xL);
      Put(mainIn1 + k, xR);
      mix(a, b);
      if constexpr (!decltype(withPair)::value) // else nothing reads them
      {
        Put(pre0 + k, a);
        Put(pre1 + k, b);
      }
      auto da = a, db = b;
      if constexpr (gains)
      {
        da = a * detectorGain;
        db = b * detectorGain;
      }
      if constexpr (static_cast<int>(decltype(withPair)::value) != 2)
      {
        Put(det0 + k, da);
        Put(det1 + k, db);
      }
      if constexpr (decltype(withPair)::value)
      {
        levels(pairMix, k, Abs(da), Abs(db));
        Put(spectrumPre + k, 0.5 * (a + b));
        Put(spectrumPost + k, 0.5 * (da + db));
      }
    });
  };
  auto source = [&](auto mix, auto withPair) { sourceWith(mix, withPair, std::true_type{}, std::true_type{}); };
  switch (in.stereo ? mode : kDetStereo)
  {
  case kDetMidSide:
    choosePair([&](auto withPair) {
      source(
          [](auto& a, auto& b) {
            const auto L = a;
            a = (L + b) / 2.0;
            b = (L - b) / 2.0;
          },
          withPair);
    });
    break;
  case kDetLeft: source([](auto&, auto& b) { b = Zero(b); }, std::false_type{}); break;
  case kDetRight: source([](auto& a, auto&) { a = Zero(a); }, std::false_type{}); break;
  case kDetMid:
    source(
        [](auto& a, auto& b) {
          a = (a + b) / 2.0;
          b = Zero(b);
        },
        std::false_type{});
    break;
  case kDetSide:
    source(
        [](auto& a, auto& b) {
          b = (a - b) / 2.0;
          a = Zero(a);
        },
        std::false_type{});
    break;
  default:
  {
    const SRampedGains rg = RampedGains(in.bypass[0]);
    const double gSide = internal ? rg.input : 1.0;
    const bool unity = in.steady && rg.input * rg.inputPanLeft == 1.0 && rg.input * rg.inputPanRight == 1.0 &&
                       gSide == 1.0 && detectorGain == 1.0;
    choosePair([&](auto withPair) {
      if (!unity)
        source([](auto&, auto&) {}, withPair);
      else if (link == 1.0) // the inputs themselves, finite
        sourceWith([](auto&, auto&) {}, withPair, std::false_type{}, std::integral_constant<int, 2>{});
      else
        sourceWith([](auto&, auto&) {}, withPair, std::false_type{}, std::true_type{});
    });
    break;
  }
  }

  // 5: detector filter, one filter at a time over the run (none while no filter is on).
  if (mDEQActive && mDEQPrefilterActive)
    for (int c = 0; c < 2; ++c)
    {
      CBiquad& f = mDEQPrefilter[c];
      double* x = s.detector[c];
      for (int k = 0; k < n; ++k)
        x[k] = f.ProcessSample(x[k]);
    }
  else if (filtered)
  {
    // Neighbouring stereo bands run as one series.
    CStereoFilterBand* series[4];
    int count = 0;
    for (int band = 0; band < 4; ++band)
      if (mEQBandOn[band] && mEQStereo[band].Active())
        series[count++] = &mEQStereo[band];
      else if (mEQBandOn[band])
      {
        CStereoFilterBand::ProcessSeries(series, count, det0, det1, n);
        count = 0;
        for (int c = 0; c < 2; ++c)
        {
          CFilterBand& f = mEQBands[8 * c + band];
          double* x = s.detector[c];
          for (int k = 0; k < n; ++k)
            x[k] = f.ProcessSample(x[k]);
        }
      }
    CStereoFilterBand::ProcessSeries(series, count, det0, det1, n);
  }

  // 6-8 (unless taken above).
  if (pairInPass)
    ;
  else if (mMeasurementMode == kPeak)
    Choose(linked, [&](auto mixed) {
      ForRun(n, [&](int k, auto lane) { levels(mixed, k, Abs(Get(lane, det0 + k)), Abs(Get(lane, det1 + k))); });
    });
  else
  {
    for (int c = 0; c < 2; ++c)
    {
      CLoudnessWindow& w = mDetectorWindows[c];
      for (int k = 0; k < n; ++k)
      {
        w.Process(s.detector[c][k], s.detector[c][k]);
        out.detLevel[c][k] = std::sqrt(w.mMeanSquare);
      }
    }
    if (linked)
      ForRun(n, [&](int k, auto lane) { levels(std::true_type{}, k, Get(lane, level0 + k), Get(lane, level1 + k)); });
  }

  // 6: the displays' copy of a single detector channel.
  switch (mode)
  {
  case kDetLeft: case kDetMid: std::copy(det0, det0 + n, det1); break;
  case kDetRight: case kDetSide: std::copy(det1, det1 + n, det0); break;
  default: break;
  }
}

// The lines of one delay target over the run, led by the first: whole runs while the delay holds
// still, else step by step.
void CDynamicsCore::DelayRun(const SDelayed* lines, int count, int n)
{
  CDelayLine& lead = mDelayLines[lines[0].line];
  CDelayLine::SStep step;
  if (lead.AdvanceRun(n, step))
    for (int i = 0; i < count; ++i)
      mDelayLines[lines[i].line].ExchangeRun(step, lines[i].x, lines[i].y, n);
  else
    for (int k = 0; k < n; ++k)
    {
      step = lead.Advance();
      for (int i = 0; i < count; ++i)
        lines[i].y[k] = mDelayLines[lines[i].line].Exchange(step, lines[i].x[k]);
    }
}

// 9: look-ahead: audio and its companions are delayed, the detector levels are not.
K3_LANES_CLONES K3_LANES_FLATTEN void CDynamicsCore::DelayAudio(const SRunInput& in, const SRunOutput& out, SRunState& s, int n)
{
  s.dry[0] = in.mainL;
  s.dry[1] = in.mainR;
  if (mLookAheadBudget <= 0)
    return;
  // The lines of one delay target share their step (see ApplyDelayTargets).
  const SDelayed look[] = {{kLookL, out.mainIn[0], out.mainIn[0]}, {kLookR, out.mainIn[1], out.mainIn[1]}};
  DelayRun(look, 2, n);
  const SDelayed window[] = {{kDryL, in.mainL, s.delayedDry[0]},        {kDryR, in.mainR, s.delayedDry[1]},
                             {kDetL, s.detector[0], s.detector[0]}, {kDetR, s.detector[1], s.detector[1]},
                             {kPreL, s.preEQ[0], s.preEQ[0]},       {kPreR, s.preEQ[1], s.preEQ[1]}};
  DelayRun(window, 6, n);
  s.dry[0] = s.delayedDry[0];
  s.dry[1] = s.delayedDry[1];
}

// 10: the gain computers' raw gains.
bool CDynamicsCore::ComputeGains(const SRunOutput& out, int n, bool copyShared)
{
  double *G0 = out.gain[0], *G1 = out.gain[1];
  const double *level0 = out.detLevel[0], *level1 = out.detLevel[1];
  CGainComputer& gc = mGainComputers[0];
  if (mDualGainComputers)
  {
    gc.ProcessRun(level0, G0, n);
    mGainComputers[1].ProcessRun(level1, G1, n);
  }
  else
    switch (mProcessingMode)
    {
    case kDetLeft: case kDetMid:
      gc.ProcessRun(level0, G0, n);
      std::fill(G1, G1 + n, 1.0);
      break;
    case kDetRight: case kDetSide:
      std::fill(G0, G0 + n, 1.0);
      gc.ProcessRun(level1, G1, n);
      break;
    default:
      gc.ProcessRun(level0, G0, n);
      mRawGain[0] = mRawGain[1] = G0[n - 1];
      if (!copyShared)
        return true;
      std::copy(G0, G0 + n, G1);
      return false;
    }
  mRawGain[0] = G0[n - 1];
  mRawGain[1] = G1[n - 1];
  return false;
}

// 10-13: gain computers, gain application, saturation, look-ahead completion.
K3_LANES_CLONES K3_LANES_FLATTEN void CDynamicsCore::GainSteps(const SRunInput& in, const SRunOutput& out, SRunState& s, int n)
{
  ComputeGains(out, n);
  double *G0 = out.gain[0], *G1 = out.gain[1];
  for (int k = 0; k < n; ++k)
    out.rawGainMin[k] = std::min(G0[k], G1[k]);

  // 11: gain application through the bypass crossfade, with the dynamic EQ's or the maximum gain
  // reduction's floor; the dynamic EQ makes the wet signal from the gain afterwards.
  using namespace k3lanes;
  const double* bypass = in.bypass;
  const bool steady = in.steady;
  const bool floored = mDEQActive || mMaxGrActive;
  const double floor = mDEQActive ? mDEQMaxGr : mMaxGr;
  Choose(floored, [&](auto withFloor) {
    Choose(!mDEQActive, [&](auto withWet) {
      for (int c = 0; c < 2; ++c)
      {
        double *G = out.gain[c], *w = s.wet[c];
        const double* x = out.mainIn[c];
        ForRun(n, [&](int k, auto lane) {
          const auto g = CrossfadedGain(withFloor, lane, Get(lane, G + k), floor, GetHeld(lane, bypass, k, steady));
          Put(G + k, g);
          if constexpr (decltype(withWet)::value)
            Put(w + k, g * Get(lane, x + k));
        });
      }
    });
  });
  if (mDEQActive)
  {
    // Both channels' bands at once.
    double deqGain[2][kMaxRun];
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < n; ++k)
        deqGain[c][k] = out.gain[c][k] * mDEQGain;
    const double* gains[2] = {deqGain[0], deqGain[1]};
    double* wet[2] = {s.wet[0], s.wet[1]};
    CDynamicEQBand::ProcessPairRun(mDEQBands, out.mainIn, gains, wet, n);
  }

  // 12: saturation grows with the gain reduction.
  if (mSatMode > 0 && mSaturators[0].Driven())
  {
    double amount[kMaxRun];
    ForRun(n, [&](int k, auto lane) {
      const auto g = Min(Get(lane, G0 + k), Get(lane, G1 + k));
      const auto g2 = g * g, g4 = g2 * g2, g5 = g4 * g, g10 = g5 * g5;
      Put(amount + k, 1.0 - g10 * g10);
    });
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < n; ++k)
        s.wet[c][k] = mSaturators[c].ProcessSample(s.wet[c][k], amount[k]);
  }

  // 13: look-ahead completion.
  if (mLookAheadBudget > 0)
  {
    const SDelayed rest[] = {{kWetCompL, s.wet[0], s.wet[0]},           {kWetCompR, s.wet[1], s.wet[1]},
                             {kMainCompL, out.mainIn[0], out.mainIn[0]}, {kMainCompR, out.mainIn[1], out.mainIn[1]},
                             {kGainCompL, G0, G0},                       {kGainCompR, G1, G1}};
    DelayRun(rest, 6, n);
  }
}

// 15-18 in one pass: wet and dry with mid/side weighting (the dry gain fades to 0 when
// bypassed; a dry gain of 0 adds nothing), output stage, mix (all wet changes nothing), the
// output's spectrum view, monitor blend (the main signal alone passes as it is). wetAt(k, lane, b)
// gives the wet pair.
template <class Wet>
void CDynamicsCore::MixSteps(const SRunInput& in, const SRunOutput& out, const SRunState& s, int n, Wet&& wetAt)
{
  using namespace k3lanes;
  const double *mainL = out.mainIn[0], *mainR = out.mainIn[1];
  const double *dryL = s.dry[0], *dryR = s.dry[1];
  const double *det0 = s.detector[0], *det1 = s.detector[1];
  const double *rampMain = in.mainRamp, *rampDet = in.detectorRamp, *rampDelta = in.deltaRamp;
  double *oL = out.out[0], *oR = out.out[1], *ioIn = out.ioSpectrum[0], *ioOut = out.ioSpectrum[1];
  const double dryGain = mDryGain;
  const double m = in.mixPct / 100.0;
  const bool mixed = in.monitorMode == kMonitorMain && m != 1.0;
  const bool blended = !(in.steady && in.mainRamp[0] == 1.0 && in.detectorRamp[0] == 0.0 && in.deltaRamp[0] == 0.0);
  // withGains: the wet, mid/side and output gains; without them each is 1 over the run (x 1 is x).
  auto steps = [&](auto withDry, auto withMix, auto withBlend, auto withGains) {
    ForEachRamped(in, n, [&](int k, auto lane, const SRampedGains& rg, double b) {
      constexpr bool gains = decltype(withGains)::value;
      const auto [a0, a1] = wetAt(k, lane, b);
      auto Mw = (a0 + a1) / 2.0, Sw = (a0 - a1) / 2.0;
      if constexpr (gains)
      {
        Mw = Mw * rg.wetMid;
        Sw = Sw * rg.wetSide;
      }
      auto L = Mw + Sw, R = Mw - Sw;
      if constexpr (gains)
      {
        L = rg.wet * L;
        R = rg.wet * R;
      }
      if constexpr (decltype(withDry)::value)
      {
        const auto dL = Get(lane, dryL + k), dR = Get(lane, dryR + k);
        const auto Md = (dL + dR) / 2.0 * rg.dryMid;
        const auto Sd = (dL - dR) / 2.0 * rg.drySide;
        const double gDry = dryGain * b;
        L += gDry * (Md + Sd);
        R += gDry * (Md - Sd);
      }
      if constexpr (gains)
      {
        L = rg.output * rg.outputPanLeft * L;
        R = rg.output * rg.outputPanRight * R;
      }
      if constexpr (decltype(withMix)::value)
      {
        L = m * L + (1.0 - m) * Get(lane, dryL + k);
        R = m * R + (1.0 - m) * Get(lane, dryR + k);
      }
      const auto xL = Get(lane, mainL + k), xR = Get(lane, mainR + k);
      Put(ioIn + k, 0.5 * (xL + xR));
      Put(ioOut + k, 0.5 * (L + R));
      if constexpr (decltype(withBlend)::value)
      {
        const auto rMain = GetHeld(lane, rampMain, k, in.steady), rDet = GetHeld(lane, rampDet, k, in.steady);
        const auto rDelta = GetHeld(lane, rampDelta, k, in.steady);
        L = rMain * L + rDet * Get(lane, det0 + k) + rDelta * (xL - L);
        R = rMain * R + rDet * Get(lane, det1 + k) + rDelta * (xR - R);
      }
      Put(oL + k, L);
      Put(oR + k, R);
    });
  };
  // The plain wet path at unit gains, as the default settings leave it, without the gains' steps.
  const SRampedGains rg = RampedGains(in.bypass[0]);
  const bool unity = in.steady && rg.wetMid == 1.0 && rg.wetSide == 1.0 && rg.wet == 1.0 &&
                     rg.output * rg.outputPanLeft == 1.0 && rg.output * rg.outputPanRight == 1.0;
  if (dryGain == 0.0 && !mixed && !blended && unity)
    steps(std::false_type{}, std::false_type{}, std::false_type{}, std::false_type{});
  else
    Choose(dryGain != 0.0, [&](auto withDry) {
      Choose(mixed, [&](auto withMix) {
        Choose(blended, [&](auto withBlend) { steps(withDry, withMix, withBlend, std::true_type{}); });
      });
    });

}

// 14-18: main processing mode, wet and dry, output stage, mix and monitor blend; the spectra's
// views.
K3_LANES_CLONES K3_LANES_FLATTEN void CDynamicsCore::OutputSteps(const SRunInput& in, const SRunOutput& out, SRunState& s, int n)
{
  using namespace k3lanes;
  const double *mainL = out.mainIn[0], *mainR = out.mainIn[1];
  double *w0 = s.wet[0], *w1 = s.wet[1];

  // 14: main processing mode.
  auto remix = [&](auto mode) {
    ForRun(n, [&](int k, auto lane) {
      const auto xL = Get(lane, mainL + k), xR = Get(lane, mainR + k);
      const auto a = Get(lane, w0 + k), b = Get(lane, w1 + k);
      const auto M = decltype(mode)::value ? (a + b) / 2.0 : (xL + xR) / 2.0;
      const auto S = decltype(mode)::value ? (xL - xR) / 2.0 : (a - b) / 2.0;
      Put(w0 + k, M + S);
      Put(w1 + k, M - S);
    });
  };
  switch (in.mainMode)
  {
  case kMainLeft: std::copy(mainR, mainR + n, w1); break;
  case kMainRight: std::copy(mainL, mainL + n, w0); break;
  case kMainMid: remix(std::true_type{}); break;   // the wet mid with the dry side
  case kMainSide: remix(std::false_type{}); break; // the dry mid with the wet side
  default: break;
  }

  // 15-18.
  MixSteps(in, out, s, n, [&](int k, auto lane, double) { return std::pair{Get(lane, w0 + k), Get(lane, w1 + k)}; });

  if (!s.spectrumDone)
    DetectorSpectrum(out, s, n);
}

// The detector as its spectrum shows it: one channel, or the mean of both.
void CDynamicsCore::DetectorSpectrum(const SRunOutput& out, const SRunState& s, int n)
{
  using namespace k3lanes;
  const double *det0 = s.detector[0], *det1 = s.detector[1];
  double *pre = out.detectorSpectrum[0], *post = out.detectorSpectrum[1];
  switch (mProcessingMode)
  {
  case kDetStereo: case kDetMidSide:
  {
    const double *pre0 = s.preEQ[0], *pre1 = s.preEQ[1];
    ForRun(n, [&](int k, auto lane) {
      Put(pre + k, 0.5 * (Get(lane, pre0 + k) + Get(lane, pre1 + k)));
      Put(post + k, 0.5 * (Get(lane, det0 + k) + Get(lane, det1 + k)));
    });
    break;
  }
  case kDetLeft: case kDetMid: case kDetRight: case kDetSide:
  {
    const int c = mProcessingMode == kDetLeft || mProcessingMode == kDetMid ? 0 : 1;
    std::copy(s.preEQ[c], s.preEQ[c] + n, pre);
    std::copy(s.detector[c], s.detector[c] + n, post);
    break;
  }
  default:
    std::fill(pre, pre + n, 0.0);
    std::fill(post, post + n, 0.0);
    break;
  }
}

// 10, 11, 14-18 in one pass where nothing comes between them (no dynamic EQ, saturation,
// look-ahead or main processing mode): the gain applied through the bypass crossfade, with the
// maximum gain reduction's floor, gives the wet pair in registers.
K3_LANES_CLONES K3_LANES_FLATTEN void CDynamicsCore::GainOutputSteps(const SRunInput& in, const SRunOutput& out,
                                                                     SRunState& s, int n)
{
  using namespace k3lanes;
  double *G0 = out.gain[0], *G1 = out.gain[1], *rawGainMin = out.rawGainMin;
  // Gains the channels share are read from the first channel's.
  const double* raw1At = ComputeGains(out, n, false) ? G0 : G1;
  const double *x0 = out.mainIn[0], *x1 = out.mainIn[1];
  const double floor = mMaxGr;
  // Not bypassed over the run: the crossfade's g b + (1 - b) is g + 0 (x 1 is x).
  Choose(in.steady && in.bypass[0] == 1.0, [&](auto processed) {
    Choose(mMaxGrActive, [&](auto withFloor) {
      MixSteps(in, out, s, n, [&](int k, auto lane, double b) {
        const auto raw0 = Get(lane, G0 + k), raw1 = Get(lane, raw1At + k);
        Put(rawGainMin + k, Min(raw0, raw1));
        auto crossfaded = [&](auto raw) {
          if constexpr (decltype(processed)::value)
          {
            if constexpr (decltype(withFloor)::value)
              raw = Max(raw, Fill(lane, floor));
            return raw + 0.0;
          }
          else
            return CrossfadedGain(withFloor, lane, raw, floor, b);
        };
        const auto g0 = crossfaded(raw0), g1 = crossfaded(raw1);
        Put(G0 + k, g0);
        Put(G1 + k, g1);
        return std::pair{g0 * Get(lane, x0 + k), g1 * Get(lane, x1 + k)};
      });
    });
  });
  if (!s.spectrumDone)
    DetectorSpectrum(out, s, n);
}
