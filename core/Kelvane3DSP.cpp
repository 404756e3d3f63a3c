// DSP set-up from the parameter mirrors, the latency, and the per-sample processing core.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define K3_HAS_MXCSR 1
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "core/Kelvane3.h"
#include "dsp/RunLanes.h"
#include "dsp/Units.h"
#include "platform/iplug/IParam.h"

namespace
{
constexpr int kOSFactors[8] = {2, 4, 8, 16, 32, 64, 128, 256};

// A run of ones: the clipper's ratio while it idles.
struct SOnes
{
  double v[Kelvane3::kCoreRun];
  constexpr SOnes() : v()
  {
    for (double& x : v)
      x = 1.0;
  }
};
constexpr SOnes kOnes;

// Flush-to-zero and denormals-are-zero for the block; the previous mode comes back afterwards.
class CDenormalGuard
{
public:
#ifdef K3_HAS_MXCSR
  CDenormalGuard() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040); }
  ~CDenormalGuard() { _mm_setcsr(mSaved); }

private:
  unsigned mSaved;
#endif
};


int OSFactorOf(int osMode) { return (osMode >= 1 && osMode <= 8) ? kOSFactors[osMode - 1] : 1; }

struct LookAheadChoice
{
  int budget; // what the engine stores: 0 off, 1..7
  double windowMs;
  double timeMs;
};

// Window and look-ahead time of "LA budget" and its time parameters.
LookAheadChoice LookAheadOf(const Kelvane3& p)
{
  LookAheadChoice la{0, 0.0, 0.0};
  switch (p.mLookAheadBudget.Get())
  {
  case 1: la = {1, 1.0, p.mLookAheadTime1_ms}; break;
  case 2: la = {2, 3.0, p.mLookAheadTime3_ms}; break;
  case 3: la = {3, 5.0, p.mLookAheadTime5_ms}; break;
  case 4: la = {4, 10.0, p.mLookAheadTime10_ms}; break;
  case 5: la = {5, 100.0, p.mLookAheadTime100_ms}; break;
  case 6: la = {6, 1000.0, p.mLookAheadTime1000_ms}; break;
  case 7: la = {7, 5000.0, p.mLookAheadTime5000_ms}; break;
  case 8: la = {7, p.mLookAheadTimeFree5000_ms, p.mLookAheadTimeFree5000_ms}; break;
  default: break;
  }
  if (!std::isfinite(la.windowMs) || la.windowMs < 0.0)
    la.windowMs = 0.0;
  if (!std::isfinite(la.timeMs) || la.timeMs < 0.0)
    la.timeMs = 0.0;
  return la;
}
} // namespace

int Kelvane3::GetOversamplingFactor() const
{
  const int f = mOversampler.GetFactor();
  return f > 1 && mOversampler.IsBuilt() ? f : 1;
}

double Kelvane3::GetEngineGain(int channel) const { return mEngineGainOut[channel ? 1 : 0]; }

void Kelvane3::ResetDSP()
{
  // A rate the host should never send leaves the previous set-up in place.
  if (!(std::isfinite(mCachedSampleRate) && mCachedSampleRate > 0.0 && mCachedSampleRate < 1e7))
    return;
  mGathered = 0; // the meters start again
  mHeldAudioClear = false;
  mRampsLandAtStart = false; // the processed signal fades in after a rebuild

  // Four input channels, so that a connected sidechain passes the oversampler too. When the
  // buffers cannot be made (an absurd block size), processing runs without oversampling. Only
  // the factors up to the selected one are built (the oversampling mode is not automatable, so
  // a new factor comes with a set-up on the main thread, which rebuilds).
  const int osFactor = OSFactorOf(mOSMode);
  if (mOversampler.Setup(osFactor, mCachedBlockSize, 4, 2, 2, mCachedSampleRate))
    mOversampler.SetFactor(osFactor);
  const int f = GetOversamplingFactor();
  const double fs = mCachedSampleRate * f;

  mDynamicsCore.Reset(fs);
  mLimiter.Init(122, f, f, fs);

  const int n = static_cast<int>(0.1 * fs);
  for (CParamSmoother* r : {&mBypassRamp, &mMainRamp, &mDetectorRamp, &mDeltaRamp})
    r->SetupLength(n);
  mLimiterRamp.SetupCoef(0.9872071533789829, 0.012792846621017095); // exp(-2 pi / 488) at any rate

  mGRAutomationPeriod = static_cast<int>(mGRAutomationPeriodMs * 0.001 * fs);
  mGRAutomationCounter = 0;

  // A set-up may allocate: the buffers the mirrors need are made here.
  SSetupBuffers buffers;
  MakeSetupBuffers(NeededSetupLengths(), buffers);
  UpdateDSP(&buffers);

  mLevelDisplayDecimator.Setup(mLevelDisplaySpeed, 6, fs);
  mLoudnessDistDecimator.Setup(mLevelDisplaySpeed, 6, fs);

  for (int c = 0; c < 2; ++c)
  {
    mInLevelBallistics[c].Setup(0.0, 1.0, 0.0, 0, fs);
    mGRBallistics[c].Setup(0.0, 1.0, 0.0, 1, fs);
    mOutLevelBallistics[c].Setup(0.0, 1.0, 0.0, 0, fs);
    mDetLevelBallistics[c].Setup(0.0, 1.0, 0.0, 0, fs);
    mInLevelHold[c].Setup(0.0, 1.0, 2.0, 0, fs);
    mGRHold[c].Setup(0.0, 1.0, 2.0, 1, fs);
    mOutLevelHold[c].Setup(0.0, 1.0, 2.0, 0, fs);
    mDetLevelHold[c].Setup(0.0, 1.0, 2.0, 0, fs);
    mGRLoudnessBallistics[c].Setup(0.4, 0.4, 0.0, 1, fs);
    mInLoudnessHold[c].Setup(0.0, 1.0, 2.0, 0, fs);
    mGRLoudnessHold[c].Setup(0.0, 1.0, 2.0, 1, fs);
    mOutLoudnessHold[c].Setup(0.0, 1.0, 2.0, 0, fs);
  }
  mCompGRBallistics.Setup(0.0, 1.0, 0.0, 1, fs);
  mLimiterInPeak.Setup(0.0, 1.0, 0.0, 0, fs);
  mClipInPeak.Setup(0.0, 1.0, 0.0, 0, fs);
  mMaxGRLed.Setup(0.0, 1.0, 2.0, 0, fs);
  mLimiterLed.Setup(0.0, 1.0, 2.0, 0, fs);
  mClipLed.Setup(0.0, 1.0, 2.0, 0, fs);
  for (auto& w : mMeterWindows)
    w.Setup(2, 0.4, fs);

  // Only what is read is kept: the detector meter's peaks, the input meter's windows (the level
  // display) and peaks, all of the output meter (the editor's loudness readouts).
  mInputMeter.SetParts(CLevelMeter::kWindows);
  mDetectorMeter.SetParts(CLevelMeter::kPeaks);
  mInputMeter.Setup(1, fs);
  mDetectorMeter.Setup(1, fs);
  mOutputMeter.Setup(1, fs);
  std::fill(std::begin(mWeightingAdopted), std::end(mWeightingAdopted), false);
}

void Kelvane3::ClearHeldAudio()
{
  if (mHeldAudioClear)
    return;
  FlushGathered(); // the waiting samples reach the meters and displays first

  mOversampler.SelectFactor(); // clears every resampler
  mDynamicsCore.ClearState();
  mLimiter.ClearHeld();
  for (auto& c : mClippers)
    c.mLastGain = 1.0;
  mLevelMatch.ClearState();

  mRampsLandAtStart = true; // no fade left over from before (see StartCoreBlock)
  mGRAutomationCounter = 0;

  // The meters and indicators show the signal from now on.
  for (int c = 0; c < 2; ++c)
    for (CMeterBallistics* r :
         {&mInLevelBallistics[c], &mGRBallistics[c], &mOutLevelBallistics[c], &mDetLevelBallistics[c], &mInLevelHold[c],
          &mGRHold[c], &mOutLevelHold[c], &mDetLevelHold[c], &mGRLoudnessBallistics[c], &mInLoudnessHold[c],
          &mGRLoudnessHold[c], &mOutLoudnessHold[c]})
      r->Clear();
  for (CMeterBallistics* r : {&mCompGRBallistics, &mLimiterInPeak, &mClipInPeak, &mMaxGRLed, &mLimiterLed, &mClipLed})
    r->Clear();
  for (auto& w : mMeterWindows)
    w.Clear();
  std::fill(std::begin(mWeightingAdopted), std::end(mWeightingAdopted), false);
  for (CLevelMeter* m : {&mInputMeter, &mDetectorMeter, &mOutputMeter})
    m->ClearHeld();
  mLevelDisplayDecimator.Restart();
  mLoudnessDistDecimator.Restart();
  mEngineGainOut[0] = mEngineGainOut[1] = 1.0;
  mHeldAudioClear = true;
}

Kelvane3::SSetupLengths Kelvane3::NeededSetupLengths()
{
  SSetupLengths need;
  const LookAheadChoice la = LookAheadOf(*this);
  const CDynamicsCore& e = mDynamicsCore;
  int window = e.GetWindowSamples();
  if (la.windowMs != e.mLookAheadWindowMs && e.WindowSamplesFor(la.windowMs) != window)
    need.lookAhead = window = e.WindowSamplesFor(la.windowMs);
  const int det = e.DetectorWindowSamples(mDetectorMeterMode, mDetectorMeterRMSTime_ms);
  if (det > 0 && (e.mDetectorWindows[0].GetLength() != det || e.mDetectorWindows[1].GetLength() != det))
    need.detector = det;
  int ring = 0;
  if (mLevelMatch.NeedsRing(mVEMOMode, CoreDelayFor(la.budget >= 1, window, true), ring))
    need.levelMatch = ring;
  return need;
}

void Kelvane3::MakeSetupBuffers(const SSetupLengths& lengths, SSetupBuffers& buffers)
{
  if (lengths.lookAhead >= 0)
    for (int i = 0; i < CDynamicsCore::kNumDelayLines; ++i)
      buffers.lookAhead[i].Make(lengths.lookAhead, CDynamicsCore::DelayLineFill(i));
  if (lengths.detector >= 0)
    for (auto& b : buffers.detector)
      b.Make(lengths.detector);
  if (lengths.levelMatch >= 0)
    buffers.levelMatch.Make(lengths.levelMatch);
}

void Kelvane3::PrepareSetupBuffers(SSetupBuffers& buffers)
{
  SSetupLengths lengths;
  {
    ProcessLock lock(*this);
    lengths = NeededSetupLengths();
  }
  MakeSetupBuffers(lengths, buffers);
}

void Kelvane3::ApplyWaitingSettings()
{
  // Taken even when nothing is asked for: another thread may be serving a request right now.
  ServeLock serve(*this);
  if (!mSetupBuffersRequest)
    return;
  mSetupBuffersRequest = 0;
  SSetupBuffers buffers;
  PrepareSetupBuffers(buffers);
  ProcessLock lock(*this);
  mPDCLatency = UpdateDSP(&buffers);
}

int Kelvane3::UpdateDSP(SSetupBuffers* buffers)
{
  FlushGathered(); // the waiting samples under the settings they came with
  mHeldAudioClear = false; // a new window restarts the delays' glides
  SSetupBuffers none;
  SSetupBuffers& spare = buffers ? *buffers : none;
  bool waiting = false;
  const int f = GetOversamplingFactor();
  const double r = mDynamicsCore.mSampleRate;
  // A gain at its parameter's minimum means silence; the ratio's maximum stands for a flat target.
  auto minOf = [this](int idx) { return GetParam(idx) ? GetParam(idx)->GetMin() : k3units::kMinLevelDb; };
  const double ratioMax = GetParam(kRatio) ? GetParam(kRatio)->GetMax() : 100.0;

  // 1. Look-ahead window and time; a window that waits for its rings keeps the previous settings.
  LookAheadChoice la = LookAheadOf(*this);
  if (!mDynamicsCore.SetLookAhead(la.budget, la.windowMs, la.timeMs, spare.lookAhead))
  {
    waiting = true;
    la = {mDynamicsCore.mLookAheadBudget, mDynamicsCore.mLookAheadWindowMs, mDynamicsCore.mLookAheadMs};
  }

  // 2-4. Detector, detector EQ, dynamic EQ.
  if (!mDynamicsCore.SetDetector(mDetectorMeterMode, mDetectorProcessingMode, mDetectorLevel_dB,
                                 minOf(kDetectorLevel_dB), mDetectorMeterRMSTime_ms, mDetectorLink_pct, spare.detector))
    waiting = true;
  mDynamicsCore.SetDetectorEQBand(0, mDetectorEQ1Mode, mDetectorEQ1Type, mDetectorEQ1Freq_hz, mDetectorEQ1Q, mDetectorEQ1Gain_dB);
  mDynamicsCore.SetDetectorEQBand(1, mDetectorEQ2Mode, mDetectorEQ2Type, mDetectorEQ2Freq_hz, mDetectorEQ2Q, mDetectorEQ2Gain_dB);
  mDynamicsCore.SetDetectorEQBand(2, mDetectorEQ3Mode, mDetectorEQ3Type, mDetectorEQ3Freq_hz, mDetectorEQ3Q, mDetectorEQ3Gain_dB);
  mDynamicsCore.SetDetectorEQBand(3, mDetectorEQ4Mode, mDetectorEQ4Type, mDetectorEQ4Freq_hz, mDetectorEQ4Q, mDetectorEQ4Gain_dB);
  mDynamicsCore.SetDynamicEQ(mDEQ_type, mDEQ_active >= 1, mDEQ_pf_active >= 1, mDEQ_f, mDEQ_q, mDEQ_a, mDEQ_maxgr);

  // 5. Transfer inputs by curve mode.
  SGainCurveSettings s;
  const int xfer = mXFERMode;
  if (xfer == 1)
  {
    s.thresholdDb = mSTsourcemin_dBFS;
    const double span = mSTtargetmax_dBFS - mSTtargetmin_dBFS;
    s.ratio = span > 0.0 ? (mSTsourcemax_dBFS - mSTsourcemin_dBFS) / span : ratioMax;
    s.wetGainDb = mSTtargetmin_dBFS - mSTsourcemin_dBFS;
    s.autoWetGain = 0;
  }
  else
  {
    s.thresholdDb = mThreshold_dBFS;
    s.ratio = mRatio;
    s.wetGainDb = mWetGain_dB;
    s.autoWetGain = mAutoWetGain;
  }
  s.curveMode = xfer == 2 ? 1 : (xfer == 3 ? 2 : (xfer == 4 ? 3 : 0));

  // 6. Release time, tempo-synced and look-ahead compensated.
  double release = mRelease_ms;
  if (mTSReleaseEnable == 1)
  {
    double tempo = GetTempo();
    if (!(tempo >= 1.0))
      tempo = 120.0;
    const int i = std::min(std::max(mTSReleaseMode.Get(), 0), 19);
    release = kTSReleaseNumerators[i] / tempo;
  }
  if (mLookAheadReleaseTime == 1)
    release += la.timeMs;

  // 7. Gain curve, envelopes, saturation, gains and pans.
  s.autoRelease = mAutoRelease;
  s.attackCustom = mACustomShapeMode;
  s.releaseCustom = mRCustomShapeMode;
  s.kneeDb = mKnee_dB;
  s.attackMs = mAttack_ms;
  s.holdMs = mHold_ms;
  s.releaseMs = release;
  s.attackDelayMs = mAttackDelay_ms;
  s.wetGainMinDb = minOf(kWetGain_dB);
  s.wetMSPanPct = mWetMSPanGain_pct;
  s.dryGainDb = mDryGain_dB;
  s.dryGainMinDb = minOf(kDryGain_dB);
  s.dryMSPanPct = mDryMSPanGain_pct;
  s.maxGrDb = mMaxGr_dB;
  s.attackShapePct = mAttackShape;
  s.releaseShapePct = mReleaseShape;
  s.tensionKnee = mXFERTensionKnee;
  s.tensionLow = mXFERTensionLow;
  s.tensionHigh = mXFERTensionHigh;
  s.satMode = mSatmode;
  s.satStages = mSatstages;
  s.satEvenPct = mSatdriveeven;
  s.satOddPct = mSatdriveodd;
  s.inputDb = mInput_dB;
  s.inputMinDb = minOf(kInput_dB);
  s.inputPanPct = mInputLRPan_pct;
  s.outputDb = mOutput_dB;
  s.outputMinDb = minOf(kOutput_dB);
  s.outputPanPct = mOutputLRPan_pct;
  s.compressionDb = mCompression_dB;
  mDynamicsCore.SetGainCurve(s);

  // 8-9. Limiter and clippers.
  mLimiter.SetMode(mLimitMode == 2, mLimitCeiling_dBFS, f);
  for (auto& c : mClippers)
    c.Setup(mClipCeiling_dBFS);

  // 10-11. Level match for the new delay of the output behind the input at the processing rate; its
  // ring holds the delay with the limiter on, so that a limiter switch only moves the delay.
  const int latency = CalcLatency();
  const bool lookAheadOn = mDynamicsCore.mLookAheadBudget >= 1;
  const int window = mDynamicsCore.GetWindowSamples();
  if (!mLevelMatch.Setup(mVEMOMode, CoreDelayFor(lookAheadOn, window), CoreDelayFor(lookAheadOn, window, true), r, 24.0,
                         &spare.levelMatch))
    waiting = true;
  if (waiting)
    mSetupBuffersRequest = 1;
  mLatency = latency;

  mDisplayPublisher.PublishSettings(mDynamicsCore, mClipMode, mClipCeiling_dBFS, mLimitMode, mLimitCeiling_dBFS);
  return latency;
}

int Kelvane3::CalcLatency() { return LatencyFor(mDynamicsCore.mLookAheadBudget >= 1, mDynamicsCore.GetWindowSamples()); }

int Kelvane3::LatencyFor(bool lookAheadOn, int windowSamples)
{
  const int f = GetOversamplingFactor();
  // The measured latency is the whole delay of our resamplers: no correction per factor.
  const int O = f > 1 ? mOversampler.GetLatency() : 0;
  // The look-ahead window and the limiter delay whole samples at the processing rate; together
  // they need not be whole host samples, so the sum is rounded once, to the nearest.
  return O + static_cast<int>((static_cast<long long>(CoreDelayFor(lookAheadOn, windowSamples)) + f / 2) / f);
}

int Kelvane3::CoreDelayFor(bool lookAheadOn, int windowSamples, bool limiterOn)
{
  const int A = lookAheadOn ? windowSamples : 0;
  const int B = limiterOn ? mLimiter.UpdateLatency() : 0;
  return A + B;
}

inline void Kelvane3::RouteChannels(sample** in, sample*& mainL, sample*& mainR, sample*& sideL, sample*& sideR, int nIn,
                                    sample** out, sample*& outL, sample*& outR, int nOut, bool sidechain) const
{
  int idx[4] = {0, 0, 0, 0};
  auto set = [&idx](int a, int b, int c, int d) {
    idx[0] = a;
    idx[1] = b;
    idx[2] = c;
    idx[3] = d;
  };
  if (nOut <= 1)
  {
    if (sidechain)
    {
      if (nIn == 1)
        set(0, 0, 0, 0);
      else if (nIn == 2)
        set(0, 0, 1, 1);
      else if (nIn == 3)
        set(0, 0, 1, 2);
      else
        set(0, 1, 0, 1);
    }
  }
  else
  {
    if (nIn == 2)
      set(0, 1, 0, 1);
    else if (nIn == 3)
      sidechain ? set(0, 1, 2, 2) : set(0, 1, 0, 1);
    else if (nIn == 4)
      sidechain ? set(0, 1, 2, 3) : set(0, 1, 0, 1);
    else
      sidechain ? set(0, 1, 0, 1) : set(0, 0, 0, 0);
  }
  // A channel that is not connected reads the first input instead.
  sample** slots[4] = {&mainL, &mainR, &sideL, &sideR};
  for (int k = 0; k < 4; ++k)
  {
    const int i = idx[k] < nIn ? idx[k] : 0;
    *slots[k] = in[i] ? in[i] : in[0];
  }
  outL = out[0];
  outR = nOut >= 2 ? out[1] : out[0];
}

void Kelvane3::ProcessBlockOversampled(sample** inputs, sample** outputs, int nFrames, int nInputs, int nOutputs)
{
  CDenormalGuard denormals;
  // An internal detector reads the main pair only (see RouteChannels): the sidechain's
  // up-samplers rest.
  const int readInputs = mDetectorMode > 0 ? nInputs : std::min(nInputs, 2);
  ReadInputs(readInputs);
  mOversampler.Process(
    inputs, outputs, nFrames, nInputs, nOutputs,
    [this](sample** in, sample** out, int n, int nIn, int nOut) { ProcessCore(in, out, n, nIn, nOut); }, readInputs);
}


uint64_t Kelvane3::CoreTicks()
{
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

void Kelvane3::ProcessCore(sample** inputs, sample** outputs, int nFrames, int nInputs, int nOutputs, uint64_t* ticks)
{
  CDenormalGuard denormals;
  if (!inputs || !outputs || !inputs[0] || !outputs[0])
    return;
  SCoreBlock b;
  StartCoreBlock(b, inputs, outputs, nInputs, nOutputs);
  const bool gather = !ticks && mGatherSmallBlocks && nFrames < kCoreRun;
  if (mGathered > 0 && (!gather || mGathered + nFrames > kCoreRun || !SameRunSettings(b, mGatherBlock)))
  {
    FlushGathered();
    SetSharedWeighting(b); // as the hand-over above left it
  }
  if (gather)
  {
    if (mGathered == 0)
      mGatherBlock = b;
    mTapBase = mGathered;
    ProcessAudioParts(b, 0, nFrames);
    mTapBase = 0;
    mGathered = mGathered + nFrames;
    if (mGathered == kCoreRun)
      FlushGathered();
    CountGRAutomation(b, nFrames);
    EndCoreBlock();
    return;
  }
  if (!ticks)
    for (int start = 0; start < nFrames; start += kCoreRun)
    {
      const int n = std::min(kCoreRun, nFrames - start);
      ProcessAudioParts(b, start, n);
      ProcessMeters(b, n);
      ProcessDisplayRecords(b, n);
      ProcessIndicators(b, n);
    }
  else
    for (int start = 0; start < nFrames; start += kCoreRun)
    {
      const int n = std::min(kCoreRun, nFrames - start);
      uint64_t at[5];
      at[0] = CoreTicks();
      ProcessAudioParts(b, start, n);
      at[1] = CoreTicks();
      ProcessMeters(b, n);
      at[2] = CoreTicks();
      ProcessDisplayRecords(b, n);
      at[3] = CoreTicks();
      ProcessIndicators(b, n);
      at[4] = CoreTicks();
      for (int s = 0; s < 4; ++s)
        ticks[s] += at[s + 1] - at[s];
    }
  EndMeterRun(b, nFrames);
  CountGRAutomation(b, nFrames);
  EndCoreBlock();
}

void Kelvane3::ProcessAudioParts(SCoreBlock& b, int start, int n)
{
  for (int a = 0; a < n; a += kAudioRun)
    ProcessAudioPath(b, start + a, std::min(kAudioRun, n - a));
}

void Kelvane3::FlushGathered()
{
  if (mGathered <= 0)
    return;
  CDenormalGuard denormals; // as on the audio thread, from whichever thread
  SCoreBlock& g = mGatherBlock;
  const int n = mGathered;
  mGathered = 0;
  g.inMeterRan = g.outMeterRan = false;
  ProcessMeters(g, n);
  ProcessDisplayRecords(g, n);
  ProcessIndicators(g, n);
  EndMeterRun(g, n);
}

bool Kelvane3::SameRunSettings(const SCoreBlock& a, const SCoreBlock& b)
{
  return a.channels == b.channels && a.layout == b.layout && a.stereoOut == b.stereoOut &&
         a.levelMode == b.levelMode && a.levelPaused == b.levelPaused && a.limitMode == b.limitMode &&
         a.truePeak == b.truePeak && a.displayRate == b.displayRate &&
         std::equal(std::begin(a.sharedWeighting), std::end(a.sharedWeighting), std::begin(b.sharedWeighting));
}

void Kelvane3::SetSharedWeighting(SCoreBlock& b) const
{
  for (int w = 0; w < 4; ++w)
  {
    const CLevelMeter& m = w < 2 ? mInputMeter : mOutputMeter;
    b.sharedWeighting[w] = mWeightingAdopted[w] || mMeterWindows[w].WeightsLike(m.mShelf[w % 2], m.mHighPass[w % 2]);
  }
}

void Kelvane3::FirstCopies(const sample* const from[4], int first[4])
{
  // Without a loop: each compare is one select.
  first[0] = 0;
  first[1] = from[1] == from[0] ? 0 : 1;
  first[2] = from[2] == from[0] ? 0 : from[2] == from[1] ? 1 : 2;
  first[3] = from[3] == from[0] ? 0 : from[3] == from[1] ? 1 : from[3] == from[2] ? 2 : 3;
}

// Block start: routing, transport start, reset requests, the settings of the block.
void Kelvane3::StartCoreBlock(SCoreBlock& b, sample** inputs, sample** outputs, int nInputs, int nOutputs)
{
  b.detectorMode = mDetectorMode;
  if (b.detectorMode > 0)
    ReadInputs(nInputs);
  RouteChannels(inputs, b.inL, b.inR, b.scL, b.scR, nInputs, outputs, b.outL, b.outR, nOutputs, b.detectorMode > 0);

  const double tempo = GetTempo();
  if (mDAWSync == 1 && tempo != -1.0)
  {
    const bool running = GetTransportIsRunning();
    if (running && !mTransportWasRunning)
    {
      FlushGathered(); // what waits is from before the start
      mLevelDisplayResetFlag = 1;
      mLoudnessDistResetFlag = 1;
      mResetMetersRequest = 1;
      mResetLoudnessRequest = 1;
    }
    mTransportWasRunning = running;
  }
  else
    mTransportWasRunning = true;

  if (mResetLoudnessRequest || mResetMetersRequest)
  {
    FlushGathered();
    std::fill(std::begin(mWeightingAdopted), std::end(mWeightingAdopted), false);
  }
  if (mResetLoudnessRequest)
  {
    mResetLoudnessRequest = 0;
    for (CLevelMeter* m : {&mInputMeter, &mDetectorMeter, &mOutputMeter})
    {
      m->ClearPeaks();
      m->Clear();
    }
  }
  if (mResetMetersRequest)
  {
    mResetMetersRequest = 0;
    for (int c = 0; c < 2; ++c)
      for (CMeterBallistics* r : {&mInLevelBallistics[c], &mGRBallistics[c], &mOutLevelBallistics[c], &mInLevelHold[c],
                                  &mGRHold[c], &mOutLevelHold[c], &mGRLoudnessBallistics[c], &mInLoudnessHold[c],
                                  &mGRLoudnessHold[c], &mOutLoudnessHold[c]})
        r->Clear();
    for (auto& w : mMeterWindows)
      w.Clear();
  }

  b.stereoOut = nOutputs >= 2;
  b.layout = nInputs == 1 ? 1 : 2;
  b.monitorMode = mMonitorMode;
  b.mainMode = mMainProcessingMode;
  b.mix = mMix_pct;
  b.bypassed = mBypass == 1 || GetBypassed();
  const double loudnessLU = mLoudnessGain_LU;
  if (!(loudnessLU == mLoudnessGainLU)) // the gain changes only with its parameter
  {
    mLoudnessGainLU = loudnessLU;
    mLoudnessGain = k3units::DbToGain(loudnessLU);
  }
  b.loudnessGain = mLoudnessGain;
  b.limitMode = mLimitMode;
  b.clipMode = mClipMode;
  b.clipFirst = mEnableCLRouting == 1;
  b.truePeak = b.limitMode == 2;
  b.levelMatchApplies = b.monitorMode == 0 && !b.bypassed;
  // The right input of a mono instance is a copy of the left: the level match counts it once.
  b.matchStereo = b.stereoOut && b.inR != b.inL ? 1 : 0;
  mMaxGRThreshold.Set(mMaxGr_dB);
  mLimiterThreshold.Set(mLimitCeiling_dBFS);
  mClipThreshold.Set(mClipCeiling_dBFS);
  b.writeAutomation = mWriteGainAutomation == 1;
  b.channels = b.stereoOut ? 2 : 1;
  b.levelPaused = mLevelDisplayPause == 1;
  b.levelMode = mLevelDisplayMode;
  b.displayRate = static_cast<float>(mCachedSampleRate) * static_cast<float>(GetOversamplingFactor());
  SetSharedWeighting(b);
  b.inMeterRan = b.outMeterRan = false;

  const sample* const from[4] = {b.inL, b.inR, b.scL, b.scR};
  FirstCopies(from, b.inputCopy);
  b.copyCount = 0;
  for (int c = 0; c < 4; ++c)
    if (b.inputCopy[c] == c)
      b.copies[b.copyCount++] = c;
  // The fixed level match keeps no state: one value serves the block.
  b.fixedMatch = mLevelMatch.mMode == 0;
  if (b.fixedMatch)
  {
    const double match = mLevelMatch.FixedGain();
    b.fixedMatchGain = b.levelMatchApplies ? match : 1.0;
  }
  CParamSmoother* const ramps[4] = {&mBypassRamp, &mMainRamp, &mDetectorRamp, &mDeltaRamp};
  const double targets[4] = {b.bypassed ? 0.0 : 1.0, b.monitorMode == 0 ? 1.0 : 0.0, b.monitorMode == 1 ? 1.0 : 0.0,
                             b.monitorMode == 2 ? 1.0 : 0.0};
  if (mRampsLandAtStart)
  {
    // The first block after a clear: the crossfades stand where its settings send them.
    mRampsLandAtStart = false;
    for (int c = 0; c < 4; ++c)
      ramps[c]->Land(targets[c]);
    mLimiterRamp.Land(b.limitMode > 0 ? 1.0 : 0.0);
  }
  b.rampsRest = true;
  for (int c = 0; c < 4; ++c)
  {
    b.rampTargets[c] = targets[c];
    b.rampsRest &= ramps[c]->Rests(targets[c]);
  }
  if (b.rampsRest)
    for (int c = 0; c < 4; ++c)
      ramps[c]->ProcessRun(targets[c], &b.rampHeld[c], 1);
}

// The audio path over a run: ramps, engine, then the loudness gain, limiter and clipper, level
// match and the output, each over the run; what the meters and displays read is left in
// mCoreTaps.
K3_LANES_CLONES K3_LANES_FLATTEN void Kelvane3::ProcessAudioPath(SCoreBlock& b, int start, int n)
{
  using namespace k3lanes;
  SCoreTaps& t = mCoreTaps;
  const int off = mTapBase + start % kCoreRun;
  const bool stereoOut = b.stereoOut;
  const int limitMode = b.limitMode;
  const int clipMode = b.clipMode;

  // The inputs made finite; a channel routed from the same input as an earlier one reads its copy.
  double in[4][kAudioRun];
  const sample* from[4] = {b.inL + start, b.inR + start, b.scL + start, b.scR + start};
  const double* const engineIn[4] = {in[b.inputCopy[0]], in[b.inputCopy[1]], in[b.inputCopy[2]], in[b.inputCopy[3]]};
  const int* const copies = b.copies;
  const int count = b.copyCount;
  auto copyPair = [&](int c0, int c1) {
    const sample *x0 = from[c0], *x1 = from[c1];
    double *y0 = in[c0], *y1 = in[c1];
    ForRun(n, [&](int k, auto lane) {
      Put(y0 + k, Finite(Get(lane, x0 + k)));
      Put(y1 + k, Finite(Get(lane, x1 + k)));
    });
  };
  // Two channels a pass (one pair as the common routing gives it, without the loop).
  if (count == 2)
    copyPair(copies[0], copies[1]);
  else
    for (int i = 0; i < count; i += 2)
      if (i + 1 < count)
        copyPair(copies[i], copies[i + 1]);
      else
      {
        const sample* x0 = from[copies[i]];
        double* y0 = in[copies[i]];
        ForRun(n, [&](int k, auto lane) { Put(y0 + k, Finite(Get(lane, x0 + k))); });
      }
  // The crossfade ramps; while all four rest, each hands on one value and the engine reads only
  // the first of each (steady).
  double ramp[4][kAudioRun];
  bool steady = true;
  if (b.rampsRest)
    for (int c = 0; c < 4; ++c)
      ramp[c][0] = b.rampHeld[c];
  else
  {
    CParamSmoother* const ramps[4] = {&mBypassRamp, &mMainRamp, &mDetectorRamp, &mDeltaRamp};
    bool resting = true;
    for (int c = 0; c < 4; ++c)
      resting &= ramps[c]->Rests(b.rampTargets[c]);
    for (int c = 0; c < 4; ++c)
      steady &= ramps[c]->ProcessRun(b.rampTargets[c], ramp[c], resting ? 1 : n);
  }

  // The engine's output goes to the written taps, where the steps below take it on.
  const CDynamicsCore::SRunInput engineRun{b.detectorMode, b.monitorMode, b.mainMode,  stereoOut,   b.mix,
                                           engineIn[0],    engineIn[1],   engineIn[2], engineIn[3], ramp[0],
                                           ramp[1],        ramp[2],       ramp[3],     steady};
  const CDynamicsCore::SRunOutput engineOut{{t.written[0] + off, t.written[1] + off},
                                            {t.mainIn[0] + off, t.mainIn[1] + off},
                                            {t.gain[0] + off, t.gain[1] + off},
                                            {t.detLevel[0] + off, t.detLevel[1] + off},
                                            t.rawGainMin + off,
                                            {t.detectorSpectrum[0] + off, t.detectorSpectrum[1] + off},
                                            {t.ioSpectrum[0] + off, t.ioSpectrum[1] + off}};
  mDynamicsCore.ProcessRun(engineRun, engineOut, n);

  // Loudness gain (x 1 is x); a mono output's right channel is silent.
  double *l = t.written[0] + off, *r = t.written[1] + off;
  const double loudnessGain = b.loudnessGain;
  if (loudnessGain != 1.0 || !stereoOut)
    ForRun(n, [&](int k, auto lane) {
      Put(l + k, Get(lane, l + k) * loudnessGain);
      Put(r + k, (stereoOut ? Get(lane, r + k) : Fill(lane, 0.0)) * loudnessGain);
    });

  // Limiter and clipper in their routed order, each over the run, and the levels going into
  // them. While the limiter rests off and the clipper is off (idle), both see the same level and
  // change nothing: the output pass below takes it. The limiter's gains are read only while it is on.
  auto largest = [&](double* level) {
    ForRun(n, [&](int k, auto lane) { Put(level + k, Max(Abs(Get(lane, l + k)), Abs(Get(lane, r + k)))); });
  };
  const double limiterTarget = limitMode > 0 ? 1.0 : 0.0;
  const bool idle = limiterTarget == 0.0 && mLimiterRamp.SettledAt(0.0) && clipMode <= 0;
  if (!idle)
  {
    // The limiter's crossfade toward its target over the run (at rest off, the limiter idles).
    // Switched on from idle, it starts as after its set-up: its delays grow from one sample over
    // the audio from here on, so the crossfade meets neither silence nor audio of its last use.
    if (limiterTarget == 1.0 && mLimiterRamp.LastOut() == 0.0)
      mLimiter.Restart();
    double v[kAudioRun];
    mLimiterRamp.ProcessRun(limiterTarget, v, n);
    auto limiterStep = [&]() {
      largest(t.limiterIn + off);
      mLimiter.ProcessRamped(v, limiterTarget, l, r, t.limiterGain[0] + off, t.limiterGain[1] + off, n);
    };
    auto clipperStep = [&]() {
      largest(t.clipIn + off);
      CClipper::ProcessPairRun(mClippers, clipMode, l, r, t.clipRatio + off, n);
    };
    if (b.clipFirst)
    {
      clipperStep();
      limiterStep();
    }
    else
    {
      limiterStep();
      clipperStep();
    }
  }

  // Level match, made finite and written out; the fixed one (its mode 0) keeps no state: one
  // value serves the block (see StartCoreBlock). The idle limiter's and clipper's level is taken in the same pass (the
  // clipper's readers take the limiter's, and ones for its ratio).
  // A later part of a run that idles where an earlier one did not (the limiter's ramp settled
  // between them), or the other way round, keeps clipIn and clipRatio, filled for the idle part
  // below.
  const bool mixed = off > 0 && idle != (t.clipInRead == t.limiterIn);
  t.clipInRead = idle && !mixed ? t.limiterIn : t.clipIn;
  t.clipRatioRead = idle && !mixed ? kOnes.v : t.clipRatio;
  double *outL = b.outL + start, *outR = b.outR + start;
  // withGain: without it the gain is 1 all along (x 1 is x, and Finite passes no NaN).
  auto finish = [&](auto gainAt, auto withGain) {
    Choose(stereoOut, [&](auto both) {
      Choose(idle, [&](auto withLevels) {
        ForRun(n, [&](int k, auto lane) {
          auto x = Get(lane, l + k), y = Get(lane, r + k);
          if constexpr (decltype(withLevels)::value)
            Put(t.limiterIn + off + k, Max(Abs(x), Abs(y)));
          if constexpr (decltype(withGain)::value)
          {
            const auto g = gainAt(k, lane);
            x = x * g;
            y = y * g;
          }
          const auto L = Finite(x), R = Finite(y);
          Put(l + k, L);
          Put(r + k, R);
          Put(outL + k, L);
          if constexpr (decltype(both)::value)
            Put(outR + k, R);
        });
      });
    });
  };
  if (b.fixedMatch)
  {
    const double g = b.fixedMatchGain;
    Choose(g != 1.0, [&](auto withGain) { finish([&](int, auto lane) { return Fill(lane, g); }, withGain); });
  }
  else
  {
    double g[kAudioRun];
    mLevelMatch.ProcessRun(b.matchStereo, engineIn[0], engineIn[1], l, r, g, n);
    if (!b.levelMatchApplies)
      std::fill(g, g + n, 1.0);
    finish([&](int k, auto lane) { return Get(lane, g + k); }, std::true_type{});
  }
  if (mixed)
  {
    const int from = idle ? off : 0, count = idle ? n : off;
    std::copy_n(t.limiterIn + from, count, t.clipIn + from);
    std::fill_n(t.clipRatio + from, count, 1.0);
  }
}

// Meters, loudness windows and the level records of the input, the gain reduction and the output.
K3_LANES_CLONES void Kelvane3::ProcessMeters(SCoreBlock& b, int n)
{
  SCoreTaps& t = mCoreTaps;
  const int channels = b.channels;

  // The windows' powers per sample are read only by the level displays in a loudness mode.
  const bool momentary = !b.levelPaused && b.levelMode == 1, shortTerm = !b.levelPaused && b.levelMode == 2;
  // Without true peaks the input and output meters' sample peaks are measured in the loudness
  // pass where it can (the same inputs).
  const bool peaksWithLoudness = !b.truePeak;
  CLevelMeter::SLoudnessRun* runs = mLoudnessRuns;
  runs[0].momentary = momentary ? t.inMomentary : nullptr;
  runs[0].shortTerm = shortTerm ? t.inShortTerm : nullptr;
  runs[1].momentary = momentary ? t.outMomentary : nullptr;
  runs[1].shortTerm = shortTerm ? t.outShortTerm : nullptr;
  runs[0].peak0 = peaksWithLoudness ? t.inPeak[0] : nullptr;
  runs[0].peak1 = peaksWithLoudness ? t.inPeak[1] : nullptr;
  runs[1].peak0 = peaksWithLoudness ? t.outPeak[0] : nullptr;
  runs[1].peak1 = peaksWithLoudness ? t.outPeak[1] : nullptr;
  // The meter windows that take the meters' weighted samples are pushed with the filters where
  // they can be.
  auto& sc = t.scratch;
  CLevelMeter::SWeightedWindows fused{mFusedWindows, mFusedOut, {}, 0};
  const bool fusable = channels == 2 && b.sharedWeighting[0] && b.sharedWeighting[1] && b.sharedWeighting[2] &&
                       b.sharedWeighting[3];
  bool ran[2], peaked[2];
  CLevelMeter::ProcessLoudnessBlocks(b.layout, mLoudnessMeters, runs, ran, 2, n, fusable ? &fused : nullptr,
                                     peaksWithLoudness ? peaked : nullptr);
  const bool inRan = ran[0], outRan = ran[1];
  if (peaksWithLoudness && peaked[0] && peaked[1])
    CLevelMeter::ProcessPeaksBlocks(b.layout, b.truePeak, &mPeakMeters[1], &mPeakRuns[1], 1, n);
  else
    CLevelMeter::ProcessPeaksBlocks(b.layout, b.truePeak, mPeakMeters, mPeakRuns, 3, n);
  // Meters without rings leave their windows' values as they were.
  if (!inRan && (momentary || shortTerm))
  {
    std::fill(t.inMomentary, t.inMomentary + n, mInputMeter.mMomentary.mMeanPower);
    std::fill(t.inShortTerm, t.inShortTerm + n, mInputMeter.mShortTerm.mMeanPower);
  }
  if (!outRan && (momentary || shortTerm))
  {
    std::fill(t.outMomentary, t.outMomentary + n, mOutputMeter.mMomentary.mMeanPower);
    std::fill(t.outShortTerm, t.outShortTerm + n, mOutputMeter.mShortTerm.mMeanPower);
  }
  b.inMeterRan = b.inMeterRan || inRan;
  b.outMeterRan = b.outMeterRan || outRan;

  // What the records read besides the meters' peaks: the meter windows' mean squares (input
  // left and right in scratch 0 and 1, output in 2 and 3) and the channels' total gains (4, 5).
  // With each run's largest mean square where the windows give it (NaN: not known).
  // The windows not pushed with the filters (or past the samples they took) here.
  const int pushed = fused.pushed;
  if (fusable && inRan && outRan && pushed == n && n > 0)
  {
    // The usual case: the filters' pass pushed all four windows over the whole run.
    for (int w = 0; w < 4; ++w)
      t.meanSquareTop[w] = fused.top[w];
    TotalGains(t, b.limitMode, channels, n);
    return;
  }
  CLoudnessWindow* shared[4];
  const double* weighted[4];
  double* meanSquare[4];
  int sharedIndex[4];
  int count = 0;
  for (int side = 0; side < 2; ++side)
    for (int c = 0; c < channels; ++c)
    {
      const int w = 2 * side + c;
      t.meanSquareTop[w] = pushed > 0 ? fused.top[w] : NAN;
      if (b.sharedWeighting[w] && (side == 0 ? inRan : outRan))
      {
        shared[count] = &mMeterWindows[w];
        weighted[count] = (side == 0 ? t.inWeighted[c] : t.outWeighted[c]) + pushed;
        sharedIndex[count] = w;
        meanSquare[count++] = sc[w] + pushed;
      }
      else
        mMeterWindows[w].ProcessSameBlock(side == 0 ? t.mainIn[c] : t.written[c], n, sc[w]);
    }
  if (pushed < n)
  {
    double top[4];
    CLoudnessWindow::ProcessSameWeightedBlocks(shared, weighted, meanSquare, count, n - pushed, top);
    // The largest over the run: NaN where the rest's is not known.
    for (int j = 0; j < count; ++j)
    {
      double& m = t.meanSquareTop[sharedIndex[j]];
      m = pushed == 0 || std::isnan(top[j]) ? top[j] : (top[j] > m ? top[j] : m);
    }
  }
  TotalGains(t, b.limitMode, channels, n);
}

// The channels' total gains, t.gain x the limiter's smaller gain (while on) x the clipper's ratio,
// into scratch 4 and 5. Without the limiter, a clipper ratio of 1 all along leaves the gains as
// they are (g x 1 is g, -0 and NaN included; the engine's gains are made with denormals flushed,
// so none is one): t.totalGain then points at them.
namespace
{
K3_LANES_CLONES void GainProducts(Kelvane3::SCoreTaps& t, int limitMode, int channels, int n);
}

void Kelvane3::TotalGains(SCoreTaps& t, int limitMode, int channels, int n)
{
  // The usual case, without the limiter and with the idle clipper's ones: the gains themselves
  // (no vectors here, so no frame set-up).
  if (limitMode <= 0 && t.clipRatioRead == kOnes.v)
  {
    for (int c = 0; c < channels; ++c)
      t.totalGain[c] = t.gain[c];
    return;
  }
  GainProducts(t, limitMode, channels, n);
}

namespace
{
K3_LANES_CLONES void GainProducts(Kelvane3::SCoreTaps& t, int limitMode, int channels, int n)
{
  using namespace k3lanes;
  const double* clipRatio = t.clipRatioRead;
  // Without the limiter, the clipper's ratio is not the idle ones here (see TotalGains).
  bool unclipped = limitMode <= 0;
  if (unclipped)
  {
    M ones = ~M{};
    int k = 0;
    for (; k + 4 <= n; k += 4)
      ones &= (M)(Load(clipRatio + k) == Splat(1.0));
    for (; k < n; ++k)
      unclipped = unclipped && clipRatio[k] == 1.0;
    unclipped = unclipped && (ones[0] & ones[1] & ones[2] & ones[3]) != 0;
  }
  auto& sc = t.scratch;
  for (int c = 0; c < channels; ++c)
  {
    t.totalGain[c] = unclipped ? t.gain[c] : sc[4 + c];
    if (unclipped)
      continue;
    if (limitMode > 0)
      for (int k = 0; k < n; ++k)
        sc[4 + c][k] = t.gain[c][k] * t.limiterGain[0][k] * clipRatio[k];
    else
      for (int k = 0; k < n; ++k)
        sc[4 + c][k] = t.gain[c][k] * clipRatio[k];
  }
}
} // namespace

// The display senders: the level display and loudness distribution (unless paused), the spectra.
K3_LANES_CLONES void Kelvane3::ProcessDisplayRecords(const SCoreBlock& b, int n)
{
  const SCoreTaps& t = mCoreTaps;
  if (!b.levelPaused)
  {
    auto display = [&](const auto& src) __attribute__((always_inline)) {
      DisplayLevelRuns(mLevelDisplayDecimator, mLevelDisplaySender, mLevelDisplayResetFlag, 4, true,
                       mLoudnessDistDecimator, mLoudnessDistSender, mLoudnessDistResetFlag, 11, false, b.displayRate,
                       src, n);
    };
    const bool loudness = b.levelMode == 1 || b.levelMode == 2;
    // The gain: the channels' smaller gain, times the limiter's smaller one when on, times the
    // clipper's ratio (unless that is ones).
    const SPairLevelInputs levels{t.inPeak[0], t.inPeak[1], t.outPeak[0],       t.outPeak[1],    t.gain[0],
                                  t.gain[1],   t.clipRatioRead, t.limiterGain[0], t.limiterGain[1]};
    const bool ratio = t.clipRatioRead != kOnes.v;
    if (!loudness && b.stereoOut)
    {
      // The channels' larger peak and the gain made in the displays' pass.
      if (b.limitMode > 0)
        display(SPairLevels<true>{levels});
      else if (ratio)
        display(SPairLevels<false>{levels});
      else
        display(SPairLevels<false, false>{levels});
    }
    else
    {
      double inLevel[kCoreRun], outLevel[kCoreRun], gain[kCoreRun];
      if (loudness)
      {
        const double* wi = b.levelMode == 1 ? t.inMomentary : t.inShortTerm;
        const double* wo = b.levelMode == 1 ? t.outMomentary : t.outShortTerm;
        for (int k = 0; k < n; ++k)
        {
          inLevel[k] = std::sqrt(std::max(0.0, wi[k])) * k3units::kLoudnessDisplayScale;
          outLevel[k] = std::sqrt(std::max(0.0, wo[k])) * k3units::kLoudnessDisplayScale;
        }
      }
      else
      {
        std::copy(t.inPeak[0], t.inPeak[0] + n, inLevel);
        std::copy(t.outPeak[0], t.outPeak[0] + n, outLevel);
      }
      if (b.limitMode > 0)
        for (int k = 0; k < n; ++k)
          gain[k] = SPairLevels<true>{levels}.Gain(k);
      else
        for (int k = 0; k < n; ++k)
          gain[k] = SPairLevels<false>{levels}.Gain(k);
      display(SLevelArrays{inLevel, outLevel, gain});
    }
  }
  mDetectorSpectrumSender.PushSpectrumRuns(7, b.displayRate, t.detectorSpectrum[0], t.detectorSpectrum[1],
                                           mIOSpectrumSender, 8, t.ioSpectrum[0], t.ioSpectrum[1], n);
}

// The ballistics records of the meters and indicators, the automation period. The records are
// independent but for those fed by another's shown value (the gain-reduction and detector holds,
// the LEDs): the first ones run together, then those.
void Kelvane3::ProcessIndicators(const SCoreBlock& b, int n)
{
  SCoreTaps& t = mCoreTaps;
  const auto& sc = t.scratch;
  const int channels = b.channels;
  SBallisticsLanes& first = mIndicatorSets[0];
  SBallisticsLanes& second = mIndicatorSets[1];
  // first: the channels' gain reduction, gain reduction loudness and detector level, then the
  // three indicators, then the spare level records; second: the holds and LEDs.
  const int grAt = 0, grLoudnessAt = channels, detAt = 2 * channels, indicatorAt = 3 * channels,
            spareAt = 3 * channels + 3, secondRecords = 3 * channels + 3;
  if (mIndicatorSetChannels != channels)
  {
    // The records with outputs first, so that the groups without any write nothing; the channels
    // of a record one after the other (linked, they run as one).
    mIndicatorSetChannels = channels;
    first = SBallisticsLanes();
    second = SBallisticsLanes();
    double (*shown)[kCoreRun] = mIndicatorShown;
    for (int c = 0; c < channels; ++c)
      first.Add(mGRBallistics[c], t.totalGain[c], shown[grAt + c]);
    for (int c = 0; c < channels; ++c)
      first.Add(mGRLoudnessBallistics[c], t.totalGain[c], shown[grLoudnessAt + c]);
    for (int c = 0; c < channels; ++c)
      first.Add(mDetLevelBallistics[c], t.detPeak[c], shown[detAt + c]);
    first.Add(mCompGRBallistics, t.rawGainMin, shown[indicatorAt]);
    first.Add(mLimiterInPeak, t.limiterIn, shown[indicatorAt + 1]);
    first.Add(mClipInPeak, t.clipInRead, shown[indicatorAt + 2]);
    // The level records feed no other: they fill the first ones' last group, the rest run with the
    // second ones or in groups of their own (see below).
    for (int c = 0; c < channels; ++c)
    {
      first.AddSpare(mInLevelBallistics[c], t.inPeak[c], nullptr);
      first.AddSpare(mInLevelHold[c], t.inPeak[c], nullptr);
      first.AddSpare(mInLoudnessHold[c], sc[c], nullptr);
      first.AddSpare(mOutLevelBallistics[c], t.outPeak[c], nullptr);
      first.AddSpare(mOutLevelHold[c], t.outPeak[c], nullptr);
      first.AddSpare(mOutLoudnessHold[c], sc[2 + c], nullptr);
    }
    for (int c = 0; c < channels; ++c)
      second.Add(mGRHold[c], nullptr, nullptr);
    for (int c = 0; c < channels; ++c)
      second.Add(mGRLoudnessHold[c], nullptr, nullptr);
    for (int c = 0; c < channels; ++c)
      second.Add(mDetLevelHold[c], nullptr, nullptr);
    second.Add(mMaxGRLed, nullptr, nullptr);
    second.Add(mLimiterLed, nullptr, nullptr);
    second.Add(mClipLed, nullptr, nullptr);
  }
  // What changes from run to run: the inputs the taps choose, the largest inputs the meters know.
  for (int c = 0; c < channels; ++c)
  {
    first.in[grAt + c] = first.in[grLoudnessAt + c] = t.totalGain[c];
    first.largest[detAt + c] = mDetectorMeter.mRunPeak[c];
    double* largest = first.largest + spareAt + 6 * c;
    largest[0] = largest[1] = mInputMeter.mRunPeak[c];
    largest[2] = t.meanSquareTop[c];
    largest[3] = largest[4] = mOutputMeter.mRunPeak[c];
    largest[5] = t.meanSquareTop[2 + c];
  }
  first.in[indicatorAt + 2] = t.clipInRead;
  // The spare records that find no room run with the second ones only while those were busy
  // (one group less when they fill its room); else they run here in groups of their own, as one
  // call's groups are cheaper than two calls'. Twins (a linked pair's channels, say) leave their
  // outputs unwritten: the readers below take their elders' (and the holds fed alike then find
  // their inputs the same without comparing).
  second.Keep(secondRecords);
  first.Run(n, mHoldLanesBusy ? &second : nullptr, true);
  const int moved = second.records - secondRecords;
  const double* const* firstShown = first.shownOf;
  const double* indicator[3] = {firstShown[indicatorAt], firstShown[indicatorAt + 1], firstShown[indicatorAt + 2]};

  // The LEDs' inputs: mostly off all along, which one pass over the shown values tells (one for
  // LEDs that compare alike and read the same values).
  static const double kOff[kCoreRun] = {};
  double led[3][kCoreRun];
  const double* ledIn[3] = {led[0], led[1], led[2]};
  double ledTop[3] = {NAN, NAN, NAN};
  const CDbThreshold* thresholds[3] = {&mMaxGRThreshold, &mLimiterThreshold, &mClipThreshold};
  CDbThreshold::SExtremes extremes[3];
  for (int m = 0; m < 3; ++m)
  {
    const CDbThreshold& th = *thresholds[m];
    const double* shown = indicator[m];
    extremes[m] = m > 1 && shown == indicator[m - 1] ? extremes[m - 1]
                  : m == 0                            ? CDbThreshold::ExtremesBelow(shown, n)
                                                      : CDbThreshold::ExtremesAbove(shown, n);
    if (!(m == 0 ? th.AnyBelow(extremes[m]) : th.AnyAbove(extremes[m])))
    {
      ledIn[m] = kOff;
      ledTop[m] = n > 0 ? 0.0 : NAN;
    }
    else if (m == 0)
      for (int k = 0; k < n; ++k)
        led[m][k] = th.Below(shown[k]) ? 1.0 : 0.0;
    else
      for (int k = 0; k < n; ++k)
        led[m][k] = th.Above(shown[k]) ? 1.0 : 0.0;
  }
  for (int k = 0; k < 3 * channels; ++k)
    second.in[k] = firstShown[k];
  for (int m = 0; m < 3; ++m)
  {
    second.in[3 * channels + m] = ledIn[m];
    second.largest[3 * channels + m] = ledTop[m];
  }
  second.Run(n);
  mHoldLanesBusy = second.filled > moved;
}

void Kelvane3::CountGRAutomation(const SCoreBlock& b, int n)
{
  // The automation period's counter over the block: it starts again after the sample at which it
  // reaches the period (the next sample, if it is there already).
  for (int left = n; left > 0;)
  {
    const int toEnd = std::max(1, mGRAutomationPeriod - mGRAutomationCounter);
    if (toEnd > left)
    {
      mGRAutomationCounter += left;
      break;
    }
    left -= toEnd;
    mGRAutomationCounter = 0;
    if (b.writeAutomation)
      mGRAutomationRequest = 1;
  }
}

void Kelvane3::EndMeterRun(const SCoreBlock& b, int n)
{
  // Windows that took their meter's filtered samples take over its filter state too.
#pragma GCC unroll 4
  for (int w = 0; w < 4; ++w)
  {
    mWeightingAdopted[w] = AdoptsWeighting(w, b.sharedWeighting[w], b.channels, n, b.inMeterRan, b.outMeterRan);
    if (mWeightingAdopted[w])
    {
      const CLevelMeter& m = w < 2 ? mInputMeter : mOutputMeter;
      mMeterWindows[w].AdoptWeighting(m.mShelf[w % 2], m.mHighPass[w % 2]);
    }
  }
}

void Kelvane3::EndCoreBlock()
{
  mEngineGainOut[0] = mDynamicsCore.mGain[0];
  mEngineGainOut[1] = mDynamicsCore.mGain[1];
  if (mDynamicsCore.mDEQActive)
    mDisplayPublisher.PublishDEQCoefficients(mDynamicsCore);
}
