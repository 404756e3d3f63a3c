#pragma once
// The compressor engine: detector, detector EQ, look-ahead, gain computers, dynamic EQ,
// saturation, wet/dry and mid/side mixing, output stage and monitor blend, over runs of samples.

#include "dsp/Biquad.h"
#include "dsp/DynamicEQBand.h"
#include "dsp/FilterBand.h"
#include "dsp/GainComputer.h"
#include "dsp/LookAheadDelay.h"
#include "dsp/LoudnessWindow.h"
#include "dsp/Saturation.h"
#include "dsp/SpareBuffer.h"

#include <cstdint>
#include <limits>

// The inputs of the last successful set-up of a detector-EQ band (the displays rebuild the band
// from them).
struct SEQBandSetting
{
  int32_t design = 0;
  int32_t slope = 0;
  double frequency = 1000.0;
  double gainDb = 0.0;
  double q = 0.7;
  double sampleRate = 0.0;
};

// Settings the gain-curve feed writes into the gain computers, the saturators and the gain stages.
struct SGainCurveSettings
{
  int autoRelease = 0;
  int autoWetGain = 0;
  int attackCustom = 0;
  int releaseCustom = 0;
  int curveMode = 0; // 0 Classic, 1 VARI, 2 Advanced, 3 Feedback
  double ratio = 4.0;
  double thresholdDb = -18.0;
  double kneeDb = 18.0;
  double attackMs = 10.0;
  double holdMs = 0.0;
  double releaseMs = 50.0;
  double attackDelayMs = 0.0;
  double wetGainDb = 0.0;
  double wetGainMinDb = -144.0;
  double wetMSPanPct = 0.0;
  double dryGainDb = -144.0;
  double dryGainMinDb = -144.0;
  double dryMSPanPct = 0.0;
  double maxGrDb = -96.0;
  double attackShapePct = 0.0;
  double releaseShapePct = 0.0;
  double tensionKnee = 25.0;
  double tensionLow = 0.0;
  double tensionHigh = 10.0;
  int satMode = 0;
  int satStages = 1;
  double satEvenPct = 0.0;
  double satOddPct = 0.0;
  double inputDb = 0.0;
  double inputMinDb = -144.0;
  double inputPanPct = 0.0;
  double outputDb = 0.0;
  double outputMinDb = -144.0;
  double outputPanPct = 0.0;
  double compressionDb = 18.0;
};

class CDynamicsCore
{
public:
  enum EDetectorMode { kInternal = 0, kSidechain = 1 };
  enum EMonitorMode { kMonitorMain = 0, kMonitorDetector = 1, kMonitorDelta = 2 };
  enum EMainMode { kMainStereo = 0, kMainLeft = 1, kMainRight = 2, kMainMid = 3, kMainSide = 4 };
  enum EDetProcessing { kDetStereo = 0, kDetMidSide = 1, kDetLeft = 2, kDetRight = 3, kDetMid = 4, kDetSide = 5 };
  enum EMeasurement { kPeak = 0, kRMS = 1, kML = 2, kSL = 3 };
  static constexpr int kNumDelayLines = 16;

  CDynamicsCore();
  ~CDynamicsCore() = default;
  CDynamicsCore(const CDynamicsCore&) = delete;
  CDynamicsCore& operator=(const CDynamicsCore&) = delete;

  void Reset(double sampleRate);
  // Forgets the signal without allocating: the delay lines hold silence (the gain lines unity)
  // and stand at their targets, the envelopes, detector windows, filters and saturators are as
  // before any sample. The settings stay.
  void ClearState();

  // One sample; the results are left in mOut, mDetLevel, mRawGain and mGain.
  void ProcessSample(int detectorMode, int monitorMode, int mainProcessingMode, bool stereo, double mainL, double mainR,
                     double sideL, double sideR, double mixPct, double bypass, double mainRamp, double detectorRamp,
                     double deltaRamp);

  // A run of samples under one set of block settings: what ProcessSample does for each of them.
  // The inputs must be finite; the ramps (bypass crossfade and monitor blends) hold one value a
  // sample, and steady says that each holds one value over the whole run: then only the first
  // value of each is read (the arrays may hold nothing more).
  struct SRunInput
  {
    int detectorMode, monitorMode, mainMode;
    bool stereo;
    double mixPct;
    const double *mainL, *mainR, *sideL, *sideR;
    const double *bypass, *mainRamp, *detectorRamp, *deltaRamp;
    bool steady;
  };
  // Per sample: the output; the input stage's output, the gain applied to it (both aligned with
  // the output), the detector levels, the smaller raw gain of the gain computers; the detector
  // signal before and after its filter and the input stage's and wet output's mid, as the
  // spectra show them.
  struct SRunOutput
  {
    double *out[2], *mainIn[2], *gain[2], *detLevel[2], *rawGainMin, *detectorSpectrum[2], *ioSpectrum[2];
  };
  static constexpr int kMaxRun = 64; // longer runs are processed in parts of this length
  void ProcessRun(const SRunInput& in, const SRunOutput& out, int n)
  {
    if (n > 0 && n <= kMaxRun) // one part: the run as it is
      ProcessRunPart(in, out, n);
    else
      ProcessRunParts(in, out, n);
  }

  // Parameter feeds. The detector windows of a new length take the two spares when they are
  // given: when they do not fit, SetDetector returns false and the measurement mode and RMS time
  // keep their previous values (the other settings apply).
  bool SetDetector(int measurementMode, int processingMode, double levelDb, double levelMinimumDb, double rmsTimeMs,
                   double linkPct, CSpareBuffer* spares = nullptr);
  // The length a detector window needs for a measurement mode; 0 for "Peak", which uses none.
  int DetectorWindowSamples(int measurementMode, double rmsTimeMs) const;
  void SetDetectorEQBand(int band, int mode, int type, double frequencyHz, double q, double gainDb);
  void SetDynamicEQ(int type, bool active, bool prefilterActive, double frequencyHz, double q, double gainDb,
                    double maxGrDb);
  void SetGainCurve(const SGainCurveSettings& s);

  // Sizes the sixteen delay lines for the window; returns false (keeping the old window) when the
  // rings could not be allocated. With spares (one per line), rings of a new length are taken from
  // them instead, and false means they did not fit.
  bool SetLookAheadWindow(double windowMs, CSpareBuffer* spares = nullptr);
  // What a delay line holds when it is silent: 1 for the lines of gains, 0 for those of audio.
  static double DelayLineFill(int line);
  // Budget, window and look-ahead time as the set-up chooses them; moves the delay targets. False,
  // changing nothing, when the window could not be set.
  bool SetLookAhead(int budget, double windowMs, double lookAheadMs, CSpareBuffer* spares = nullptr);
  int GetWindowSamples() const { return mDelayLines[0].Length(); }
  // The ring length SetLookAheadWindow gives for a window at the engine's rate.
  int WindowSamplesFor(double windowMs) const;

  static void PanGains(double pct, double& first, double& second);

  double mSampleRate = 0.0;
  // The last sample's results.
  double mDetLevel[2] = {0.0, 0.0};
  double mGain[2] = {1.0, 1.0};
  double mOut[2] = {0.0, 0.0};
  double mRawGain[2] = {1.0, 1.0};
  CGainComputer mGainComputers[3];
  int32_t mLookAheadBudget = 0;
  double mLookAheadWindowMs = 0.0;
  double mLookAheadMs = 0.0;
  CDelayLine mDelayLines[kNumDelayLines];
  double mInputGain = 0.0;
  double mInputPanLeft = 1.0;
  double mInputPanRight = 1.0;
  double mDetectorLevelGain = 0.0;
  double mOutputGain = 0.0;
  double mOutputPanLeft = 1.0;
  double mOutputPanRight = 1.0;
  double mMaxGr = 0.0;
  uint8_t mMaxGrActive = 0;
  int32_t mMeasurementMode = kPeak;
  double mRMSTimeMs = 0.0;
  int32_t mProcessingMode = kDetStereo;
  double mLinkPct = 0.0;
  double mLinkFraction = 0.0; // mLinkPct / 100
  uint8_t mDualGainComputers = 0;
  double mWetGain = 1.0;
  double mDryGain = 0.0;
  double mWetMidGain = 1.0;
  double mWetSideGain = 1.0;
  double mDryMidGain = 1.0;
  double mDrySideGain = 1.0;
  CLoudnessWindow mDetectorWindows[2];
  CFilterBand mEQBands[16];
  CStereoFilterBand mEQStereo[4]; // lanes 0 and 2 of each band, run together
  uint8_t mEQBandOn[4] = {0, 0, 0, 0};
  SEQBandSetting mEQBandSettings[4];
  int32_t mSatMode = 0;
  CSaturator mSaturators[2];
  uint8_t mDEQActive = 0;
  CDynamicEQBand mDEQBands[2];
  CDynamicEQBand mDEQDisplayBands[2];
  double mDEQGainDb = 0.0;
  double mDEQGain = 1.0;
  double mDEQMaxGrDb = -9.0;
  double mDEQMaxGr = 0.35481338923357547;
  uint8_t mDEQPrefilterActive = 0;
  CBiquad mDEQPrefilter[2];

private:
  void ApplyDelayTargets();

  // The fixed gains of the gain curve's settings through the bypass crossfade (g b + 1 - b).
  struct SRampedGains
  {
    double input, inputPanLeft, inputPanRight, wetMid, wetSide, dryMid, drySide, wet, output, outputPanLeft,
      outputPanRight;
  };
  SRampedGains RampedGains(double b) const;
  template <class Step>
  void ForEachRamped(const SRunInput& in, int n, Step&& step) const;

  // The steps of a run of at most kMaxRun samples, each over the whole run (the signal's state
  // between them is in the arrays of SRunState).
  struct SRunState;
  void ProcessRunPart(const SRunInput& in, const SRunOutput& out, int n);
  void ProcessRunParts(const SRunInput& in, const SRunOutput& out, int n);
  void DetectorSteps(const SRunInput& in, const SRunOutput& out, SRunState& s, int n);
  void DelayAudio(const SRunInput& in, const SRunOutput& out, SRunState& s, int n);
  // One delay line's signal over a run: y is x delayed (y may be x).
  struct SDelayed
  {
    int line;
    const double* x;
    double* y;
  };
  void DelayRun(const SDelayed* lines, int count, int n);
  // copyShared: the second channel's gains are written where they are the first's; else they are
  // left unwritten and the call returns true (read the first channel's).
  bool ComputeGains(const SRunOutput& out, int n, bool copyShared = true);
  void GainSteps(const SRunInput& in, const SRunOutput& out, SRunState& s, int n);
  void OutputSteps(const SRunInput& in, const SRunOutput& out, SRunState& s, int n);
  template <class Wet>
  void MixSteps(const SRunInput& in, const SRunOutput& out, const SRunState& s, int n, Wet&& wetAt);
  void DetectorSpectrum(const SRunOutput& out, const SRunState& s, int n);
  void GainOutputSteps(const SRunInput& in, const SRunOutput& out, SRunState& s, int n);
};
