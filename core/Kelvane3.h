#pragma once
// The plug-in object: one per instance, owned by the host's reference count.
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "core/ABStore.h"
#include "core/PDCHandler.h"
#include "core/PlugPaths.h"
#include "core/XMLParameters.h"
#include "core/XMLPreset.h"
#include "core/params/Params.h"
#include "platform/igraphics/IGraphicsStructs.h"
#include "platform/iplug/IPlugMutex.h"
#include "platform/iplug/IPlugVST3.h"
#include "platform/iplug/WDL_String.h"

// --- DSP includes ---
#include "dsp/Clipper.h"
#include "dsp/DbThreshold.h"
#include "dsp/DisplayCurves.h"
#include "dsp/DisplayDecimator.h"
#include "dsp/DynamicsCore.h"
#include "dsp/LevelMatch.h"
#include "core/UpdateCheck.h"
#include "dsp/LevelMeter.h"
#include "dsp/Limiter.h"
#include "dsp/LoudnessWindow.h"
#include "dsp/MeterBallistics.h"
#include "dsp/Oversampler.h"
#include "dsp/ParamSmoother.h"
#include "dsp/SenderData.h"
#include "platform/iplug/ISender.h"
// --- end DSP includes ---

// --- state and presets includes ---
#include "state/FactoryPresets.h"
#include "state/PresetStore.h"
// --- end state and presets includes ---

// --- editor includes ---
#include "core/IExtGuiLayoutHelper.h"
#include "core/IExtGuiRePosHelper.h"
#include "platform/iplug/WDL_PtrList.h"
namespace iplug
{
namespace igraphics
{
class IControl;
class IGraphics;
struct IPattern;
} // namespace igraphics
} // namespace iplug
// --- end editor includes ---

using iplug::sample;

class Kelvane3 final : public iplug::IPlugVST3
                    , public IMPlugPaths
                    , public IExtPDCHandler
// --- further bases ---
                    , public IXMLPreset
                    , public IXMLParameters
                    , public CMABStore
                    , public IExtGuiRePosHelper
                    , public IExtGuiLayoutHelper<4>
// --- end further bases ---
{
public:
  explicit Kelvane3(const iplug::InstanceInfo& info);
  ~Kelvane3() override;

  // Framework configuration of this plug-in.
  static iplug::Config MakeConfig();

  // Activation, reset, host bypass, editor open and close.
  void OnReset() override;
  void OnActivate(bool active) override;
  void OnProcessingStart() override;
  void OnHostBypassChanged(bool bypassed) override;
  void OnUIOpen() override;
  void OnUIClose() override;

  // Main-thread work every 20 ms.
  void OnIdle() override;
  void OnSetupCall(bool hostReadsLatency) override;
  void OnServiceTick() override;
  int LatencyInUse() const override { return mLatency.Get(); }

  // Block processing: serialises against every DSP set-up and runs the per-sample core.
  void ProcessBlock(sample** inputs, sample** outputs, int nFrames) override;

  // The smaller of the engine's two gains, clamped to 0..1.
  double GetGainReduction() override;

  // Host code lookup for the framework's host identification.
  int LookUpHostCode(const char* name) const override;

  // --- editor style members ---
  const char* mFontNames[4] = {"Verdana Normal", "Verdana Bold", "ForkAwesome", "Fontaudio"};
  iplug::igraphics::IColor mBaseColors[7];
  std::vector<iplug::igraphics::IColor> ThemeColors;
  iplug::igraphics::IText mTextStyles1[2];
  iplug::igraphics::IVStyle mVStyles[15];
  iplug::igraphics::IText mTextStyles2[3];
  // The editor's names for them.
  const char*& mFontNormal = mFontNames[0];
  const char*& mFontBold = mFontNames[1];
  const char*& mFontIcons = mFontNames[2];
  const char*& mFontAudio = mFontNames[3];
  iplug::igraphics::IColor& mColorGradientBottom = mBaseColors[0];
  iplug::igraphics::IColor& mColorPanel = mBaseColors[1];
  iplug::igraphics::IColor& mColorPanelDim = mBaseColors[2];
  iplug::igraphics::IColor& mColorLabel = mBaseColors[3];
  iplug::igraphics::IColor& mColorValue = mBaseColors[4];
  iplug::igraphics::IColor& mColorDark = mBaseColors[5];
  iplug::igraphics::IColor& mAccentColor = mBaseColors[6];
  std::vector<iplug::igraphics::IColor>& mThemeColors = ThemeColors;
  iplug::igraphics::IText& mTextMeasureLabel = mTextStyles1[0];
  iplug::igraphics::IText& mTextMeasureValue = mTextStyles1[1];
  iplug::igraphics::IText& mTextSwitchValue = mTextStyles2[2];
  iplug::igraphics::IVStyle& mStyleKnob = mVStyles[0];
  iplug::igraphics::IVStyle& mStyleKnobSmall = mVStyles[1];
  iplug::igraphics::IVStyle& mStyleMenu = mVStyles[2];
  iplug::igraphics::IVStyle& mStyleThemeMenu = mVStyles[3];
  iplug::igraphics::IVStyle& mStyleToggle = mVStyles[4];
  iplug::igraphics::IVStyle& mStyleViewSwitch = mVStyles[5];
  iplug::igraphics::IVStyle& mStyleTabBar = mVStyles[6];
  iplug::igraphics::IVStyle& mStylePushButton = mVStyles[7];
  iplug::igraphics::IVStyle& mStyleRangeSlider = mVStyles[10];
  iplug::igraphics::IVStyle& mStyleLevelDisplay = mVStyles[11];
  iplug::igraphics::IVStyle& mStyleMeter = mVStyles[12];
  iplug::igraphics::IVStyle& mStyleXFER = mVStyles[13];
  iplug::igraphics::IVStyle& mStyleSpectrum = mVStyles[14];
  // --- end editor style members ---

  double mCachedSampleRate = 0.0;
  int mCachedBlockSize = 0;
  RelaxedAtomic<int> mLatency{0};

  RelaxedAtomic<uint8_t> mAboutRequest{0};
  RelaxedAtomic<uint8_t> mUpdateCheckRequest{0};

  // Plug-in menu links (change log, manual, data folder); filled by the editor layout.
  WDL_String mChangeLogLink;
  WDL_String mManualLink;
  WDL_String mDataFolderLink;

  // Held by ProcessBlock for a whole block and by every DSP set-up (recursive). While a thread holds
  // it or mSetupServeMutex, the plug-in never calls the host: a host may wait for its audio thread,
  // or set the plug-in up again, inside such a call. What it would tell the host meanwhile (edits,
  // a new latency) is told as the thread's last such lock is released, before its call returns.
  // Both are taken only through ProcessLock and ServeLock.
  WDL_Mutex mProcessMutex;
  class ProcessLock : public iplug::HostHeldLock<WDL_Mutex>
  {
  public:
    explicit ProcessLock(Kelvane3& plug) : HostHeldLock(plug, plug.mProcessMutex) {}
  };

  RelaxedAtomic<uint8_t> mGRAutomationRequest{0};
  RelaxedAtomic<uint8_t> mResizeRequest{0};
  RelaxedAtomic<uint8_t> mTooltipsRequest{0};
  RelaxedAtomic<uint8_t> mGUIRefreshRequest{0};

  // --- parameter mirrors ---
  // The parameters' plain values as the DSP uses them (every parameter but kOutGR_dB and kDEQNr),
  // kept by OnParamChange; each is named after its parameter without the leading k.
  RelaxedAtomic<double> mGUIScale{1.0};
  RelaxedAtomic<int> mGUIWidth{832};
  RelaxedAtomic<int> mGUIHeight{576};
  RelaxedAtomic<int> mAutoUpdateCheck{1};
  RelaxedAtomic<int> mToggleTooltips{1};
  RelaxedAtomic<int> mParameterAB{0};
  RelaxedAtomic<int> mEnableCLRouting{0};
  RelaxedAtomic<double> mInput_dB{0.0};
  RelaxedAtomic<double> mInputLRPan_pct{0.0};
  RelaxedAtomic<double> mOutput_dB{0.0};
  RelaxedAtomic<double> mOutputLRPan_pct{0.0};
  RelaxedAtomic<double> mCompression_dB{18.0};
  RelaxedAtomic<double> mThreshold_dBFS{-18.0};
  RelaxedAtomic<double> mRatio{4.0};
  RelaxedAtomic<double> mKnee_dB{18.0};
  RelaxedAtomic<double> mAttack_ms{10.0};
  RelaxedAtomic<double> mAttackShape{0.0};
  RelaxedAtomic<int> mACustomShapeMode{0};
  RelaxedAtomic<int> mRCustomShapeMode{0};
  RelaxedAtomic<double> mHold_ms{0.0};
  RelaxedAtomic<double> mAttackDelay_ms{0.0};
  RelaxedAtomic<double> mRelease_ms{50.0};
  RelaxedAtomic<double> mReleaseShape{0.0};
  RelaxedAtomic<int> mAutoRelease{0};
  RelaxedAtomic<int> mTSReleaseEnable{0};
  RelaxedAtomic<int> mTSReleaseMode{0};
  RelaxedAtomic<double> mWetGain_dB{0.0};
  RelaxedAtomic<int> mAutoWetGain{0};
  RelaxedAtomic<double> mWetMSPanGain_pct{0.0};
  RelaxedAtomic<double> mDryGain_dB{-144.0};
  RelaxedAtomic<double> mDryMSPanGain_pct{0.0};
  RelaxedAtomic<double> mMaxGr_dB{-96.0};
  RelaxedAtomic<int> mLookAheadBudget{0};
  RelaxedAtomic<double> mLookAheadTime1_ms{0.0};
  RelaxedAtomic<double> mLookAheadTime3_ms{0.0};
  RelaxedAtomic<double> mLookAheadTime5_ms{0.0};
  RelaxedAtomic<double> mLookAheadTime10_ms{0.0};
  RelaxedAtomic<double> mLookAheadTime100_ms{0.0};
  RelaxedAtomic<double> mLookAheadTime1000_ms{0.0};
  RelaxedAtomic<double> mLookAheadTime5000_ms{0.0};
  RelaxedAtomic<double> mLookAheadTimeFree5000_ms{0.0};
  RelaxedAtomic<int> mLookAheadReleaseTime{1};
  RelaxedAtomic<int> mMonitorMode{0};
  RelaxedAtomic<int> mMainProcessingMode{0};
  RelaxedAtomic<double> mMix_pct{100.0};
  RelaxedAtomic<int> mOSMode{0};
  RelaxedAtomic<int> mBypass{0};
  RelaxedAtomic<int> mDetectorMode{0};
  RelaxedAtomic<double> mDetectorLevel_dB{0.0};
  RelaxedAtomic<int> mDetectorMeterMode{0};
  RelaxedAtomic<double> mDetectorMeterRMSTime_ms{600.0};
  RelaxedAtomic<int> mDetectorProcessingMode{0};
  RelaxedAtomic<double> mDetectorLink_pct{100.0};
  RelaxedAtomic<int> mDetectorEQ1Mode{0};
  RelaxedAtomic<int> mDetectorEQ1Type{1};
  RelaxedAtomic<double> mDetectorEQ1Freq_hz{100.0};
  RelaxedAtomic<double> mDetectorEQ1Q{0.7};
  RelaxedAtomic<double> mDetectorEQ1Gain_dB{0.0};
  RelaxedAtomic<int> mDetectorEQ2Mode{0};
  RelaxedAtomic<int> mDetectorEQ2Type{4};
  RelaxedAtomic<double> mDetectorEQ2Freq_hz{1000.0};
  RelaxedAtomic<double> mDetectorEQ2Q{0.7};
  RelaxedAtomic<double> mDetectorEQ2Gain_dB{0.0};
  RelaxedAtomic<int> mDetectorEQ3Mode{0};
  RelaxedAtomic<int> mDetectorEQ3Type{4};
  RelaxedAtomic<double> mDetectorEQ3Freq_hz{5000.0};
  RelaxedAtomic<double> mDetectorEQ3Q{0.7};
  RelaxedAtomic<double> mDetectorEQ3Gain_dB{0.0};
  RelaxedAtomic<int> mDetectorEQ4Mode{0};
  RelaxedAtomic<int> mDetectorEQ4Type{7};
  RelaxedAtomic<double> mDetectorEQ4Freq_hz{10000.0};
  RelaxedAtomic<double> mDetectorEQ4Q{0.7};
  RelaxedAtomic<double> mDetectorEQ4Gain_dB{0.0};
  RelaxedAtomic<int> mDEQ_active{0};
  RelaxedAtomic<int> mDEQ_type{1};
  RelaxedAtomic<int> mDEQ_pf_active{1};
  RelaxedAtomic<double> mDEQ_f{1000.0};
  RelaxedAtomic<double> mDEQ_q{0.7};
  RelaxedAtomic<double> mDEQ_a{0.0};
  RelaxedAtomic<double> mDEQ_maxgr{-9.0};
  RelaxedAtomic<int> mTabNr{0};
  RelaxedAtomic<int> mEQNr{0};
  RelaxedAtomic<int> mAddScopeView{1};
  RelaxedAtomic<int> mColorTheme{0};
  RelaxedAtomic<int> mSpectrumAreaMode{0};
  RelaxedAtomic<int> mVEMOMode{0};
  RelaxedAtomic<double> mVEMOFixedGain_dB{0.0};
  RelaxedAtomic<int> mClipMode{0};
  RelaxedAtomic<double> mClipCeiling_dBFS{-1.0};
  RelaxedAtomic<int> mLimitMode{0};
  RelaxedAtomic<double> mLimitCeiling_dBFS{-1.0};
  RelaxedAtomic<int> mDAWSync{1};
  RelaxedAtomic<int> mLoudnessMode{0};
  RelaxedAtomic<double> mLoudnessTarget_LUFS{-14.0};
  RelaxedAtomic<double> mLoudnessGain_LU{0.0};
  RelaxedAtomic<int> mXFERMode{0};
  RelaxedAtomic<double> mSTsourcemin_dBFS{-18.0};
  RelaxedAtomic<double> mSTsourcemax_dBFS{0.0};
  RelaxedAtomic<double> mSTtargetmin_dBFS{-18.0};
  RelaxedAtomic<double> mSTtargetmax_dBFS{-13.5};
  RelaxedAtomic<double> mXFERTensionHigh{10.0};
  RelaxedAtomic<double> mXFERTensionKnee{25.0};
  RelaxedAtomic<double> mXFERTensionLow{0.0};
  RelaxedAtomic<int> mSatmode{0};
  RelaxedAtomic<int> mSatstages{1};
  RelaxedAtomic<double> mSatdriveeven{0.0};
  RelaxedAtomic<double> mSatdriveodd{0.0};
  RelaxedAtomic<int> mLevelDisplayMeterScale{3};
  RelaxedAtomic<int> mLevelDisplaySpeed{2};
  RelaxedAtomic<int> mLevelDisplayMode{0};
  RelaxedAtomic<int> mLevelDisplayPause{0};
  RelaxedAtomic<int> mWriteGainAutomation{0};

  // Raised by the dispatch, the editor commands and the audio thread; cleared by the processing core
  // at its next block: meters' peak holds and loudness windows, and the three loudness measurements.
  RelaxedAtomic<uint8_t> mResetMetersRequest{0};
  RelaxedAtomic<uint8_t> mResetLoudnessRequest{0};

  using ShapeLinearExt = ::ShapeLinearExt;

  // Describes the 114 parameters at the mirrors' values, then builds the factory presets.
  void InitParameters();
  // The one entry for parameter changes (index 0..113) and editor commands (kCmdShowAbout and up).
  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset = -1) override;
  // Renumbers "LA budget" values stored by versions up to 3.2.0.
  double ConvertLegacyParamValue(const char* storedVersion, const char* currentVersion, int paramIdx,
                                 double value) override;
  // Scale of a "Fixed GUI scale" menu entry (0..8); the default for any other entry.
  double GetGUIScaleChoice(int choice) const;
  // The plug-in's own write of a plain value: skipped when the parameter holds it already (compared
  // as integers for kGUIWidth, kGUIHeight, kSpectrumAreaMode and kVEMOMode); otherwise the parameter
  // takes it, the host is told, OnParamChange(kUI) runs and the editor's controls follow.
  void WriteParamFromPlugin(int paramIdx, double value);
  // Brings the open editor's controls in line with the mirrors (main thread only).
  void UpdateGUI();
  // Copies the parameter's plain value into its mirror (truncated for an int mirror); true when the
  // mirror changed. False for a parameter without a mirror.
  bool UpdateParamMirror(int paramIdx);
  // Follow-up work the dispatch has run since construction (diagnostics and tests).
  RelaxedAtomic<int> mDispatchDSPUpdates{0};
  RelaxedAtomic<int> mDispatchDSPRebuilds{0};
  RelaxedAtomic<int> mDispatchEditorRefreshes{0};
  // --- end parameter mirrors ---

  // --- DSP members ---
  bool mTransportWasRunning = false;
  // Rebuilds every DSP member for the host rate, block size and oversampling, then applies the mirrors.
  void ResetDSP();
  // Forgets the audio that came before, without allocating (callers hold mProcessMutex): delay
  // lines and look-ahead silent at their set delays, envelopes, filters, resamplers, limiter and
  // level match as before any sample, the crossfade ramps at the next block's targets, the
  // meters' running values and the displays' periods started again. Settings, latency and what
  // the meters measured over the programme stay. Nothing to do while nothing ran since the last
  // time.
  void ClearHeldAudio();
  // No block and no set-up since the last ClearHeldAudio.
  bool mHeldAudioClear = false;
  // The crossfade ramps are to stand at the next block's targets.
  bool mRampsLandAtStart = false;

  // Buffers of new lengths that settings of the look-ahead window, the detector windows and the
  // level match's ring need, made before the set-up that takes them, off the audio thread.
  struct SSetupBuffers
  {
    CSpareBuffer lookAhead[CDynamicsCore::kNumDelayLines];
    CSpareBuffer detector[2];
    CSpareBuffer levelMatch;
  };
  // Lengths the mirrors ask for that differ from those in use; -1 where nothing new is needed.
  // Callers hold mProcessMutex.
  struct SSetupLengths
  {
    int lookAhead = -1;
    int detector = -1;
    int levelMatch = -1;
  };
  SSetupLengths NeededSetupLengths();
  static void MakeSetupBuffers(const SSetupLengths& lengths, SSetupBuffers& buffers);
  // Main thread, without mProcessMutex: makes the buffers the mirrors need now.
  void PrepareSetupBuffers(SSetupBuffers& buffers);
  // Applies the mirrors to the DSP members; returns the latency (also kept in mLatency). It never
  // allocates: a setting that needs a buffer of a new length takes it from buffers, and without
  // one keeps its previous value and raises mSetupBuffersRequest, which the idle work serves.
  int UpdateDSP(SSetupBuffers* buffers = nullptr);
  RelaxedAtomic<uint8_t> mSetupBuffersRequest{0};
  // The answer to mSetupBuffersRequest, when it is raised (the idle work, the host's set-up calls,
  // the plug-in's own thread, an offline block before it takes mProcessMutex): makes the buffers,
  // then runs the set-up, which hands them over at a block boundary, and frees what they replace.
  // One thread serves at a time, and a caller returns only when what was asked for is in use.
  void ApplyWaitingSettings();
  std::mutex mSetupServeMutex; // taken before mProcessMutex, never while holding it
  class ServeLock : public iplug::HostHeldLock<std::mutex>
  {
  public:
    explicit ServeLock(Kelvane3& plug) : HostHeldLock(plug, plug.mSetupServeMutex) {}
  };
  // Plug-in latency in host samples.
  int CalcLatency();
  // The latency for a look-ahead window (samples at the processing rate) and the limiter mode.
  int LatencyFor(bool lookAheadOn, int windowSamples);
  // The delay of the core's output behind its input at the processing rate, for a look-ahead
  // window and the limiter on or off (by default as its mode says): the delay the level match
  // gives the input it compares; with the limiter on, the longest it can be for that window.
  int CoreDelayFor(bool lookAheadOn, int windowSamples, bool limiterOn);
  int CoreDelayFor(bool lookAheadOn, int windowSamples) { return CoreDelayFor(lookAheadOn, windowSamples, mLimitMode >= 1); }
  // The per-sample core at the processing rate, in runs of at most kCoreRun samples: the audio
  // path, then the meters, the display records and the indicators over the run
  // from what the audio path left in mCoreTaps.
  // ticks (benchmarks): when given, each step's clock ticks over the block are added to it (audio
  // path, meters, display records, indicators); CoreTicks() reads that clock.
  void ProcessCore(sample** inputs, sample** outputs, int nFrames, int nInputs, int nOutputs,
                   uint64_t* ticks = nullptr);
  static uint64_t CoreTicks();
  // For each of four channel pointers, the first of them that is the same pointer (its own index
  // when none before it is).
  static void FirstCopies(const sample* const from[4], int first[4]);
  // Whether meter window w (0, 1: input channels; 2, 3: output channels) takes over its meter's
  // filter state at a block's end: it shared the weighting, its channel is there and its meter ran.
  static bool AdoptsWeighting(int w, bool shared, int channels, int nFrames, bool inRan, bool outRan)
  {
    // Bitwise, one value: no branch per condition.
    return shared & (w % 2 < channels) & (nFrames > 0) & (w < 2 ? inRan : outRan);
  }
  // The meters, displays and indicators take runs of kCoreRun, whose fixed cost per run weighs
  // on them; the audio path takes each in parts of kAudioRun (the gain computer's attack mask
  // holds 64 samples), whose taps stay in the data cache.
  static constexpr int kAudioRun = 64;
  static constexpr int kCoreRun = 4 * kAudioRun;
  // Settings and routing that hold for a whole block of the core.
  struct SCoreBlock
  {
    sample *inL, *inR, *scL, *scR, *outL, *outR;
    bool stereoOut, bypassed, clipFirst, truePeak, levelMatchApplies, writeAutomation, levelPaused;
    unsigned char matchStereo;
    int detectorMode, monitorMode, mainMode, limitMode, clipMode, layout, channels, levelMode;
    double mix, loudnessGain;
    float displayRate;
    // The meter windows K-weight the same samples as the input and output meters do; while a
    // window's filter state equals its meter channel's (both cleared together, or since grown
    // equal), it takes the meter's filtered sample instead of filtering again.
    bool sharedWeighting[4];
    bool inMeterRan, outMeterRan;
    // The channel whose finite copy each engine input reads: its own, or the first one routed
    // from the same input; the channels that make copies (copyCount of them, in order).
    int inputCopy[4];
    int copies[4], copyCount;
    // The fixed level match (its mode 0): its gain over the block (1 where it does not apply).
    bool fixedMatch;
    double fixedMatchGain;
    // The crossfade ramps' targets; while all four rest at the block's start they rest all block
    // long, each handing on its held value.
    double rampTargets[4], rampHeld[4];
    bool rampsRest;
  };
  // Blocks shorter than a run gather in the taps: the meters, display records and indicators take
  // them once a run has gathered, or sooner when what they read is about to change (a parameter,
  // a reset, other block settings, a longer block, processing stopping). Their values are those
  // of each block run at once; they become readable up to a run later.
  bool mGatherSmallBlocks = true;
  RelaxedAtomic<int> mGathered{0}; // samples waiting in the taps (read by any thread)
  int mTapBase = 0;  // where the audio path writes in the taps
  SCoreBlock mGatherBlock{}; // the block settings of the waiting samples
  // Runs the meters, display records and indicators over the waiting samples (audio thread, or
  // any thread holding mProcessMutex).
  void FlushGathered();
  // Whether two blocks' settings are the same for the meters, display records and indicators.
  static bool SameRunSettings(const SCoreBlock& a, const SCoreBlock& b);
  void SetSharedWeighting(SCoreBlock& b) const;
  // The meter windows' hand-over after the meters ran over n samples.
  void EndMeterRun(const SCoreBlock& b, int n);
  // The loudness gain's linear value for the LU it was last taken from (audio thread).
  double mLoudnessGainLU = std::numeric_limits<double>::quiet_NaN();
  double mLoudnessGain = 1.0;
  // Per sample of a run: what the audio path leaves for the meters, displays and indicators,
  // and what the meters leave for the displays and records. The limiter's gains are left only
  // while its mode is on, the only time they are read.
  struct SCoreTaps
  {
    double mainIn[2][kCoreRun], written[2][kCoreRun], detLevel[2][kCoreRun], gain[2][kCoreRun];
    double rawGainMin[kCoreRun], limiterGain[2][kCoreRun], clipRatio[kCoreRun], limiterIn[kCoreRun],
        clipIn[kCoreRun];
    double detectorSpectrum[2][kCoreRun], ioSpectrum[2][kCoreRun];
    double inPeak[2][kCoreRun], outPeak[2][kCoreRun], detPeak[2][kCoreRun];
    double inWeighted[2][kCoreRun], outWeighted[2][kCoreRun];
    double inMomentary[kCoreRun], inShortTerm[kCoreRun], outMomentary[kCoreRun], outShortTerm[kCoreRun];
    double scratch[6][kCoreRun];
    double meanSquareTop[4]; // the largest of scratch 0 to 3 over the run (NaN: not known)
    // Where the run's clipper input level and clipper ratio are read: with the limiter and
    // clipper idle, the limiter's input level (the same) and ones, else clipIn and clipRatio.
    const double* clipInRead = clipIn;
    const double* clipRatioRead = clipRatio;
    // The channels' total gains over the run: scratch 4 and 5, or gain itself where the limiter
    // and clipper leave it as it is.
    const double* totalGain[2];
  };
  SCoreTaps mCoreTaps;
  // Sets t.totalGain of channels 0 .. channels - 1 over n samples (see SCoreTaps), making the
  // products in scratch 4 and 5 where they are needed.
  static void TotalGains(SCoreTaps& t, int limitMode, int channels, int n);
  void StartCoreBlock(SCoreBlock& b, sample** inputs, sample** outputs, int nInputs, int nOutputs);
  void ProcessAudioPath(SCoreBlock& b, int start, int n);
  // The audio path over n samples from start, in parts of kAudioRun.
  void ProcessAudioParts(SCoreBlock& b, int start, int n);
  void ProcessMeters(SCoreBlock& b, int n);
  void ProcessDisplayRecords(const SCoreBlock& b, int n);
  void ProcessIndicators(const SCoreBlock& b, int n);
  // The gain-reduction automation's period over a block (its request is read per block).
  void CountGRAutomation(const SCoreBlock& b, int n);
  void EndCoreBlock();
  // Oversampling factor of the current set-up (1: off) and the oversampled block path.
  int GetOversamplingFactor() const;
  void ProcessBlockOversampled(sample** inputs, sample** outputs, int nFrames, int nInputs, int nOutputs);
  // The engine's current gain of channel 0 (left) or 1 (right), a linear factor.
  double GetEngineGain(int channel) const;
  // Main, sidechain and output channel pointers for the connected channel counts.
  void RouteChannels(sample** inputs, sample*& mainL, sample*& mainR, sample*& sideL, sample*& sideR, int nInputs,
                     sample** outputs, sample*& outL, sample*& outR, int nOutputs, bool sidechain) const;

  CDynamicsCore mDynamicsCore;
  CClipper mClippers[2];
  CLimiter mLimiter;
  CLevelMatch mLevelMatch;
  CParamSmoother mBypassRamp, mMainRamp, mDetectorRamp, mDeltaRamp, mLimiterRamp;
  int mGRAutomationPeriod = 0;
  int mGRAutomationCounter = 0;

  // Ballistics of the values the editor shows (index 0 left, 1 right).
  CMeterBallistics mInLevelBallistics[2], mGRBallistics[2], mOutLevelBallistics[2], mDetLevelBallistics[2];
  CMeterBallistics mCompGRBallistics, mLimiterInPeak, mClipInPeak;
  CMeterBallistics mInLevelHold[2], mGRHold[2], mOutLevelHold[2], mDetLevelHold[2];
  CMeterBallistics mMaxGRLed, mLimiterLed, mClipLed;
  CDbThreshold mMaxGRThreshold, mLimiterThreshold, mClipThreshold; // the LEDs' comparisons
  CMeterBallistics mGRLoudnessBallistics[2], mInLoudnessHold[2], mGRLoudnessHold[2], mOutLoudnessHold[2];
  // Whether the holds and LEDs took lanes of their own in the last run (see ProcessIndicators).
  bool mHoldLanesBusy = true;
  // The records' two sets, kept from run to run for the channel count they were made for (0:
  // none yet), and the first set's shown values (see ProcessIndicators).
  SBallisticsLanes mIndicatorSets[2];
  int mIndicatorSetChannels = 0;
  double mIndicatorShown[9][kCoreRun];
  // Input left, input right, output left, output right.
  CLoudnessWindow mMeterWindows[4];
  // The windows that took their meter's filter state at the end of the last block: their state
  // is still the meter's at the next block's start unless a reset came between.
  bool mWeightingAdopted[4] = {false, false, false, false};
  CLevelMeter mInputMeter, mDetectorMeter, mOutputMeter;
  // ProcessMeters' meters, runs and windows over mCoreTaps, made once (the loudness runs' window
  // values and peaks are set per run).
  CLevelMeter* mLoudnessMeters[2] = {&mInputMeter, &mOutputMeter};
  CLevelMeter* mPeakMeters[3] = {&mInputMeter, &mDetectorMeter, &mOutputMeter};
  CLevelMeter::SLoudnessRun mLoudnessRuns[2] = {
      {mCoreTaps.mainIn[0], mCoreTaps.mainIn[1], mCoreTaps.inWeighted[0], mCoreTaps.inWeighted[1], nullptr, nullptr},
      {mCoreTaps.written[0], mCoreTaps.written[1], mCoreTaps.outWeighted[0], mCoreTaps.outWeighted[1], nullptr,
       nullptr}};
  CLevelMeter::SPeaksRun mPeakRuns[3] = {
      {mCoreTaps.mainIn[0], mCoreTaps.mainIn[1], mCoreTaps.inPeak[0], mCoreTaps.inPeak[1]},
      {mCoreTaps.detLevel[0], mCoreTaps.detLevel[1], mCoreTaps.detPeak[0], mCoreTaps.detPeak[1]},
      {mCoreTaps.written[0], mCoreTaps.written[1], mCoreTaps.outPeak[0], mCoreTaps.outPeak[1]}};
  CLoudnessWindow* mFusedWindows[4] = {&mMeterWindows[0], &mMeterWindows[1], &mMeterWindows[2], &mMeterWindows[3]};
  double* mFusedOut[4] = {mCoreTaps.scratch[0], mCoreTaps.scratch[1], mCoreTaps.scratch[2], mCoreTaps.scratch[3]};
  COversampler mOversampler;

  // Display senders (audio thread to editor) and the level displays' decimators.
  iplug::IBufferSender<5, 32, 1> mLevelDisplaySender;
  iplug::IBufferSender<2, 4, 4096> mDetectorSpectrumSender;
  iplug::IBufferSender<2, 4, 4096> mIOSpectrumSender;
  iplug::IBufferSender<3, 32, 1> mLoudnessDistSender;
  CDisplayDecimator mLevelDisplayDecimator;
  CDisplayDecimator mLoudnessDistDecimator;
  uint8_t mLevelDisplayResetFlag = 0;
  uint8_t mLoudnessDistResetFlag = 0;
  // Curve settings published whole for the displays (written under mProcessMutex), and the main
  // thread's snapshots of them that the displays' curve callbacks evaluate.
  CDisplayPublisher mDisplayPublisher;
  CDisplayCurves mDisplayCurves;
  // The engine's gain as last published by the audio thread, for the host's gain-reduction reads.
  RelaxedAtomic<double> mEngineGainOut[2]{1.0, 1.0};
  // --- end DSP members ---

  // --- state and presets ---
  // Construction order: PrepareStateAndPresets() before InitParameters (whose end makes the
  // factory presets), InitABStore(this) right after it, LoadDefaultPreset(mVST3Folder.Get())
  // after ResetDSP.
  void PrepareStateAndPresets();
  // State chunk: parameter text and A/B-store text (the framework appends the bypass flag).
  bool SerializeState(iplug::IByteChunk& chunk) override;
  // The position behind the chunk; the start position when there is none, -1 when it is broken.
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
  bool SerializeStateChunk(iplug::IByteChunk& chunk);
  int UnserializeStateChunk(const iplug::IByteChunk& chunk, int startPos);

  // Factory presets, made at the end of InitParameters.
  void MakeFactoryPresets();
  void MakePreset(iplug::IPreset& preset, const char* name, int count, const FactoryParamPair* pairs);
  void MakePresetFromNamedParams(const char* name, int group, int count, const FactoryParamPair* pairs);
  void MakeUngroupedPreset(const char* name, int count, const FactoryParamPair* pairs);
  void SortPresetsByGroup(WDL_PtrList<iplug::IPreset>& list, int nGroups);
  // Copies a record into the framework's preset slot (always 0).
  void CopyPresetToSlot(const iplug::IPreset* source, int slot, bool unused = false);
  iplug::IPreset* FindUninitializedPreset(WDL_PtrList<iplug::IPreset>& list);
  // Fills a record from a preset file.
  void MakeStateChunk(iplug::IPreset& record, const char* path, bool presetParamsOnly);
  // The store's default record becomes the default preset file's contents (kept when it is unreadable).
  void TakeDefaultPresetRecord();

  // Editor commands (ids kCmdShowAbout and up), run by OnParamChange before its common tail.
  void RunEditorCommand(int cmdId);
  // Preset-file commands: rescan lists the data folder's ".qvx" files into the user list.
  void RescanUserPresets();
  // The idle work's update checks (automatic once per process while kAutoUpdateCheck is on, and
  // the requested one), each started on a worker thread and collected on a later call; base null
  // means the build's service address. Returns true when the requested check's answer arrived; its
  // message-box text is then in mUpdateCheckMessage.
  bool RunUpdateChecks(const char* base = nullptr);
  bool UpdateChecksPending() const { return mAutoCheckJob || mManualCheckJob; }
  std::shared_ptr<k3update::CheckJob> mAutoCheckJob, mManualCheckJob;
  WDL_String mUpdateCheckMessage;
  // The message-box text of the last preset-file command (load, save, save as default, rescan):
  // what failed and why, empty after one that worked. The editor's preset bar shows it.
  WDL_String mPresetMessage;
  // mPresetMessage becomes "what: why."
  void SetPresetFailure(const char* what, const char* why);
  // mPresetMessage for a file that a preset load (or, with save, a save) could not use; cleared
  // for kNone. The preset bar reports the paths it refuses itself through this too.
  void ReportPresetFileProblem(bool save, const char* path, k3state::EPresetFileProblem problem);
  // Why a preset file could not be used, as the messages say it ("the file \"...\" is read-only").
  std::string PresetFileProblemText(const char* path, k3state::EPresetFileProblem problem) const;

  IPresetListHolder mPresetStore;
  // The editor sets this around its recalls: only kPresetParams are applied.
  bool& mPresetParamsOnly = mPresetStore.mPresetParamsOnly;
  const IPresetParamEntry* mPresetParamTable = nullptr;
  // --- end state and presets ---

  // --- editor members ---
  // The editor's library hands the plug-in its functions (once per process, before instances are
  // made); without them an instance has no editor and nothing to refresh.
  struct EditorFunctions
  {
    void (*initPlugControls)(Kelvane3&) = nullptr;
    void (*updateGUI)(Kelvane3&) = nullptr;
    void (*onIdle)(Kelvane3&) = nullptr;
  };
  static void SetEditorFunctions(const EditorFunctions& functions);
  // Installs the graphics factory and the layout function (the constructor's last step).
  void InitPlugControls();
  // The graphics factory: the context at the stored size and scale, 60 frames per second.
  iplug::igraphics::IGraphics* MakeEditorGraphics();
  // The layout function: builds the editor on a context without controls, else re-positions.
  void LayoutEditor(iplug::igraphics::IGraphics* graphics);
  // Applies placement record i for the mirrored editor size.
  void RePosControl(int recordIdx);
  // Applies the layout records of one display-area layout (0..3).
  void ApplyGuiLayout(int layout);
  // The accent of the theme and the background gradient.
  void ApplyColorTheme(iplug::igraphics::IGraphics* graphics);
  // Accent at the top, mColorGradientBottom at the mirrored editor height.
  iplug::igraphics::IPattern BackgroundGradient() const;
  // The "About" message box of the open editor (main thread).
  void ShowAboutBox();

  // Control lists the layout fills (non-owning; the graphics context owns the controls).
  WDL_PtrList<iplug::igraphics::IControl> mTabPanelsOff, mTabPanelsOn;
  WDL_PtrList<iplug::igraphics::IControl> mPageIOPanControls, mPageProcControls, mPageDetectControls,
    mPageDynControls;
  WDL_PtrList<iplug::igraphics::IControl> mDetectorEQBandControls[4];
  WDL_PtrList<iplug::igraphics::IControl> mPageXferControls, mPageDEQControls, mDEQBandControls;
  WDL_PtrList<iplug::igraphics::IControl> mLevelDisplayMenus, mMeasurementControls;
  int mBackgroundControlIndex = -1;
  int mUpdateControlIndex = -1;
  // Single controls the GUI synchronisation shows, hides, enables or disables (valid while the
  // editor exists).
  iplug::igraphics::IControl* mABCopyAToB = nullptr;
  iplug::igraphics::IControl* mABCopyBToA = nullptr;
  iplug::igraphics::IControl *mHistoPanel = nullptr, *mHistoDisplay = nullptr, *mXferPanel = nullptr,
                             *mXferDisplay = nullptr, *mAccentPanel = nullptr;
  iplug::igraphics::IControl *mThresholdKnob = nullptr, *mComprKnob = nullptr, *mRatioKnob = nullptr,
                             *mReleaseKnob = nullptr, *mTSReleaseKnob = nullptr, *mWetGainKnob = nullptr,
                             *mAutoWetToggle = nullptr;
  iplug::igraphics::IControl *mKneeKnob = nullptr, *mTensionKneeKnob = nullptr, *mTensionLowKnob = nullptr,
                             *mTensionHighKnob = nullptr, *mSourceRangeSlider = nullptr,
                             *mTargetRangeSlider = nullptr;
  iplug::igraphics::IControl *mDetLevelKnob = nullptr, *mDetWindowKnob = nullptr, *mDetLinkKnob = nullptr;
  iplug::igraphics::IControl *mAttackShapeKnob = nullptr, *mReleaseShapeKnob = nullptr;
  iplug::igraphics::IControl* mLATimeKnobs[8] = {};
  iplug::igraphics::IControl *mLACRelToggle = nullptr, *mSatStagesKnob = nullptr, *mSatOddKnob = nullptr,
                             *mSatEvenKnob = nullptr;
  iplug::igraphics::IControl* mLimitClipSetA[6] = {};
  iplug::igraphics::IControl* mLimitClipSetB[6] = {};
  iplug::igraphics::IControl* mVEMOSetButton = nullptr;

  // The layout's sections, in build order.
  void LayoutHeader(iplug::igraphics::IGraphics* graphics);
  void LayoutDisplayArea(iplug::igraphics::IGraphics* graphics);
  void LayoutMainStrip(iplug::igraphics::IGraphics* graphics);
  void LayoutPages(iplug::igraphics::IGraphics* graphics);
  // Readouts: "-inf" below -100, else one decimal; skipped when the tag's control is of another kind.
  void SetLevelText(int ctrlTag, double level);
  void SetLoudnessText(int ctrlTag, double value, bool valid);
  // The editor's side of UpdateGUI and of the idle work (after the update checks: indicator, live
  // levels, LEDs, readouts, refresh).
  void SyncEditor();
  void OnIdleEditor();
  // The displays' settings (part of the editor refresh) and their meter values and threshold line
  // (part of the idle work).
  void SyncDisplays(iplug::igraphics::IGraphics& graphics);
  void FeedDisplays(iplug::igraphics::IGraphics& graphics);
  // The loudness distribution keeps the level display's history length (so both cover one time).
  void ShareDisplayHistoryLength(iplug::igraphics::IGraphics& graphics);
  // --- end editor members ---

  // 1 once a fresh layout has built every control; never cleared.
  uint8_t mLayoutDone = 0;
  // Between OnUIOpen and OnUIClose.
  RelaxedAtomic<uint8_t> mUIOpen{0};
  // -1: no size kept.
  int mRestoreWidth = -1;
  int mRestoreHeight = -1;
  // Gain-reduction automation period, in ms.
  double mGRAutomationPeriodMs = 50.0;

private:
  void InitEditorStyles();
  // The plug-in's own write of the gain reduction into kOutGR_dB.
  void WriteGainReductionAutomation();
};
