#pragma once
// Parameter indices (host parameter ids), editor command ids, control tags, the preset-parameter
// table and the type of the parameter mirrors.
#include <atomic>

// Parameter mirrors are RelaxedAtomic<int> (enums and ints) or RelaxedAtomic<double>; each is named
// after its parameter without the leading k (kThreshold_dBFS -> mThreshold_dBFS).
#include "dsp/RelaxedAtomic.h"

class ShapeLinearExt; // core/params/ParamShapes.h

// Parameter indices; they are the host's parameter ids and never change.
enum EParams
{
  kGUIScale = 0,
  kGUIWidth = 1,
  kGUIHeight = 2,
  kToggleTooltips = 3,
  kParameterAB = 4,
  kTabNr = 5,
  kEQNr = 6,
  kAddScopeView = 7,
  kColorTheme = 8,
  kBypass = 9,
  kMainProcessingMode = 10,
  kInput_dB = 11,
  kInputLRPan_pct = 12,
  kOutput_dB = 13,
  kOutputLRPan_pct = 14,
  kCompression_dB = 15,
  kThreshold_dBFS = 16,
  kRatio = 17,
  kAttack_ms = 18,
  kHold_ms = 19,
  kRelease_ms = 20,
  kAutoRelease = 21,
  kWetGain_dB = 22,
  kAutoWetGain = 23,
  kWetMSPanGain_pct = 24,
  kDryGain_dB = 25,
  kDryMSPanGain_pct = 26,
  kACustomShapeMode = 27,
  kAttackShape = 28,
  kReleaseShape = 29,
  kMix_pct = 30,
  kMonitorMode = 31,
  kXFERMode = 32,
  kXFERTensionKnee = 33,
  kXFERTensionLow = 34,
  kXFERTensionHigh = 35,
  kKnee_dB = 36,
  kMaxGr_dB = 37,
  kSTsourcemin_dBFS = 38,
  kSTsourcemax_dBFS = 39,
  kSTtargetmin_dBFS = 40,
  kSTtargetmax_dBFS = 41,
  kOSMode = 42,
  kLookAheadBudget = 43,
  kLookAheadTime10_ms = 44,
  kLookAheadTime100_ms = 45,
  kLookAheadTime1000_ms = 46,
  kLookAheadTime5000_ms = 47,
  kLookAheadReleaseTime = 48,
  kDetectorMode = 49,
  kDetectorLevel_dB = 50,
  kDetectorMeterMode = 51,
  kDetectorMeterRMSTime_ms = 52,
  kDetectorProcessingMode = 53,
  kDetectorLink_pct = 54,
  kDetectorEQ1Mode = 55,
  kDetectorEQ1Type = 56,
  kDetectorEQ1Freq_hz = 57,
  kDetectorEQ1Q = 58,
  kDetectorEQ1Gain_dB = 59,
  kDetectorEQ2Mode = 60,
  kDetectorEQ2Type = 61,
  kDetectorEQ2Freq_hz = 62,
  kDetectorEQ2Q = 63,
  kDetectorEQ2Gain_dB = 64,
  kDetectorEQ3Mode = 65,
  kDetectorEQ3Type = 66,
  kDetectorEQ3Freq_hz = 67,
  kDetectorEQ3Q = 68,
  kDetectorEQ3Gain_dB = 69,
  kDetectorEQ4Mode = 70,
  kDetectorEQ4Type = 71,
  kDetectorEQ4Freq_hz = 72,
  kDetectorEQ4Q = 73,
  kDetectorEQ4Gain_dB = 74,
  kDAWSync = 75,
  kLoudnessMode = 76,
  kLoudnessTarget_LUFS = 77,
  kLoudnessGain_LU = 78,
  kVEMOMode = 79,
  kVEMOFixedGain_dB = 80,
  kLimitMode = 81,
  kLimitCeiling_dBFS = 82,
  kClipMode = 83,
  kClipCeiling_dBFS = 84,
  kWriteGainAutomation = 85,
  kOutGR_dB = 86,
  kLevelDisplayMeterScale = 87,
  kLevelDisplaySpeed = 88,
  kLevelDisplayMode = 89,
  kSatmode = 90,
  kSatstages = 91,
  kSatdriveeven = 92,
  kSatdriveodd = 93,
  kSpectrumAreaMode = 94,
  kEnableCLRouting = 95,
  kLookAheadTime1_ms = 96,
  kLookAheadTime3_ms = 97,
  kLookAheadTime5_ms = 98,
  kRCustomShapeMode = 99,
  kAttackDelay_ms = 100,
  kLevelDisplayPause = 101,
  kLookAheadTimeFree5000_ms = 102,
  kTSReleaseEnable = 103,
  kTSReleaseMode = 104,
  kDEQ_active = 105,
  kDEQ_pf_active = 106,
  kDEQ_type = 107,
  kDEQ_f = 108,
  kDEQ_q = 109,
  kDEQ_a = 110,
  kDEQ_maxgr = 111,
  kDEQNr = 112,
  kAutoUpdateCheck = 113,
  kNumParams = 114
};

// Editor commands, sent through OnParamChange with source kUI; they lie above the parameter range.
enum ECommands
{
  kCmdShowAbout = 115,
  kCmdCheckForUpdate = 116,
  kCmdLoadPreset = 119,
  kCmdSavePreset = 120,
  kCmdSaveDefaultPreset = 121,
  kCmdRescanPresets = 122,
  kCmdGUISizeFromEditor = 123,
  kCmdGUISizeRestore = 124,
  kCmdResetGUISize = 125,
  kCmdSetMinGUISize = 126,
  kCmdGUIScaleFromEditor = 127,
  kCmdResetGUIScale = 128,
  kCmdSetMinGUIScale = 129,
  kCmdFixedGUIScale = 130,
  kCmdGUILayout = 131,
  kCmdABCopy = 132,
  kCmdLoudnessMatch = 133,
  kCmdResetLoudness = 134,
  kCmdVEMOSet = 135,
  kCmdResetMeters = 136
};

// Control tags by which the plug-in finds its editor's controls; every other control carries none.
enum ECtrlTags
{
  kCtrlTagPluginMenu = 1,
  kCtrlTagPresetMenu = 3,
  kCtrlTagLevelDisplay = 4,
  kCtrlTagMeter = 5,
  kCtrlTagAccentPanel = 6,
  kCtrlTagDetectorSpectrum = 7,
  kCtrlTagDEQSpectrum = 8,
  kCtrlTagSourceReadout = 9,
  kCtrlTagXFER = 10,
  kCtrlTagHisto = 11,
  kCtrlTagThresholdKnob = 12,
  kCtrlTagMaxGRKnob = 13,
  kCtrlTagMaxGRLED = 14,
  kCtrlTagClipCeilingKnob1 = 15,
  kCtrlTagClipCeilingKnob2 = 16,
  kCtrlTagClipLED1 = 17,
  kCtrlTagClipLED2 = 18,
  kCtrlTagLimitCeilingKnob1 = 19,
  kCtrlTagLimitCeilingKnob2 = 20,
  kCtrlTagLimitLED1 = 21,
  kCtrlTagLimitLED2 = 22,
  kCtrlTagIntegrated = 23,
  kCtrlTagRange = 24,
  kCtrlTagShortTerm = 25,
  kCtrlTagMaxMomentary = 26,
  kCtrlTagMaxPeak = 27,
  kCtrlTagTabBar = 28,
  kCtrlTagEQSelector = 29
};

// One row of a preset-parameter table: the parameters that presets and the A/B store carry.
struct IPresetParamEntry
{
  const char* mEnumName; // for reference only
  int mIdx;              // parameter index; -1 ends the table (-2 as first row: use each parameter's reset flag)
  int mType;             // IParam type code: 2 int, 3 enum, 4 double
  const char* mFormat;   // for reference only
};

constexpr int kNumPresetParams = 94;

// 94 rows and an end row with index -1.
extern const IPresetParamEntry kPresetParams[kNumPresetParams + 1];

// Release numerators in ms x BPM for the tempo-synced release modes "1/64T" to "1/1".
inline constexpr double kTSReleaseNumerators[20] = {
  2500.0, 3750.0, 5000.0, 5625.0, 7500.0, 10000.0, 11250.0, 15000.0, 20000.0, 22500.0,
  30000.0, 40000.0, 45000.0, 60000.0, 80000.0, 90000.0, 120000.0, 160000.0, 180000.0, 240000.0};
