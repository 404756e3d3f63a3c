#include "dsp/DynamicsCore.h"
#include "dsp/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace
{
// Lines 0, 1 look-ahead; 2, 3 completion of the main pair; 4, 5 unprocessed pair; 6-9 detector
// pairs; 10, 11 idle; 12, 13 wet pair; 14, 15 gains.
enum ELine
{
  kLookL = 0, kLookR, kMainCompL, kMainCompR, kDryL, kDryR, kDetL, kDetR, kPreL, kPreR,
  kIdleL, kIdleR, kWetCompL, kWetCompR, kGainCompL, kGainCompR
};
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
      if (spares)
        spares[i].Exchange(line.mRing, line.mLength);
      else
      {
        delete[] line.mRing;
        line.mRing = rings[i];
        line.mLength = n;
      }
      const double fill = (i == kGainCompL || i == kGainCompR) ? 1.0 : 0.0;
      line.mRing[0] = 0.0;
      if (n > 0)
        std::fill(line.mRing, line.mRing + n, fill);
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

  mSatMode = s.satMode;
  for (auto& sat : mSaturators)
    sat.Setup(s.satMode, s.satStages, s.satEvenPct, s.satOddPct);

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
};

void CDynamicsCore::ProcessRun(const SRunInput& in, const SRunOutput& out, int n)
{
  for (int start = 0; start < n; start += kMaxRun)
  {
    auto at = [start](auto* p) { return p + start; };
    const SRunInput part{in.detectorMode,  in.monitorMode,     in.mainMode,     in.stereo,
                         in.mixPct,        at(in.mainL),       at(in.mainR),    at(in.sideL),
                         at(in.sideR),     at(in.bypass),      at(in.mainRamp), at(in.detectorRamp),
                         at(in.deltaRamp),  in.steady};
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
  DelayAudio(in, out, s, n);
  GainSteps(in, out, s, n);
  OutputSteps(in, out, s, n);
  for (int c = 0; c < 2; ++c)
  {
    mOut[c] = out.out[c][n - 1];
    mDetLevel[c] = out.detLevel[c][n - 1];
    mGain[c] = out.gain[c][n - 1];
  }
}

// Calls step(k, gains, b) for each sample k of the run, with the ramped gains for its bypass
// crossfade value b: computed once when the crossfade holds still over the run.
template <class Step>
void CDynamicsCore::ForEachRamped(const SRunInput& in, int n, Step&& step) const
{
  const double* bypass = in.bypass;
  if (in.steady)
  {
    const double b = bypass[0];
    const SRampedGains rg = RampedGains(b);
    for (int k = 0; k < n; ++k)
      step(k, rg, b);
  }
  else
    for (int k = 0; k < n; ++k)
      step(k, RampedGains(bypass[k]), bypass[k]);
}

// 1-8: input stage, detector source, processing mode, sidechain level, filter, levels.
void CDynamicsCore::DetectorSteps(const SRunInput& in, const SRunOutput& out, SRunState& s, int n)
{
  const int mode = mProcessingMode;
  double *pre0 = s.preEQ[0], *pre1 = s.preEQ[1];
  double *det0 = s.detector[0], *det1 = s.detector[1];

  // 1-2: input stage and detector source; an internal detector hears the input gain.
  const bool internal = in.detectorMode == kInternal;
  ForEachRamped(in, n, [&](int k, const SRampedGains& rg, double) {
    const double gIn = rg.input;
    out.mainIn[0][k] = gIn * rg.inputPanLeft * in.mainL[k];
    out.mainIn[1][k] = gIn * rg.inputPanRight * in.mainR[k];
    pre0[k] = internal ? in.sideL[k] * gIn : in.sideL[k];
    pre1[k] = internal ? in.sideR[k] * gIn : in.sideR[k];
  });

  // 3: detector processing mode.
  if (in.stereo)
    switch (mode)
    {
    case kDetMidSide:
      for (int k = 0; k < n; ++k)
      {
        const double L = pre0[k], R = pre1[k];
        pre0[k] = (L + R) / 2.0;
        pre1[k] = (L - R) / 2.0;
      }
      break;
    case kDetLeft: std::fill(pre1, pre1 + n, 0.0); break;
    case kDetRight: std::fill(pre0, pre0 + n, 0.0); break;
    case kDetMid:
      for (int k = 0; k < n; ++k)
        pre0[k] = (pre0[k] + pre1[k]) / 2.0;
      std::fill(pre1, pre1 + n, 0.0);
      break;
    case kDetSide:
      for (int k = 0; k < n; ++k)
        pre1[k] = (pre0[k] - pre1[k]) / 2.0;
      std::fill(pre0, pre0 + n, 0.0);
      break;
    default: break;
    }

  // 4: sidechain level.
  if (in.detectorMode == kSidechain)
  {
    const double g = mDetectorLevelGain;
    for (int k = 0; k < n; ++k)
    {
      det0[k] = pre0[k] * g;
      det1[k] = pre1[k] * g;
    }
  }
  else
  {
    std::copy(pre0, pre0 + n, det0);
    std::copy(pre1, pre1 + n, det1);
  }

  // 5: detector filter, one filter at a time over the run.
  if (mDEQActive && mDEQPrefilterActive)
    for (int c = 0; c < 2; ++c)
    {
      CBiquad& f = mDEQPrefilter[c];
      double* x = s.detector[c];
      for (int k = 0; k < n; ++k)
        x[k] = f.ProcessSample(x[k]);
    }
  else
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

  // 6-7: levels of the filtered signal, measured.
  double *level0 = out.detLevel[0], *level1 = out.detLevel[1];
  if (mMeasurementMode == kPeak)
    for (int k = 0; k < n; ++k)
    {
      level0[k] = std::fabs(det0[k]);
      level1[k] = std::fabs(det1[k]);
    }
  else
    for (int c = 0; c < 2; ++c)
    {
      CLoudnessWindow& w = mDetectorWindows[c];
      for (int k = 0; k < n; ++k)
      {
        w.Process(s.detector[c][k], s.detector[c][k]);
        out.detLevel[c][k] = std::sqrt(w.mMeanSquare);
      }
    }

  // 8: detector mix.
  if (mode == kDetStereo || mode == kDetMidSide)
  {
    const double l = mLinkFraction;
    for (int k = 0; k < n; ++k)
    {
      const double a = level0[k], b = level1[k];
      const double m = std::max(a, b);
      level0[k] = m * l + (1.0 - l) * a;
      level1[k] = m * l + (1.0 - l) * b;
    }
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
void CDynamicsCore::DelayAudio(const SRunInput& in, const SRunOutput& out, SRunState& s, int n)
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

// 10-13: gain computers, gain application, saturation, look-ahead completion.
void CDynamicsCore::GainSteps(const SRunInput& in, const SRunOutput& out, SRunState& s, int n)
{
  double *G0 = out.gain[0], *G1 = out.gain[1];
  const double *level0 = out.detLevel[0], *level1 = out.detLevel[1];
  CGainComputer& gc = mGainComputers[0];
  if (mDualGainComputers)
  {
    for (int k = 0; k < n; ++k)
      G0[k] = gc.ProcessSample(level0[k]);
    for (int k = 0; k < n; ++k)
      G1[k] = mGainComputers[1].ProcessSample(level1[k]);
  }
  else
    switch (mProcessingMode)
    {
    case kDetLeft: case kDetMid:
      for (int k = 0; k < n; ++k)
      {
        G0[k] = gc.ProcessSample(level0[k]);
        G1[k] = 1.0;
      }
      break;
    case kDetRight: case kDetSide:
      for (int k = 0; k < n; ++k)
      {
        G0[k] = 1.0;
        G1[k] = gc.ProcessSample(level1[k]);
      }
      break;
    default:
      for (int k = 0; k < n; ++k)
        G0[k] = G1[k] = gc.ProcessSample(level0[k]);
      break;
    }
  for (int k = 0; k < n; ++k)
    out.rawGainMin[k] = std::min(G0[k], G1[k]);
  mRawGain[0] = G0[n - 1];
  mRawGain[1] = G1[n - 1];

  // 11: gain application through the bypass crossfade.
  const double* bypass = in.bypass;
  double deqGain[2][kMaxRun];
  for (int c = 0; c < 2; ++c)
  {
    double* G = out.gain[c];
    const double* x = out.mainIn[c];
    double* w = s.wet[c];
    if (mDEQActive)
    {
      const double floor = mDEQMaxGr, gain = mDEQGain;
      for (int k = 0; k < n; ++k)
      {
        const double b = bypass[k];
        G[k] = std::max(G[k], floor) * b + (1.0 - b);
        deqGain[c][k] = G[k] * gain;
      }
    }
    else
    {
      const bool floored = mMaxGrActive;
      const double floor = mMaxGr;
      for (int k = 0; k < n; ++k)
      {
        const double b = bypass[k];
        const double g = floored ? std::max(G[k], floor) : G[k];
        G[k] = g * b + (1.0 - b);
        w[k] = G[k] * x[k];
      }
    }
  }
  if (mDEQActive)
  {
    const double* gains[2] = {deqGain[0], deqGain[1]};
    double* wet[2] = {s.wet[0], s.wet[1]};
    CDynamicEQBand::ProcessPairRun(mDEQBands, out.mainIn, gains, wet, n);
  }

  // 12: saturation grows with the gain reduction.
  if (mSatMode > 0 && mSaturators[0].Driven())
    for (int k = 0; k < n; ++k)
    {
      const double g = std::min(G0[k], G1[k]);
      const double g2 = g * g, g4 = g2 * g2, g5 = g4 * g, g10 = g5 * g5;
      const double amount = 1.0 - g10 * g10;
      s.wet[0][k] = mSaturators[0].ProcessSample(s.wet[0][k], amount);
      s.wet[1][k] = mSaturators[1].ProcessSample(s.wet[1][k], amount);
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

// 14-18: main processing mode, wet and dry, output stage, mix and monitor blend; the spectra's
// views.
void CDynamicsCore::OutputSteps(const SRunInput& in, const SRunOutput& out, SRunState& s, int n)
{
  const double *mainL = out.mainIn[0], *mainR = out.mainIn[1];
  double *w0 = s.wet[0], *w1 = s.wet[1];

  // 14: main processing mode.
  switch (in.mainMode)
  {
  case kMainLeft: std::copy(mainR, mainR + n, w1); break;
  case kMainRight: std::copy(mainL, mainL + n, w0); break;
  case kMainMid:
    for (int k = 0; k < n; ++k)
    {
      const double S = (mainL[k] - mainR[k]) / 2.0, M = (w0[k] + w1[k]) / 2.0;
      w0[k] = M + S;
      w1[k] = M - S;
    }
    break;
  case kMainSide:
    for (int k = 0; k < n; ++k)
    {
      const double M = (mainL[k] + mainR[k]) / 2.0, S = (w0[k] - w1[k]) / 2.0;
      w0[k] = M + S;
      w1[k] = M - S;
    }
    break;
  default: break;
  }

  // 15: wet and dry with mid/side weighting; the dry gain fades to 0 when bypassed. A dry gain
  // of 0 adds nothing.
  double *oL = out.out[0], *oR = out.out[1];
  ForEachRamped(in, n, [&](int k, const SRampedGains& rg, double) {
    const double Mw = (w0[k] + w1[k]) / 2.0 * rg.wetMid;
    const double Sw = (w0[k] - w1[k]) / 2.0 * rg.wetSide;
    oL[k] = rg.wet * (Mw + Sw);
    oR[k] = rg.wet * (Mw - Sw);
  });
  const double *dryL = s.dry[0], *dryR = s.dry[1];
  const double dryGain = mDryGain;
  if (dryGain != 0.0)
    ForEachRamped(in, n, [&](int k, const SRampedGains& rg, double b) {
      const double Md = (dryL[k] + dryR[k]) / 2.0 * rg.dryMid;
      const double Sd = (dryL[k] - dryR[k]) / 2.0 * rg.drySide;
      const double gDry = dryGain * b;
      oL[k] += gDry * (Md + Sd);
      oR[k] += gDry * (Md - Sd);
    });

  // 16-17: output stage and mix (all wet changes nothing).
  ForEachRamped(in, n, [&](int k, const SRampedGains& rg, double) {
    oL[k] = rg.output * rg.outputPanLeft * oL[k];
    oR[k] = rg.output * rg.outputPanRight * oR[k];
  });
  const double m = in.mixPct / 100.0;
  if (in.monitorMode == kMonitorMain && m != 1.0)
    for (int k = 0; k < n; ++k)
    {
      oL[k] = m * oL[k] + (1.0 - m) * dryL[k];
      oR[k] = m * oR[k] + (1.0 - m) * dryR[k];
    }
  for (int k = 0; k < n; ++k)
  {
    out.ioSpectrum[0][k] = 0.5 * (mainL[k] + mainR[k]);
    out.ioSpectrum[1][k] = 0.5 * (oL[k] + oR[k]);
  }

  // 18: monitor blend; the main signal alone passes as it is.
  if (!(in.steady && in.mainRamp[0] == 1.0 && in.detectorRamp[0] == 0.0 && in.deltaRamp[0] == 0.0))
    for (int k = 0; k < n; ++k)
    {
      const double rMain = in.mainRamp[k], rDet = in.detectorRamp[k], rDelta = in.deltaRamp[k];
      oL[k] = rMain * oL[k] + rDet * s.detector[0][k] + rDelta * (mainL[k] - oL[k]);
      oR[k] = rMain * oR[k] + rDet * s.detector[1][k] + rDelta * (mainR[k] - oR[k]);
    }

  // The detector as its spectrum shows it: one channel, or the mean of both.
  double *pre = out.detectorSpectrum[0], *post = out.detectorSpectrum[1];
  switch (mProcessingMode)
  {
  case kDetStereo: case kDetMidSide:
    for (int k = 0; k < n; ++k)
    {
      pre[k] = 0.5 * (s.preEQ[0][k] + s.preEQ[1][k]);
      post[k] = 0.5 * (s.detector[0][k] + s.detector[1][k]);
    }
    break;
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
