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
  mRampedFor = std::numeric_limits<double>::quiet_NaN();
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
    gc.SetStaticCurve();
  }
}

void CDynamicsCore::ProcessSample(int detectorMode, int monitorMode, int mainProcessingMode, bool stereo, double mainL,
                                  double mainR, double sideL, double sideR, double mixPct, double bypass,
                                  double mainRamp, double detectorRamp, double deltaRamp)
{
  mainL = k3units::Finite(mainL);
  mainR = k3units::Finite(mainR);
  sideL = k3units::Finite(sideL);
  sideR = k3units::Finite(sideR);
  const double b = bypass;
  const double bb = 1.0 - b;
  auto ramped = [b, bb](double x) { return x * b + bb; };
  // The fixed gains through the bypass crossfade change only with the crossfade or the settings.
  if (!(b == mRampedFor))
  {
    mRamped = {ramped(mInputGain),  ramped(mInputPanLeft), ramped(mInputPanRight), ramped(mWetMidGain),
               ramped(mWetSideGain), ramped(mDryMidGain),  ramped(mDrySideGain),   ramped(mWetGain),
               ramped(mOutputGain), ramped(mOutputPanLeft), ramped(mOutputPanRight)};
    mRampedFor = b;
  }
  const SRampedGains& rg = mRamped;

  // 1-2: input stage and detector source.
  mDetSignal[0] = sideL;
  mDetSignal[1] = sideR;
  const double gIn = rg.input;
  mMainIn[0] = gIn * rg.inputPanLeft * mainL;
  mMainIn[1] = gIn * rg.inputPanRight * mainR;
  if (detectorMode == kInternal)
  {
    mDetSignal[0] *= gIn;
    mDetSignal[1] *= gIn;
  }

  // 3: detector processing mode.
  if (stereo)
  {
    const double L = mDetSignal[0], R = mDetSignal[1];
    switch (mProcessingMode)
    {
    case kDetMidSide: mDetSignal[0] = (L + R) / 2.0; mDetSignal[1] = (L - R) / 2.0; break;
    case kDetLeft: mDetSignal[1] = 0.0; break;
    case kDetRight: mDetSignal[0] = 0.0; break;
    case kDetMid: mDetSignal[0] = (L + R) / 2.0; mDetSignal[1] = 0.0; break;
    case kDetSide: mDetSignal[0] = 0.0; mDetSignal[1] = (L - R) / 2.0; break;
    default: break;
    }
  }
  mDetPreEQ[0] = mDetSignal[0];
  mDetPreEQ[1] = mDetSignal[1];

  // 4-5: sidechain level and detector filter.
  if (detectorMode == kSidechain)
  {
    mDetSignal[0] *= mDetectorLevelGain;
    mDetSignal[1] *= mDetectorLevelGain;
  }
  if (mDEQActive && mDEQPrefilterActive)
  {
    mDetSignal[0] = mDEQPrefilter[0].ProcessSample(mDetSignal[0]);
    mDetSignal[1] = mDEQPrefilter[1].ProcessSample(mDetSignal[1]);
  }
  else
  {
    for (int k = 0; k < 4; ++k)
      if (mEQBandOn[k] && mEQStereo[k].Active())
        mEQStereo[k].Process(mDetSignal[0], mDetSignal[1]);
      else if (mEQBandOn[k])
      {
        mDetSignal[0] = mEQBands[k].ProcessSample(mDetSignal[0]);
        mDetSignal[1] = mEQBands[8 + k].ProcessSample(mDetSignal[1]);
      }
  }

  // 6: levels, and the display copy of a single detector channel.
  mDetLevel[0] = mDetSignal[0];
  mDetLevel[1] = mDetSignal[1];
  switch (mProcessingMode)
  {
  case kDetLeft: case kDetMid: mDetSignal[1] = mDetSignal[0]; break;
  case kDetRight: case kDetSide: mDetSignal[0] = mDetSignal[1]; break;
  default: break;
  }

  // 7: measurement.
  if (mMeasurementMode == kPeak)
  {
    mDetLevel[0] = std::fabs(mDetLevel[0]);
    mDetLevel[1] = std::fabs(mDetLevel[1]);
  }
  else
  {
    for (int k = 0; k < 2; ++k)
    {
      mDetectorWindows[k].Process(mDetLevel[k], mDetLevel[k]);
      mDetLevel[k] = std::sqrt(mDetectorWindows[k].mMeanSquare);
    }
  }

  // 8: detector mix.
  if (mProcessingMode == kDetStereo || mProcessingMode == kDetMidSide)
  {
    const double m = std::max(mDetLevel[0], mDetLevel[1]);
    const double l = mLinkFraction;
    mDetLevel[0] = m * l + (1.0 - l) * mDetLevel[0];
    mDetLevel[1] = m * l + (1.0 - l) * mDetLevel[1];
  }

  // 9: look-ahead: audio and its companions are delayed, the detector levels are not.
  const bool lookAhead = mLookAheadBudget > 0;
  double dL = mainL, dR = mainR;
  if (lookAhead)
  {
    // The lines of one delay target share their step (see ApplyDelayTargets).
    const CDelayLine::SStep look = mDelayLines[kLookL].Advance();
    mMainIn[0] = mDelayLines[kLookL].Exchange(look, mMainIn[0]);
    mMainIn[1] = mDelayLines[kLookR].Exchange(look, mMainIn[1]);
    const CDelayLine::SStep window = mDelayLines[kDryL].Advance();
    dL = mDelayLines[kDryL].Exchange(window, dL);
    dR = mDelayLines[kDryR].Exchange(window, dR);
    mDetSignal[0] = mDelayLines[kDetL].Exchange(window, mDetSignal[0]);
    mDetSignal[1] = mDelayLines[kDetR].Exchange(window, mDetSignal[1]);
    mDetPreEQ[0] = mDelayLines[kPreL].Exchange(window, mDetPreEQ[0]);
    mDetPreEQ[1] = mDelayLines[kPreR].Exchange(window, mDetPreEQ[1]);
  }

  // 10: gain computers.
  double G0, G1;
  if (mDualGainComputers)
  {
    G0 = mGainComputers[0].ProcessSample(mDetLevel[0]);
    G1 = mGainComputers[1].ProcessSample(mDetLevel[1]);
  }
  else
  {
    switch (mProcessingMode)
    {
    case kDetLeft: case kDetMid: G0 = mGainComputers[0].ProcessSample(mDetLevel[0]); G1 = 1.0; break;
    case kDetRight: case kDetSide: G0 = 1.0; G1 = mGainComputers[0].ProcessSample(mDetLevel[1]); break;
    default: G0 = G1 = mGainComputers[0].ProcessSample(mDetLevel[0]); break;
    }
  }
  mRawGain[0] = G0;
  mRawGain[1] = G1;

  // 11: gain application.
  double w[2];
  double G[2] = {G0, G1};
  for (int k = 0; k < 2; ++k)
  {
    if (mDEQActive)
    {
      G[k] = ramped(std::max(G[k], mDEQMaxGr));
      w[k] = mDEQBands[k].ProcessSample(mMainIn[k], G[k] * mDEQGain);
    }
    else
    {
      if (mMaxGrActive)
        G[k] = std::max(G[k], mMaxGr);
      G[k] = ramped(G[k]);
      w[k] = G[k] * mMainIn[k];
    }
  }
  mGain[0] = G[0];
  mGain[1] = G[1];

  // 12: saturation grows with the gain reduction.
  if (mSatMode > 0 && mSaturators[0].Driven())
  {
    const double g = std::min(G[0], G[1]);
    const double g2 = g * g, g4 = g2 * g2, g5 = g4 * g, g10 = g5 * g5;
    const double amount = 1.0 - g10 * g10;
    w[0] = mSaturators[0].ProcessSample(w[0], amount);
    w[1] = mSaturators[1].ProcessSample(w[1], amount);
  }

  // 13: look-ahead completion.
  if (lookAhead)
  {
    const CDelayLine::SStep rest = mDelayLines[kWetCompL].Advance();
    w[0] = mDelayLines[kWetCompL].Exchange(rest, w[0]);
    w[1] = mDelayLines[kWetCompR].Exchange(rest, w[1]);
    mMainIn[0] = mDelayLines[kMainCompL].Exchange(rest, mMainIn[0]);
    mMainIn[1] = mDelayLines[kMainCompR].Exchange(rest, mMainIn[1]);
    mGain[0] = mDelayLines[kGainCompL].Exchange(rest, mGain[0]);
    mGain[1] = mDelayLines[kGainCompR].Exchange(rest, mGain[1]);
  }

  // 14: main processing mode.
  const double iL = mMainIn[0], iR = mMainIn[1];
  switch (mainProcessingMode)
  {
  case kMainLeft: w[1] = iR; break;
  case kMainRight: w[0] = iL; break;
  case kMainMid:
  {
    const double S = (iL - iR) / 2.0, M = (w[0] + w[1]) / 2.0;
    w[0] = M + S;
    w[1] = M - S;
    break;
  }
  case kMainSide:
  {
    const double M = (iL + iR) / 2.0, S = (w[0] - w[1]) / 2.0;
    w[0] = M + S;
    w[1] = M - S;
    break;
  }
  default: break;
  }

  // 15: wet and dry with mid/side weighting; the dry gain fades to 0 when bypassed.
  const double Mw = (w[0] + w[1]) / 2.0 * rg.wetMid;
  const double Sw = (w[0] - w[1]) / 2.0 * rg.wetSide;
  const double Md = (dL + dR) / 2.0 * rg.dryMid;
  const double Sd = (dL - dR) / 2.0 * rg.drySide;
  const double gWet = rg.wet;
  const double gDry = mDryGain * b;
  const double sumL = gWet * (Mw + Sw) + gDry * (Md + Sd);
  const double sumR = gWet * (Mw - Sw) + gDry * (Md - Sd);

  // 16-17: output stage and mix.
  const double gOut = rg.output;
  mWetOut[0] = gOut * rg.outputPanLeft * sumL;
  mWetOut[1] = gOut * rg.outputPanRight * sumR;
  if (monitorMode == kMonitorMain)
  {
    const double m = mixPct / 100.0;
    mWetOut[0] = m * mWetOut[0] + (1.0 - m) * dL;
    mWetOut[1] = m * mWetOut[1] + (1.0 - m) * dR;
  }

  // 18: monitor blend.
  for (int k = 0; k < 2; ++k)
    mOut[k] = mainRamp * mWetOut[k] + detectorRamp * mDetSignal[k] + deltaRamp * (mMainIn[k] - mWetOut[k]);
}
