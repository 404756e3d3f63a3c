// DSP set-up from the parameter mirrors, the latency, and the per-sample processing core.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define K3_HAS_MXCSR 1
#endif

#include "core/Kelvane3.h"
#include "dsp/Units.h"
#include "platform/iplug/IParam.h"

namespace
{
constexpr int kOSFactors[8] = {2, 4, 8, 16, 32, 64, 128, 256};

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

  // Four input channels, so that a connected sidechain passes the oversampler too. When the
  // buffers cannot be made (an absurd block size), processing runs without oversampling.
  if (mOversampler.Setup(256, mCachedBlockSize, 4, 2, 2, mCachedSampleRate))
    mOversampler.SetFactor(OSFactorOf(mOSMode));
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

  UpdateDSP();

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

  mInputMeter.Setup(1, fs);
  mDetectorMeter.Setup(1, fs);
  mOutputMeter.Setup(1, fs);
}

int Kelvane3::UpdateDSP()
{
  const int f = GetOversamplingFactor();
  const double r = mDynamicsCore.mSampleRate;
  // A gain at its parameter's minimum means silence; the ratio's maximum stands for a flat target.
  auto minOf = [this](int idx) { return GetParam(idx) ? GetParam(idx)->GetMin() : k3units::kMinLevelDb; };
  const double ratioMax = GetParam(kRatio) ? GetParam(kRatio)->GetMax() : 100.0;

  // 1. Look-ahead window and time.
  LookAheadChoice la{0, 0.0, 0.0};
  switch (mLookAheadBudget.Get())
  {
  case 1: la = {1, 1.0, mLookAheadTime1_ms}; break;
  case 2: la = {2, 3.0, mLookAheadTime3_ms}; break;
  case 3: la = {3, 5.0, mLookAheadTime5_ms}; break;
  case 4: la = {4, 10.0, mLookAheadTime10_ms}; break;
  case 5: la = {5, 100.0, mLookAheadTime100_ms}; break;
  case 6: la = {6, 1000.0, mLookAheadTime1000_ms}; break;
  case 7: la = {7, 5000.0, mLookAheadTime5000_ms}; break;
  case 8: la = {7, mLookAheadTimeFree5000_ms, mLookAheadTimeFree5000_ms}; break;
  default: break;
  }
  if (!std::isfinite(la.windowMs) || la.windowMs < 0.0)
    la.windowMs = 0.0;
  if (!std::isfinite(la.timeMs) || la.timeMs < 0.0)
    la.timeMs = 0.0;
  mDynamicsCore.SetLookAhead(la.budget, la.windowMs, la.timeMs);

  // 2-4. Detector, detector EQ, dynamic EQ.
  mDynamicsCore.SetDetector(mDetectorMeterMode, mDetectorProcessingMode, mDetectorLevel_dB, minOf(kDetectorLevel_dB),
                            mDetectorMeterRMSTime_ms, mDetectorLink_pct);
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

  // 10-11. Level match for the new latency.
  const int latency = CalcLatency();
  mLevelMatch.Setup(mVEMOMode, latency, r, 24.0);
  mLatency = latency;

  mDisplayPublisher.PublishSettings(mDynamicsCore, mClipMode, mClipCeiling_dBFS, mLimitMode, mLimitCeiling_dBFS);
  return latency;
}

int Kelvane3::CalcLatency()
{
  const int f = GetOversamplingFactor();
  // The measured latency is the whole delay of our resamplers: no correction per factor.
  const int O = f > 1 ? mOversampler.GetLatency() : 0;
  const int A = mDynamicsCore.mLookAheadBudget >= 1 ? mDynamicsCore.GetWindowSamples() / f : 0;
  int B = 0;
  if (mLimitMode >= 1)
    B = mLimiter.UpdateLatency() / f;
  return O + A + B;
}

void Kelvane3::RouteChannels(sample** in, sample*& mainL, sample*& mainR, sample*& sideL, sample*& sideR, int nIn,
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
  mOversampler.Process(inputs, outputs, nFrames, nInputs, nOutputs,
                       [this](sample** in, sample** out, int n, int nIn, int nOut) { ProcessCore(in, out, n, nIn, nOut); });
}

void Kelvane3::ProcessCore(sample** inputs, sample** outputs, int nFrames, int nInputs, int nOutputs)
{
  CDenormalGuard denormals;
  if (!inputs || !outputs || !inputs[0] || !outputs[0])
    return;

  // Block start: routing, transport start, reset requests.
  const int detectorMode = mDetectorMode;
  sample *inL, *inR, *scL, *scR, *outL, *outR;
  RouteChannels(inputs, inL, inR, scL, scR, nInputs, outputs, outL, outR, nOutputs, detectorMode > 0);

  const double tempo = GetTempo();
  if (mDAWSync == 1 && tempo != -1.0)
  {
    const bool running = GetTransportIsRunning();
    if (running && !mTransportWasRunning)
    {
      mLevelDisplayResetFlag = 1;
      mLoudnessDistResetFlag = 1;
      mResetMetersRequest = 1;
      mResetLoudnessRequest = 1;
    }
    mTransportWasRunning = running;
  }
  else
    mTransportWasRunning = true;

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
      for (CMeterBallistics* b : {&mInLevelBallistics[c], &mGRBallistics[c], &mOutLevelBallistics[c], &mInLevelHold[c],
                                  &mGRHold[c], &mOutLevelHold[c], &mGRLoudnessBallistics[c], &mInLoudnessHold[c],
                                  &mGRLoudnessHold[c], &mOutLoudnessHold[c]})
        b->Clear();
    for (auto& w : mMeterWindows)
      w.Clear();
  }

  // Settings that hold for the whole block.
  const bool stereoOut = nOutputs >= 2;
  const int layout = nInputs == 1 ? 1 : 2;
  const int monitorMode = mMonitorMode;
  const int mainMode = mMainProcessingMode;
  const double mix = mMix_pct;
  const bool bypassed = mBypass == 1 || GetBypassed();
  const double loudnessGain = k3units::DbToGain(mLoudnessGain_LU);
  const int limitMode = mLimitMode;
  const int clipMode = mClipMode;
  const bool clipFirst = mEnableCLRouting == 1;
  const bool truePeak = limitMode == 2;
  const bool levelMatchApplies = monitorMode == 0 && !bypassed;
  const double maxGrDb = mMaxGr_dB;
  const double limitCeilingDb = mLimitCeiling_dBFS;
  const double clipCeilingDb = mClipCeiling_dBFS;
  const bool writeAutomation = mWriteGainAutomation == 1;
  const int channels = stereoOut ? 2 : 1;
  const bool levelPaused = mLevelDisplayPause == 1;
  const int levelMode = mLevelDisplayMode;
  const float displayRate = static_cast<float>(mCachedSampleRate) * static_cast<float>(GetOversamplingFactor());

  for (int i = 0; i < nFrames; ++i)
  {
    const double ml = k3units::Finite(inL[i]), mr = k3units::Finite(inR[i]);
    const double sl = k3units::Finite(scL[i]), sr = k3units::Finite(scR[i]);

    const double b = mBypassRamp.Process(bypassed ? 0.0 : 1.0);
    const double rMain = mMainRamp.Process(monitorMode == 0 ? 1.0 : 0.0);
    const double rDet = mDetectorRamp.Process(monitorMode == 1 ? 1.0 : 0.0);
    const double rDelta = mDeltaRamp.Process(monitorMode == 2 ? 1.0 : 0.0);

    CDynamicsCore& e = mDynamicsCore;
    e.ProcessSample(detectorMode, monitorMode, mainMode, stereoOut, ml, mr, sl, sr, mix, b, rMain, rDet, rDelta);

    double l = e.mOut[0] * loudnessGain;
    double r = (stereoOut ? e.mOut[1] : 0.0) * loudnessGain;

    double limIn = 0.0, clipIn = 0.0;
    auto limiterStep = [&]() {
      limIn = std::max(std::fabs(l), std::fabs(r));
      const double target = limitMode > 0 ? 1.0 : 0.0;
      const double v = mLimiterRamp.Process(target);
      if (v == 0.0 && target == 0.0)
        return;
      mLimiter.Process(l, r);
      if (v == 1.0 && target == 1.0)
      {
        l = mLimiter.mOutput[0];
        r = mLimiter.mOutput[1];
      }
      else
      {
        l = v * mLimiter.mOutput[0] + (1.0 - v) * l;
        r = v * mLimiter.mOutput[1] + (1.0 - v) * r;
      }
    };
    auto clipperStep = [&]() {
      clipIn = std::max(std::fabs(l), std::fabs(r));
      if (clipMode > 0)
      {
        l = mClippers[0].Process(clipMode, l);
        r = mClippers[1].Process(clipMode, r);
      }
    };
    if (clipFirst)
    {
      clipperStep();
      limiterStep();
    }
    else
    {
      limiterStep();
      clipperStep();
    }

    const double match = mLevelMatch.Process(1, ml, mr, l, r);
    const double g = levelMatchApplies ? match : 1.0;
    l = k3units::Finite(l * g);
    r = k3units::Finite(r * g);
    outL[i] = l;
    if (stereoOut)
      outR[i] = r;

    // Meters.
    mInputMeter.ProcessLoudness(layout, e.mMainIn[0], e.mMainIn[1]);
    mInputMeter.ProcessPeaks(layout, truePeak, e.mMainIn[0], e.mMainIn[1]);
    mDetectorMeter.ProcessPeaks(layout, truePeak, e.mDetLevel[0], e.mDetLevel[1]);
    mOutputMeter.ProcessLoudness(layout, l, r);
    mOutputMeter.ProcessPeaks(layout, truePeak, l, r);

    // Input records.
    for (int c = 0; c < channels; ++c)
    {
      mInLevelBallistics[c].Process(mInputMeter.mPeakValue[c]);
      mInLevelHold[c].Process(mInputMeter.mPeakValue[c]);
    }
    for (int c = 0; c < channels; ++c)
      mMeterWindows[c].Process(e.mMainIn[c], e.mMainIn[c]);
    for (int c = 0; c < channels; ++c)
      mInLoudnessHold[c].Process(mMeterWindows[c].mMeanSquare);

    // Gain-reduction records.
    double clipRatio = 1.0;
    if (clipMode > 0)
      clipRatio = std::min(mClippers[0].mLastGain, mClippers[1].mLastGain);
    const double limGain = limitMode > 0 ? mLimiter.mGainDisplay[0] : 1.0;
    double total[2];
    for (int c = 0; c < channels; ++c)
      total[c] = e.mGain[c] * limGain * clipRatio;
    for (int c = 0; c < channels; ++c)
      mGRBallistics[c].Process(total[c]);
    for (int c = 0; c < channels; ++c)
      mGRHold[c].Process(mGRBallistics[c].Shown());
    for (int c = 0; c < channels; ++c)
      mGRLoudnessBallistics[c].Process(total[c]);
    for (int c = 0; c < channels; ++c)
      mGRLoudnessHold[c].Process(mGRLoudnessBallistics[c].Shown());

    // Output records.
    const double written[2] = {l, r};
    for (int c = 0; c < channels; ++c)
    {
      mOutLevelBallistics[c].Process(mOutputMeter.mPeakValue[c]);
      mOutLevelHold[c].Process(mOutputMeter.mPeakValue[c]);
    }
    for (int c = 0; c < channels; ++c)
      mMeterWindows[2 + c].Process(written[c], written[c]);
    for (int c = 0; c < channels; ++c)
      mOutLoudnessHold[c].Process(mMeterWindows[2 + c].mMeanSquare);

    // Display senders.
    if (!levelPaused)
    {
      double inLevel, outLevel;
      if (levelMode == 1 || levelMode == 2)
      {
        const CMeterWindow& wi = levelMode == 1 ? mInputMeter.mMomentary : mInputMeter.mShortTerm;
        const CMeterWindow& wo = levelMode == 1 ? mOutputMeter.mMomentary : mOutputMeter.mShortTerm;
        inLevel = std::sqrt(std::max(0.0, wi.mMeanPower)) * k3units::kLoudnessDisplayScale;
        outLevel = std::sqrt(std::max(0.0, wo.mMeanPower)) * k3units::kLoudnessDisplayScale;
      }
      else
      {
        inLevel = stereoOut ? std::max(mInputMeter.mPeakValue[0], mInputMeter.mPeakValue[1]) : mInputMeter.mPeakValue[0];
        outLevel = stereoOut ? std::max(mOutputMeter.mPeakValue[0], mOutputMeter.mPeakValue[1]) : mOutputMeter.mPeakValue[0];
      }
      double gain = std::min(e.mGain[0], e.mGain[1]);
      if (limitMode > 0)
        gain *= std::min(mLimiter.mGainDisplay[0], mLimiter.mGainDisplay[1]);
      gain *= clipRatio;
      DisplayLevelStep(mLevelDisplayDecimator, mLevelDisplaySender, mLevelDisplayResetFlag, kCtrlTagLevelDisplay,
                       displayRate, true, inLevel, outLevel, gain);
      DisplayLevelStep(mLoudnessDistDecimator, mLoudnessDistSender, mLoudnessDistResetFlag, kCtrlTagHisto,
                       displayRate, false, inLevel, outLevel, gain);
    }
    {
      double pre = 0.0, post = 0.0;
      switch (e.mProcessingMode)
      {
      case CDynamicsCore::kDetStereo: case CDynamicsCore::kDetMidSide:
        pre = 0.5 * (e.mDetPreEQ[0] + e.mDetPreEQ[1]);
        post = 0.5 * (e.mDetSignal[0] + e.mDetSignal[1]);
        break;
      case CDynamicsCore::kDetLeft: case CDynamicsCore::kDetMid:
        pre = e.mDetPreEQ[0];
        post = e.mDetSignal[0];
        break;
      case CDynamicsCore::kDetRight: case CDynamicsCore::kDetSide:
        pre = e.mDetPreEQ[1];
        post = e.mDetSignal[1];
        break;
      default: break;
      }
      mDetectorSpectrumSender.PushSpectrumSample(kCtrlTagDetectorSpectrum, displayRate, pre, post);
      mIOSpectrumSender.PushSpectrumSample(kCtrlTagDEQSpectrum, displayRate, 0.5 * (e.mMainIn[0] + e.mMainIn[1]),
                                           0.5 * (e.mWetOut[0] + e.mWetOut[1]));
    }

    // Detector records.
    for (int c = 0; c < channels; ++c)
    {
      mDetLevelBallistics[c].Process(mDetectorMeter.mPeakValue[c]);
      mDetLevelHold[c].Process(mDetLevelBallistics[c].mValue);
    }

    // Compressor, limiter and clipper indicators.
    mCompGRBallistics.Process(std::min(e.mRawGain[0], e.mRawGain[1]));
    mMaxGRLed.Process(k3units::GainToDb(mCompGRBallistics.Shown()) < maxGrDb ? 1.0 : 0.0);
    mLimiterInPeak.Process(limIn);
    mLimiterLed.Process(k3units::GainToDb(mLimiterInPeak.Shown()) > limitCeilingDb ? 1.0 : 0.0);
    mClipInPeak.Process(clipIn);
    mClipLed.Process(k3units::GainToDb(mClipInPeak.Shown()) > clipCeilingDb ? 1.0 : 0.0);

    // Gain-reduction automation period.
    if (++mGRAutomationCounter >= mGRAutomationPeriod)
    {
      mGRAutomationCounter = 0;
      if (writeAutomation)
        mGRAutomationRequest = 1;
    }
  }
  mEngineGainOut[0] = mDynamicsCore.mGain[0];
  mEngineGainOut[1] = mDynamicsCore.mGain[1];
  if (mDynamicsCore.mDEQActive)
    mDisplayPublisher.PublishDEQCoefficients(mDynamicsCore);
}
