// The parameter set, legacy value conversion and the GUI-scale choices.
#include <cstdio>
#include <initializer_list>

#include "core/Kelvane3.h"
#include "core/params/ParamShapes.h"
#include "platform/iplug/IParam.h"

using iplug::IParam;

namespace
{

// Passed as the flags argument, so an automatable parameter sets no flag at all; the only flag
// used in this file is the one below, which keeps a parameter out of host automation.
constexpr int kAutomatable = 0;
// Used for GUI-only state such as scale, size, tab, theme and meter settings, and also for the
// oversampling mode and the TS release switches.
constexpr int kNotAutomatable = IParam::kParamFlagCannotAutomate;

// -144..+36 dB gains and -36..+36 dB EQ gains: 0 dB at the middle of the travel.
const ShapeLinearExt kWideGainShape(0.0, 17.0, 3.5);
// The detector EQ gains and the DEQ gain share this shape, so changing it changes the feel of all
// five gain controls together.
const ShapeLinearExt kEQGainShape(0.0, 3.5, 3.5);
// The only power curve here with an exponent below 1; ratio, frequency and time each use an
// exponent above 1.
const IParam::ShapePowCurve kThresholdShape(1.0 / 1.95);
const IParam::ShapePowCurve kRatioShape(5.6);
const IParam::ShapePowCurve kFreqShape(4.0);
// Shared by the attack, hold, release, delay and RMS time controls and also by the detector EQ and
// DEQ Q controls, so changing it changes the Q travel too.
const IParam::ShapePowCurve kTimeShape(3.4);

// An enum whose range follows the number of texts, with the texts at 0, 1, 2 ...
void InitEnumWithTexts(IParam* p, const char* name, int defaultVal, int flags, const char* group,
                       std::initializer_list<const char*> texts)
{
  // The count is the number of texts, so the enum runs from 0 to texts.size() - 1, and the default
  // must be one of those indices.
  p->InitEnum(name, defaultVal, static_cast<int>(texts.size()), "", flags, group);
  // The texts are assigned in list order, so the first text always belongs to value 0; reordering
  // a list changes which stored value means which choice.
  int i = 0;
  for (const char* t : texts)
    p->SetDisplayText(i++, t);
}

// Pan texts: one side at the minimum, "C" at the middle, the other side at the maximum.
void SetPanTexts(IParam* p, const char* atMin, const char* atMax)
{
  // Assumes a range symmetric about 0: every caller uses -100..100, so "C" lands exactly in the
  // middle of the travel.
  p->SetDisplayText(p->GetMin(), atMin);
  p->SetDisplayText(0.0, "C");
  p->SetDisplayText(p->GetMax(), atMax);
}

// "LA budget" values of versions up to 3.2.0 in today's list.
constexpr double kLegacyLABudgetMap[5] = {0.0, 4.0, 5.0, 6.0, 7.0};
// Compared with major * 10000 + minor * 100 + patch: v3.2.0 gives 30200 and is still converted,
// while v3.2.1 gives 30201 and is not.
constexpr int kLegacyLABudgetVersion = 30200;

} // namespace

// Each parameter's name is the key used when reading state chunks and preset XML, so renaming one
// makes stored values under the old name be skipped. Ranges and defaults set here are also what
// the presets read.
void Kelvane3::InitParameters()
{
  // Shortens the GetParam calls below; it returns the pointer for the given index.
  auto Param = [this](int idx) { return GetParam(idx); };
  // Detector EQ band 1..4: mode, type, frequency, Q and gain, five parameters a band.
  auto initDetectorEQ = [&Param](int band, int mode, int type, double freq, double q, double gain) {
    // Depends on the enum listing each band's five parameters next to each other, in the order
    // mode, type, freq, q, gain, one band after another. Band 3, for example, starts at
    // kDetectorEQ1Mode + 10.
    const int first = kDetectorEQ1Mode + 5 * (band - 1);
    // 32 bytes is enough for the longest name built here, "Detector EQ4 gain"; snprintf would
    // truncate rather than overflow if a longer one were added.
    char name[32];
    std::snprintf(name, sizeof(name), "Detector EQ%d mode", band);
    InitEnumWithTexts(Param(first), name, mode, kAutomatable, "Processing", {"Off", "On"});
    std::snprintf(name, sizeof(name), "Detector EQ%d type", band);
    InitEnumWithTexts(Param(first + 1), name, type, kAutomatable, "Processing", {"LC6", "LC12", "LC24", "LS", "BELL", "HS", "HC6", "HC12", "HC24", "NOTCH", "BPASS", "TILT"});
    std::snprintf(name, sizeof(name), "Detector EQ%d freq", band);
    // Frequency runs from 10 Hz to 22 kHz on kFreqShape, the same range and shape as the DEQ
    // frequency below.
    Param(first + 2)->InitDouble(name, freq, 10.0, 22000.0, 0.1, "Hz", kAutomatable, "Processing", kFreqShape);
    std::snprintf(name, sizeof(name), "Detector EQ%d q", band);
    Param(first + 3)->InitDouble(name, q, 0.1, 10.0, 0.1, "", kAutomatable, "Processing", kTimeShape);
    std::snprintf(name, sizeof(name), "Detector EQ%d gain", band);
    Param(first + 4)->InitDouble(name, gain, -36.0, 36.0, 0.1, "dB", kAutomatable, "Processing", kEQGainShape);
  };

  // GetGUIScaleChoice reads this parameter's minimum, maximum and default, so changing the
  // 1.0..3.0 range also moves its first and last menu choices.
  Param(kGUIScale)->InitDouble("GUI scale", mGUIScale, 1.0, 3.0, 0.01, "", kNotAutomatable, "GUI", IParam::ShapeLinear());
  // Width and height are stored as whole-pixel integers next to the scale and are not automatable,
  // so the host never drives them.
  Param(kGUIWidth)->InitInt("GUI width", mGUIWidth, 832, 2496, "", kNotAutomatable, "GUI");
  Param(kGUIHeight)->InitInt("GUI height", mGUIHeight, 328, 1728, "", kNotAutomatable, "GUI");
  InitEnumWithTexts(Param(kToggleTooltips), "Toggle tooltips", mToggleTooltips, kNotAutomatable, "GUI", {"off", "on"});
  // LoadPresetXMLFile with keepSwitches leaves this parameter and Bypass at their current values.
  InitEnumWithTexts(Param(kParameterAB), "Parameter AB", mParameterAB, kAutomatable, "Processing", {"A", "B"});
  // The tab texts fix which stored index opens which tab; a new tab belongs at the end to keep
  // existing stored indices.
  InitEnumWithTexts(Param(kTabNr), "Tab nr", mTabNr, kNotAutomatable, "GUI", {"XFER", "DETECT", "DEQ", "IO-PAN", "PROC", "DYN"});
  InitEnumWithTexts(Param(kEQNr), "EQ nr", mEQNr, kNotAutomatable, "GUI", {"EQ1", "EQ2", "EQ3", "EQ4"});
  InitEnumWithTexts(Param(kAddScopeView), "Add scope view", mAddScopeView, kNotAutomatable, "GUI", {"Off", "Xfer", "Dens Map"});
  InitEnumWithTexts(Param(kColorTheme), "Color theme", mColorTheme, kNotAutomatable, "GUI", {"Purple", "Red", "Green", "Blue", "Cayman", "Buttercup", "Violet", "Swamp", "Vossel", "Brinet", "Pink", "Orange", "Aqua"});
  InitEnumWithTexts(Param(kBypass), "Bypass", mBypass, kAutomatable, "Processing", {"Off", "On"});
  InitEnumWithTexts(Param(kMainProcessingMode), "Main processing mode", mMainProcessingMode, kAutomatable, "Processing", {"Stereo", "Left", "Right", "Mid", "Side"});
  Param(kInput_dB)->InitDouble("Input gain", mInput_dB, -144.0, 36.0, 0.01, "dB", kAutomatable, "Processing", kWideGainShape);
  // The minimum of -144 dB is shown as "-inf". Each wide-gain parameter below does the same.
  Param(kInput_dB)->SetDisplayText(Param(kInput_dB)->GetMin(), "-inf");
  Param(kInputLRPan_pct)->InitDouble("Input pan gain", mInputLRPan_pct, -100.0, 100.0, 0.01, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  // At -100 % the display reads "Right -inf" and at +100 % it reads "Left -inf", with "C" at 0.
  SetPanTexts(Param(kInputLRPan_pct), "Right -inf", "Left -inf");
  Param(kOutput_dB)->InitDouble("Output gain", mOutput_dB, -144.0, 36.0, 0.01, "dB", kAutomatable, "Processing", kWideGainShape);
  Param(kOutput_dB)->SetDisplayText(Param(kOutput_dB)->GetMin(), "-inf");
  Param(kOutputLRPan_pct)->InitDouble("Output pan gain", mOutputLRPan_pct, -100.0, 100.0, 0.01, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  SetPanTexts(Param(kOutputLRPan_pct), "Right -inf", "Left -inf");
  Param(kCompression_dB)->InitDouble("Compression", mCompression_dB, 0.0, 60.0, 0.01, "dB", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kThreshold_dBFS)->InitDouble("Threshold", mThreshold_dBFS, -60.0, 0.0, 0.01, "dBFS", kAutomatable, "Processing", kThresholdShape);
  Param(kRatio)->InitDouble("Ratio", mRatio, 1.0, 100.0, 0.01, "", kAutomatable, "Processing", kRatioShape);
  // The maximum ratio of 100 is shown as "Limit" rather than as a number.
  Param(kRatio)->SetDisplayText(Param(kRatio)->GetMax(), "Limit");
  Param(kAttack_ms)->InitDouble("Attack", mAttack_ms, 0.0, 1000.0, 0.01, "ms", kAutomatable, "Processing", kTimeShape);
  Param(kHold_ms)->InitDouble("Hold", mHold_ms, 0.0, 2000.0, 0.01, "ms", kAutomatable, "Processing", kTimeShape);
  // Release starts at 10 ms, while attack and hold may go down to 0.
  Param(kRelease_ms)->InitDouble("Release", mRelease_ms, 10.0, 5000.0, 0.01, "ms", kAutomatable, "Processing", kTimeShape);
  InitEnumWithTexts(Param(kAutoRelease), "Autorelease", mAutoRelease, kAutomatable, "Processing", {"Off", "On"});
  Param(kWetGain_dB)->InitDouble("Wet gain", mWetGain_dB, -144.0, 36.0, 0.01, "dB", kAutomatable, "Processing", kWideGainShape);
  Param(kWetGain_dB)->SetDisplayText(Param(kWetGain_dB)->GetMin(), "-inf");
  InitEnumWithTexts(Param(kAutoWetGain), "Auto wet gain", mAutoWetGain, kAutomatable, "Processing", {"Off", "On"});
  Param(kWetMSPanGain_pct)->InitDouble("Wet pan gain", mWetMSPanGain_pct, -100.0, 100.0, 0.01, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  SetPanTexts(Param(kWetMSPanGain_pct), "Sid -inf", "Mid -inf");
  Param(kDryGain_dB)->InitDouble("Dry gain", mDryGain_dB, -144.0, 36.0, 0.01, "dB", kAutomatable, "Processing", kWideGainShape);
  Param(kDryGain_dB)->SetDisplayText(Param(kDryGain_dB)->GetMin(), "-inf");
  Param(kDryMSPanGain_pct)->InitDouble("Dry pan gain", mDryMSPanGain_pct, -100.0, 100.0, 0.01, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  SetPanTexts(Param(kDryMSPanGain_pct), "Sid -inf", "Mid -inf");
  InitEnumWithTexts(Param(kACustomShapeMode), "Atk custom shape mode", mACustomShapeMode, kAutomatable, "Processing", {"Off", "On"});
  Param(kAttackShape)->InitDouble("Shape attack", mAttackShape, -100.0, 100.0, 0.01, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kReleaseShape)->InitDouble("Shape release", mReleaseShape, -100.0, 100.0, 0.01, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kMix_pct)->InitDouble("Mix", mMix_pct, 0.0, 100.0, 0.01, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kMix_pct)->SetDisplayText(Param(kMix_pct)->GetMin(), "Dry");
  Param(kMix_pct)->SetDisplayText(Param(kMix_pct)->GetMax(), "Wet");
  InitEnumWithTexts(Param(kMonitorMode), "Monitor mode", mMonitorMode, kAutomatable, "Processing", {"Main", "Detector", "Delta"});
  InitEnumWithTexts(Param(kXFERMode), "XFER Mode", mXFERMode, kAutomatable, "Processing", {"Classic", "SRC/TRGT", "VARI", "Advanced", "Feedback"});
  Param(kXFERTensionKnee)->InitDouble("XFER tension knee", mXFERTensionKnee, -100.0, 100.0, 0.1, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kXFERTensionLow)->InitDouble("XFER tension low", mXFERTensionLow, -100.0, 100.0, 0.1, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kXFERTensionHigh)->InitDouble("XFER tension high", mXFERTensionHigh, -100.0, 100.0, 0.1, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kKnee_dB)->InitDouble("Knee", mKnee_dB, 0.0, 96.0, 0.01, "dB", kAutomatable, "Processing", IParam::ShapeLinear());
  // At 0 dB the knee shows "Off". Max GR below likewise shows "Off" at its minimum of -96 dB.
  Param(kKnee_dB)->SetDisplayText(Param(kKnee_dB)->GetMin(), "Off");
  Param(kMaxGr_dB)->InitDouble("Max GR", mMaxGr_dB, -96.0, 0.0, 0.01, "dB", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kMaxGr_dB)->SetDisplayText(Param(kMaxGr_dB)->GetMin(), "Off");
  Param(kSTsourcemin_dBFS)->InitDouble("ST source min", mSTsourcemin_dBFS, -60.0, 0.0, 0.1, "dBFS", kAutomatable, "ST mode", IParam::ShapeLinear());
  Param(kSTsourcemax_dBFS)->InitDouble("ST source max", mSTsourcemax_dBFS, -60.0, 0.0, 0.1, "dBFS", kAutomatable, "ST mode", IParam::ShapeLinear());
  Param(kSTtargetmin_dBFS)->InitDouble("ST target min", mSTtargetmin_dBFS, -60.0, 0.0, 0.1, "dBFS", kAutomatable, "ST mode", IParam::ShapeLinear());
  Param(kSTtargetmax_dBFS)->InitDouble("ST target max", mSTtargetmax_dBFS, -60.0, 0.0, 0.1, "dBFS", kAutomatable, "ST mode", IParam::ShapeLinear());
  // Not automatable: a change of oversampling can change latency, which ProcessBlock leaves to the
  // idle work.
  InitEnumWithTexts(Param(kOSMode), "OS mode", mOSMode, kNotAutomatable, "Processing", {"Off", "2x", "4x", "8x"});
  // Nine choices, 0..8. Stored values from v3.2.0 and earlier pass through
  // ConvertLegacyParamValue; for example, an old 2 becomes index 5, "100ms".
  InitEnumWithTexts(Param(kLookAheadBudget), "LA budget", mLookAheadBudget, kAutomatable, "Processing", {"Off", "1ms", "3ms", "5ms", "10ms", "100ms", "1000ms", "5000ms", "Free"});
  // One time parameter per budget choice, each ranging from 0 up to that budget; the 1, 3, 5 ms
  // and free variants are set further down.
  Param(kLookAheadTime10_ms)->InitDouble("LA Time10ms", mLookAheadTime10_ms, 0.0, 10.0, 0.01, "ms", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kLookAheadTime100_ms)->InitDouble("LA Time100ms", mLookAheadTime100_ms, 0.0, 100.0, 0.01, "ms", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kLookAheadTime1000_ms)->InitDouble("LA Time1000ms", mLookAheadTime1000_ms, 0.0, 1000.0, 0.01, "ms", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kLookAheadTime5000_ms)->InitDouble("LA Time5000ms", mLookAheadTime5000_ms, 0.0, 5000.0, 0.01, "ms", kAutomatable, "Processing", IParam::ShapeLinear());
  InitEnumWithTexts(Param(kLookAheadReleaseTime), "LA compensated release time ", mLookAheadReleaseTime, kAutomatable, "Processing", {"Off", "On"});
  InitEnumWithTexts(Param(kDetectorMode), "Detector mode", mDetectorMode, kAutomatable, "Processing", {"Internal", "Sidechain"});
  Param(kDetectorLevel_dB)->InitDouble("Detector level", mDetectorLevel_dB, -144.0, 36.0, 0.01, "dB", kAutomatable, "Processing", kWideGainShape);
  Param(kDetectorLevel_dB)->SetDisplayText(Param(kDetectorLevel_dB)->GetMin(), "-inf");
  InitEnumWithTexts(Param(kDetectorMeterMode), "Detector measurement mode", mDetectorMeterMode, kAutomatable, "Processing", {"Peak", "RMS", "ML", "SL"});
  // Whole milliseconds from 1 to 9999, on the shared time shape.
  Param(kDetectorMeterRMSTime_ms)->InitDouble("Detector RMS timing", mDetectorMeterRMSTime_ms, 1.0, 9999.0, 1.0, "ms", kAutomatable, "Processing", kTimeShape);
  InitEnumWithTexts(Param(kDetectorProcessingMode), "Detector processing mode", mDetectorProcessingMode, kAutomatable, "Processing", {"Stereo", "Mid-Side", "Left", "Right", "Mid", "Side"});
  Param(kDetectorLink_pct)->InitDouble("Detector mix", mDetectorLink_pct, 0.0, 100.0, 0.01, "%", kAutomatable, "Processing", IParam::ShapeLinear());
  // Shows "Unlinked" at 0 % and "Linked" at 100 %.
  Param(kDetectorLink_pct)->SetDisplayText(Param(kDetectorLink_pct)->GetMin(), "Unlinked");
  Param(kDetectorLink_pct)->SetDisplayText(Param(kDetectorLink_pct)->GetMax(), "Linked");
  // Each call fills the five parameters of one band from that band's current member values.
  initDetectorEQ(1, mDetectorEQ1Mode, mDetectorEQ1Type, mDetectorEQ1Freq_hz, mDetectorEQ1Q, mDetectorEQ1Gain_dB);
  initDetectorEQ(2, mDetectorEQ2Mode, mDetectorEQ2Type, mDetectorEQ2Freq_hz, mDetectorEQ2Q, mDetectorEQ2Gain_dB);
  initDetectorEQ(3, mDetectorEQ3Mode, mDetectorEQ3Type, mDetectorEQ3Freq_hz, mDetectorEQ3Q, mDetectorEQ3Gain_dB);
  initDetectorEQ(4, mDetectorEQ4Mode, mDetectorEQ4Type, mDetectorEQ4Freq_hz, mDetectorEQ4Q, mDetectorEQ4Gain_dB);
  InitEnumWithTexts(Param(kDAWSync), "DAW sync mode", mDAWSync, kAutomatable, "Loudness", {"Off", "On"});
  InitEnumWithTexts(Param(kLoudnessMode), "Loudness mode", mLoudnessMode, kAutomatable, "Loudness", {"ML Max", "SL Max", "IL", "Peak"});
  Param(kLoudnessTarget_LUFS)->InitDouble("Loudness target", mLoudnessTarget_LUFS, -36.0, 0.0, 0.1, "LUFS", kAutomatable, "Loudness", IParam::ShapeLinear());
  Param(kLoudnessGain_LU)->InitDouble("Loudness gain", mLoudnessGain_LU, -24.0, 24.0, 0.1, "LU", kAutomatable, "Loudness", IParam::ShapeLinear());
  InitEnumWithTexts(Param(kVEMOMode), "VEMO mode", mVEMOMode, kAutomatable, "VEMO", {"Off", "Fast", "Slow"});
  Param(kVEMOFixedGain_dB)->InitDouble("VEMO fixed gain", mVEMOFixedGain_dB, -24.0, 24.0, 0.1, "dB", kAutomatable, "VEMO", IParam::ShapeLinear());
  InitEnumWithTexts(Param(kLimitMode), "Limiter mode", mLimitMode, kAutomatable, "Limiter", {"Off", "Peak", "True Peak"});
  Param(kLimitCeiling_dBFS)->InitDouble("Limiter ceiling", mLimitCeiling_dBFS, -60.0, 12.0, 0.1, "dBFS", kAutomatable, "Limiter", IParam::ShapeLinear());
  InitEnumWithTexts(Param(kClipMode), "Clip mode", mClipMode, kAutomatable, "Clip", {"Off", "Hard", "Tanh", "Sin", "Quintic"});
  Param(kClipCeiling_dBFS)->InitDouble("Clip ceiling", mClipCeiling_dBFS, -60.0, 12.0, 0.1, "dBFS", kAutomatable, "Clip", IParam::ShapeLinear());
  InitEnumWithTexts(Param(kWriteGainAutomation), "Write gain automation", mWriteGainAutomation, kAutomatable, "Automation", {"Off", "On"});
  // Its default is the literal 0 rather than a member value, so presets record 0 dB for it.
  Param(kOutGR_dB)->InitDouble("Out:GR", 0, -96.0, 0.0, 0.01, "dB", kAutomatable, "Automation", IParam::ShapeLinear());
  InitEnumWithTexts(Param(kLevelDisplayMeterScale), "Level display meter scale", mLevelDisplayMeterScale, kNotAutomatable, "Level display", {"-12dB", "-18dB", "-24dB", "-36dB", "-48dB", "-72dB", "-96dB"});
  InitEnumWithTexts(Param(kLevelDisplaySpeed), "Level display speed", mLevelDisplaySpeed, kNotAutomatable, "Level display", {"2ms", "5ms", "10ms", "20ms", "50ms", "100ms", "infinite"});
  InitEnumWithTexts(Param(kLevelDisplayMode), "Level display mode", mLevelDisplayMode, kNotAutomatable, "Level display", {"Peak", "ML", "SL"});
  InitEnumWithTexts(Param(kSatmode), "Saturation mode", mSatmode, kAutomatable, "Saturation", {"Off", "Clean", "Warm", "Crisp"});
  // An integer parameter from 1 to 5 with no display texts.
  Param(kSatstages)->InitInt("Saturation stages", mSatstages, 1, 5, "", kAutomatable, "Saturation");
  Param(kSatdriveeven)->InitDouble("Saturation even harmonics", mSatdriveeven, 0.0, 100.0, 1.0, "%", kAutomatable, "Saturation", IParam::ShapeLinear());
  Param(kSatdriveodd)->InitDouble("Saturation odd harmonics", mSatdriveodd, 0.0, 100.0, 1.0, "%", kAutomatable, "Saturation", IParam::ShapeLinear());
  InitEnumWithTexts(Param(kSpectrumAreaMode), "Spectrum area mode", mSpectrumAreaMode, kNotAutomatable, "GUI", {"Spectrum", "Meter", "Measurement", "off"});
  InitEnumWithTexts(Param(kEnableCLRouting), "Enable CL routing", mEnableCLRouting, kAutomatable, "Processing", {"Off", "On"});
  Param(kLookAheadTime1_ms)->InitDouble("LA Time1ms", mLookAheadTime1_ms, 0.0, 1.0, 0.01, "ms", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kLookAheadTime3_ms)->InitDouble("LA Time3ms", mLookAheadTime3_ms, 0.0, 3.0, 0.01, "ms", kAutomatable, "Processing", IParam::ShapeLinear());
  Param(kLookAheadTime5_ms)->InitDouble("LA Time5ms", mLookAheadTime5_ms, 0.0, 5.0, 0.01, "ms", kAutomatable, "Processing", IParam::ShapeLinear());
  InitEnumWithTexts(Param(kRCustomShapeMode), "Rel custom shape mode", mRCustomShapeMode, kAutomatable, "Processing", {"Off", "On"});
  Param(kAttackDelay_ms)->InitDouble("Delay attack", mAttackDelay_ms, 0.0, 2000.0, 0.01, "ms", kAutomatable, "Processing", kTimeShape);
  InitEnumWithTexts(Param(kLevelDisplayPause), "Level display pause", mLevelDisplayPause, kNotAutomatable, "Level display", {"off", "on"});
  Param(kLookAheadTimeFree5000_ms)->InitDouble("LA TimeFree5000ms", mLookAheadTimeFree5000_ms, 0.0, 5000.0, 0.01, "ms", kAutomatable, "Processing", IParam::ShapeLinear());
  InitEnumWithTexts(Param(kTSReleaseEnable), "Enable TS release", mTSReleaseEnable, kNotAutomatable, "Processing", {"Off", "On"});
  // Twenty note values; the stored index is a position in this list, so the order must stay fixed.
  InitEnumWithTexts(Param(kTSReleaseMode), "TS release mode", mTSReleaseMode, kNotAutomatable, "Processing", {"1/64T", "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8", "1/4T", "1/8D", "1/4", "1/2T", "1/4D", "1/2", "1/1T", "1/2D", "1/1"});
  InitEnumWithTexts(Param(kDEQ_active), "DEQ active", mDEQ_active, kAutomatable, "Processing", {"Off", "On"});
  InitEnumWithTexts(Param(kDEQ_pf_active), "DEQ PF active", mDEQ_pf_active, kAutomatable, "Processing", {"Off", "On"});
  InitEnumWithTexts(Param(kDEQ_type), "DEQ type", mDEQ_type, kAutomatable, "Processing", {"LS", "BELL", "HS"});
  Param(kDEQ_f)->InitDouble("DEQ freq", mDEQ_f, 10.0, 22000.0, 0.1, "Hz", kAutomatable, "Processing", kFreqShape);
  Param(kDEQ_q)->InitDouble("DEQ q", mDEQ_q, 0.1, 10.0, 0.1, "", kAutomatable, "Processing", kTimeShape);
  Param(kDEQ_a)->InitDouble("DEQ gain", mDEQ_a, -36.0, 36.0, 0.1, "dB", kAutomatable, "Processing", kEQGainShape);
  Param(kDEQ_maxgr)->InitDouble("DEQ maxgr", mDEQ_maxgr, -36.0, 0.0, 0.1, "dB", kAutomatable, "Processing", IParam::ShapeLinear());
  // An enum with a single value (0) and no display text.
  Param(kDEQNr)->InitEnum("DEQ nr", 0, 1, "", kNotAutomatable, "GUI");
  InitEnumWithTexts(Param(kAutoUpdateCheck), "Auto update check", mAutoUpdateCheck, kNotAutomatable, "GUI", {"off", "on"});

  // Must come last: the presets read every parameter's name and default, which are only valid once
  // all parameters above are initialized.
  MakeFactoryPresets();
}

// Only "LA budget" values stored by v3.2.0 or earlier are changed; every other input comes back as
// given. Both this method and the preset readers pass the stored version text from the XML.
double Kelvane3::ConvertLegacyParamValue(const char* storedVersion, const char* currentVersion, int paramIdx,
                                         double value)
{
  int major = 0, minor = 0, patch = 0;
  // A missing version, or one without three numbers after "v", is treated as current. The trailing
  // "D" does not affect the count: "v3.1.4" still yields three numbers.
  if (!storedVersion || std::sscanf(storedVersion, "v%d.%d.%dD", &major, &minor, &patch) < 3)
    return value;
  // Only "LA budget" has a legacy mapping; every other parameter returns the value unchanged.
  if (paramIdx != kLookAheadBudget)
    return value;
  // The sum is done in long long so that large version numbers cannot overflow int. v3.10.0 gives
  // 31000 and is left alone.
  if (static_cast<long long>(major) * 10000 + static_cast<long long>(minor) * 100 + patch > kLegacyLABudgetVersion)
    return value;
  // Truncated toward zero; values outside the int range (and NaN) keep their meaning as they are.
  if (!(value > -2147483649.0 && value < 2147483648.0))
    return value;
  // Truncates toward zero, so 2.7 reads as 2, and -0.5 reads as 0, which maps to 0.
  const int i = static_cast<int>(value);
  // Old indices 0..4 are looked up in the table, so an old 1 becomes 4, "10ms".
  if (i >= 0 && i <= 4)
    return kLegacyLABudgetMap[i];
  // Values outside 0..4 come back truncated but not mapped, for example 6.6 becomes 6.0.
  return static_cast<double>(i);
}

double Kelvane3::GetGUIScaleChoice(int choice) const
{
  const IParam* p = GetParam(kGUIScale);
  switch (choice)
  {
    case 0: return p->GetMin();
    case 1: return 1.25;
    case 2: return 1.5;
    case 3: return 1.75;
    case 4: return 2.0;
    case 5: return 2.25;
    case 6: return 2.5;
    case 7: return 2.75;
    case 8: return p->GetMax();
    default: return p->GetDefault();
  }
}
