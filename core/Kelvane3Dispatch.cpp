// The one entry for parameter changes and editor commands, and the plug-in's own parameter writes.
#include <cmath>
#include <limits>

#include "core/HostIdentification.h"
#include "core/Kelvane3.h"
#include "platform/iplug/IParam.h"

using iplug::EParamSource;
using iplug::IParam;

namespace
{

// What a parameter change needs besides its mirror.
enum EParamAction : uint8_t
{
  kActNone,          // mirror only (or no mirror at all)
  kActDSP,           // DSP update
  kActGUIAndDSP,     // editor refresh, then DSP update
  kActGUI,           // editor refresh
  kActResize,        // editor size and scale
  kActTooltips,      // tooltip switch
  kActLoudnessGain,  // loudness measurements restart
  kActAB,            // A/B swap from the editor
  kActOSMode,        // DSP rebuilt for the oversampling factor
  kActLevelSpeed,    // level-display decimators set up again
  kActLevelMode,     // level-display decimators cleared
  kActVEMOFixedGain, // level-match fixed gain, then DSP update
  kActLookAhead,     // meters reset, editor refresh, DSP update
  kActTSEnable,      // linked release, editor refresh, DSP update
  kActTSMode,        // linked release, DSP update
};

constexpr EParamAction ActionOf(int idx)
{
  switch (idx)
  {
    case kGUIScale: case kGUIWidth: case kGUIHeight:
      return kActResize;
    case kToggleTooltips:
      return kActTooltips;
    case kParameterAB:
      return kActAB;
    case kTabNr: case kEQNr: case kAddScopeView: case kColorTheme: case kLevelDisplayMeterScale:
    case kSpectrumAreaMode: case kEnableCLRouting:
      return kActGUI;
    case kMainProcessingMode: case kMonitorMode: case kDAWSync: case kLoudnessMode: case kLoudnessTarget_LUFS:
    case kWriteGainAutomation: case kLevelDisplayPause: case kAutoUpdateCheck: case kOutGR_dB: case kDEQNr:
      return kActNone;
    case kAutoWetGain: case kACustomShapeMode: case kXFERMode: case kDetectorMode: case kDetectorMeterMode:
    case kDetectorProcessingMode: case kDetectorEQ1Mode: case kDetectorEQ2Mode: case kDetectorEQ3Mode:
    case kDetectorEQ4Mode: case kVEMOMode: case kLimitMode: case kClipMode: case kSatmode: case kRCustomShapeMode:
    case kDEQ_active:
      return kActGUIAndDSP;
    case kLookAheadBudget:
      return kActLookAhead;
    case kTSReleaseEnable:
      return kActTSEnable;
    case kTSReleaseMode:
      return kActTSMode;
    case kLoudnessGain_LU:
      return kActLoudnessGain;
    case kOSMode:
      return kActOSMode;
    case kLevelDisplaySpeed:
      return kActLevelSpeed;
    case kLevelDisplayMode:
      return kActLevelMode;
    case kVEMOFixedGain_dB:
      return kActVEMOFixedGain;
    default:
      return kActDSP; // every other parameter
  }
}

struct MirrorRef
{
  RelaxedAtomic<int>* i;
  RelaxedAtomic<double>* d;
};

MirrorRef MirrorOf(Kelvane3& p, int idx)
{
  switch (idx)
  {
    case kGUIScale: return {nullptr, &p.mGUIScale};
    case kGUIWidth: return {&p.mGUIWidth, nullptr};
    case kGUIHeight: return {&p.mGUIHeight, nullptr};
    case kToggleTooltips: return {&p.mToggleTooltips, nullptr};
    case kParameterAB: return {&p.mParameterAB, nullptr};
    case kTabNr: return {&p.mTabNr, nullptr};
    case kEQNr: return {&p.mEQNr, nullptr};
    case kAddScopeView: return {&p.mAddScopeView, nullptr};
    case kColorTheme: return {&p.mColorTheme, nullptr};
    case kBypass: return {&p.mBypass, nullptr};
    case kMainProcessingMode: return {&p.mMainProcessingMode, nullptr};
    case kInput_dB: return {nullptr, &p.mInput_dB};
    case kInputLRPan_pct: return {nullptr, &p.mInputLRPan_pct};
    case kOutput_dB: return {nullptr, &p.mOutput_dB};
    case kOutputLRPan_pct: return {nullptr, &p.mOutputLRPan_pct};
    case kCompression_dB: return {nullptr, &p.mCompression_dB};
    case kThreshold_dBFS: return {nullptr, &p.mThreshold_dBFS};
    case kRatio: return {nullptr, &p.mRatio};
    case kAttack_ms: return {nullptr, &p.mAttack_ms};
    case kHold_ms: return {nullptr, &p.mHold_ms};
    case kRelease_ms: return {nullptr, &p.mRelease_ms};
    case kAutoRelease: return {&p.mAutoRelease, nullptr};
    case kWetGain_dB: return {nullptr, &p.mWetGain_dB};
    case kAutoWetGain: return {&p.mAutoWetGain, nullptr};
    case kWetMSPanGain_pct: return {nullptr, &p.mWetMSPanGain_pct};
    case kDryGain_dB: return {nullptr, &p.mDryGain_dB};
    case kDryMSPanGain_pct: return {nullptr, &p.mDryMSPanGain_pct};
    case kACustomShapeMode: return {&p.mACustomShapeMode, nullptr};
    case kAttackShape: return {nullptr, &p.mAttackShape};
    case kReleaseShape: return {nullptr, &p.mReleaseShape};
    case kMix_pct: return {nullptr, &p.mMix_pct};
    case kMonitorMode: return {&p.mMonitorMode, nullptr};
    case kXFERMode: return {&p.mXFERMode, nullptr};
    case kXFERTensionKnee: return {nullptr, &p.mXFERTensionKnee};
    case kXFERTensionLow: return {nullptr, &p.mXFERTensionLow};
    case kXFERTensionHigh: return {nullptr, &p.mXFERTensionHigh};
    case kKnee_dB: return {nullptr, &p.mKnee_dB};
    case kMaxGr_dB: return {nullptr, &p.mMaxGr_dB};
    case kSTsourcemin_dBFS: return {nullptr, &p.mSTsourcemin_dBFS};
    case kSTsourcemax_dBFS: return {nullptr, &p.mSTsourcemax_dBFS};
    case kSTtargetmin_dBFS: return {nullptr, &p.mSTtargetmin_dBFS};
    case kSTtargetmax_dBFS: return {nullptr, &p.mSTtargetmax_dBFS};
    case kOSMode: return {&p.mOSMode, nullptr};
    case kLookAheadBudget: return {&p.mLookAheadBudget, nullptr};
    case kLookAheadTime10_ms: return {nullptr, &p.mLookAheadTime10_ms};
    case kLookAheadTime100_ms: return {nullptr, &p.mLookAheadTime100_ms};
    case kLookAheadTime1000_ms: return {nullptr, &p.mLookAheadTime1000_ms};
    case kLookAheadTime5000_ms: return {nullptr, &p.mLookAheadTime5000_ms};
    case kLookAheadReleaseTime: return {&p.mLookAheadReleaseTime, nullptr};
    case kDetectorMode: return {&p.mDetectorMode, nullptr};
    case kDetectorLevel_dB: return {nullptr, &p.mDetectorLevel_dB};
    case kDetectorMeterMode: return {&p.mDetectorMeterMode, nullptr};
    case kDetectorMeterRMSTime_ms: return {nullptr, &p.mDetectorMeterRMSTime_ms};
    case kDetectorProcessingMode: return {&p.mDetectorProcessingMode, nullptr};
    case kDetectorLink_pct: return {nullptr, &p.mDetectorLink_pct};
    case kDetectorEQ1Mode: return {&p.mDetectorEQ1Mode, nullptr};
    case kDetectorEQ1Type: return {&p.mDetectorEQ1Type, nullptr};
    case kDetectorEQ1Freq_hz: return {nullptr, &p.mDetectorEQ1Freq_hz};
    case kDetectorEQ1Q: return {nullptr, &p.mDetectorEQ1Q};
    case kDetectorEQ1Gain_dB: return {nullptr, &p.mDetectorEQ1Gain_dB};
    case kDetectorEQ2Mode: return {&p.mDetectorEQ2Mode, nullptr};
    case kDetectorEQ2Type: return {&p.mDetectorEQ2Type, nullptr};
    case kDetectorEQ2Freq_hz: return {nullptr, &p.mDetectorEQ2Freq_hz};
    case kDetectorEQ2Q: return {nullptr, &p.mDetectorEQ2Q};
    case kDetectorEQ2Gain_dB: return {nullptr, &p.mDetectorEQ2Gain_dB};
    case kDetectorEQ3Mode: return {&p.mDetectorEQ3Mode, nullptr};
    case kDetectorEQ3Type: return {&p.mDetectorEQ3Type, nullptr};
    case kDetectorEQ3Freq_hz: return {nullptr, &p.mDetectorEQ3Freq_hz};
    case kDetectorEQ3Q: return {nullptr, &p.mDetectorEQ3Q};
    case kDetectorEQ3Gain_dB: return {nullptr, &p.mDetectorEQ3Gain_dB};
    case kDetectorEQ4Mode: return {&p.mDetectorEQ4Mode, nullptr};
    case kDetectorEQ4Type: return {&p.mDetectorEQ4Type, nullptr};
    case kDetectorEQ4Freq_hz: return {nullptr, &p.mDetectorEQ4Freq_hz};
    case kDetectorEQ4Q: return {nullptr, &p.mDetectorEQ4Q};
    case kDetectorEQ4Gain_dB: return {nullptr, &p.mDetectorEQ4Gain_dB};
    case kDAWSync: return {&p.mDAWSync, nullptr};
    case kLoudnessMode: return {&p.mLoudnessMode, nullptr};
    case kLoudnessTarget_LUFS: return {nullptr, &p.mLoudnessTarget_LUFS};
    case kLoudnessGain_LU: return {nullptr, &p.mLoudnessGain_LU};
    case kVEMOMode: return {&p.mVEMOMode, nullptr};
    case kVEMOFixedGain_dB: return {nullptr, &p.mVEMOFixedGain_dB};
    case kLimitMode: return {&p.mLimitMode, nullptr};
    case kLimitCeiling_dBFS: return {nullptr, &p.mLimitCeiling_dBFS};
    case kClipMode: return {&p.mClipMode, nullptr};
    case kClipCeiling_dBFS: return {nullptr, &p.mClipCeiling_dBFS};
    case kWriteGainAutomation: return {&p.mWriteGainAutomation, nullptr};
    case kLevelDisplayMeterScale: return {&p.mLevelDisplayMeterScale, nullptr};
    case kLevelDisplaySpeed: return {&p.mLevelDisplaySpeed, nullptr};
    case kLevelDisplayMode: return {&p.mLevelDisplayMode, nullptr};
    case kSatmode: return {&p.mSatmode, nullptr};
    case kSatstages: return {&p.mSatstages, nullptr};
    case kSatdriveeven: return {nullptr, &p.mSatdriveeven};
    case kSatdriveodd: return {nullptr, &p.mSatdriveodd};
    case kSpectrumAreaMode: return {&p.mSpectrumAreaMode, nullptr};
    case kEnableCLRouting: return {&p.mEnableCLRouting, nullptr};
    case kLookAheadTime1_ms: return {nullptr, &p.mLookAheadTime1_ms};
    case kLookAheadTime3_ms: return {nullptr, &p.mLookAheadTime3_ms};
    case kLookAheadTime5_ms: return {nullptr, &p.mLookAheadTime5_ms};
    case kRCustomShapeMode: return {&p.mRCustomShapeMode, nullptr};
    case kAttackDelay_ms: return {nullptr, &p.mAttackDelay_ms};
    case kLevelDisplayPause: return {&p.mLevelDisplayPause, nullptr};
    case kLookAheadTimeFree5000_ms: return {nullptr, &p.mLookAheadTimeFree5000_ms};
    case kTSReleaseEnable: return {&p.mTSReleaseEnable, nullptr};
    case kTSReleaseMode: return {&p.mTSReleaseMode, nullptr};
    case kDEQ_active: return {&p.mDEQ_active, nullptr};
    case kDEQ_pf_active: return {&p.mDEQ_pf_active, nullptr};
    case kDEQ_type: return {&p.mDEQ_type, nullptr};
    case kDEQ_f: return {nullptr, &p.mDEQ_f};
    case kDEQ_q: return {nullptr, &p.mDEQ_q};
    case kDEQ_a: return {nullptr, &p.mDEQ_a};
    case kDEQ_maxgr: return {nullptr, &p.mDEQ_maxgr};
    case kAutoUpdateCheck: return {&p.mAutoUpdateCheck, nullptr};
    default: return {nullptr, nullptr}; // kOutGR_dB, kDEQNr, commands
  }
}

int TruncToInt(double v)
{
  if (!(v > -2147483649.0))
    return std::numeric_limits<int>::min();
  if (!(v < 2147483648.0))
    return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

bool IsCommand(int idx) { return idx == kCmdShowAbout || idx == kCmdCheckForUpdate || (idx >= kCmdLoadPreset && idx <= kCmdResetMeters); }

// Hosts that take a changed latency from the dispatch at once when the change comes from the main
// thread: FL Studio, Logic Pro, Garageband, Studio One, Waveform, Sadie. Every other host, and
// these for host automation on the audio thread, get it from the idle work.
bool ReportsLatencyAtOnce(int host)
{
  return host == kHostFLStudio || host == kHostLogic || host == kHostGarageBand || host == kHostStudioOne ||
         host == kHostWaveform || host == kHostSadie;
}

// "infinite" among the level-display speeds.
constexpr int kInfiniteSpeedIndex = 6;

// Own writes of these compare the current value truncated to an integer.
bool ComparesAsInt(int idx) { return idx == kGUIWidth || idx == kGUIHeight || idx == kSpectrumAreaMode || idx == kVEMOMode; }

} // namespace

bool Kelvane3::UpdateParamMirror(int paramIdx)
{
  const IParam* param = GetParam(paramIdx);
  const MirrorRef m = MirrorOf(*this, paramIdx);
  if (!param || (!m.i && !m.d))
    return false;
  if (m.i)
  {
    const int v = TruncToInt(param->Value());
    if (v == m.i->Get())
      return false;
    *m.i = v;
    return true;
  }
  const double v = param->Value();
  if (v == m.d->Get())
    return false;
  *m.d = v;
  return true;
}

void Kelvane3::WriteParamFromPlugin(int paramIdx, double value)
{
  const IParam* param = GetParam(paramIdx);
  if (!param)
    return;
  if (ComparesAsInt(paramIdx) ? TruncToInt(param->Value()) == TruncToInt(value) : param->Value() == value)
    return;
  SetParamFromPlain(paramIdx, false, value);
}

void Kelvane3::OnParamChange(int paramIdx, EParamSource source, int sampleOffset)
{
  // 1. Source filter: a host change of a parameter that may not be automated is ignored.
  switch (source)
  {
    case iplug::kReset:
    case iplug::kPresetRecall:
    case iplug::kUI:
      break;
    case iplug::kHost:
    {
      const IParam* param = GetParam(paramIdx);
      if (param && !param->GetCanAutomate())
        return;
      break;
    }
    default:
      return;
  }

  auto refreshEditor = [&]() {
    if (source == iplug::kHost)
      mGUIRefreshRequest = 1; // the audio thread never touches the editor
    else
    {
      mDispatchEditorRefreshes = mDispatchEditorRefreshes + 1;
      UpdateGUI();
    }
  };
  auto updateDSP = [&]() {
    // Buffers of new lengths are made off the audio thread and outside the lock, and what they
    // replace is freed the same way; real-time host automation runs on the audio thread and
    // leaves a setting that needs one to the idle work. An offline render is not real-time: it
    // makes them at the point itself, so that the setting lands at the same sample every time.
    SSetupBuffers buffers;
    if (source != iplug::kHost || !IsRealtime())
      PrepareSetupBuffers(buffers);
    ProcessLock lock(*this);
    mDispatchDSPUpdates = mDispatchDSPUpdates + 1;
    UpdateDSP(&buffers);
  };
  // Release time from the tempo-synced mode, written into "Release" as the plug-in's own write.
  auto linkedRelease = [&]() {
    double tempo = GetTempo();
    if (!(tempo >= 1.0))
      tempo = 120.0;
    int i = mTSReleaseMode + 1;
    i = i < 1 ? 1 : (i > 20 ? 20 : i);
    const double release = kTSReleaseNumerators[i - 1] / tempo;
    mRelease_ms = release;
    WriteParamFromPlugin(kRelease_ms, release);
  };

  // 2. The action of the index.
  if (paramIdx >= 0 && paramIdx < kNumParams)
  {
    const EParamAction action = ActionOf(paramIdx);
    // Samples waiting for the meters are taken under the settings they came with.
    if (mGathered > 0)
    {
      ProcessLock lock(*this);
      FlushGathered();
    }
    if (paramIdx == kAutoUpdateCheck)
      mAutoUpdateCheck = TruncToInt(GetParam(paramIdx)->Value());
    else if (UpdateParamMirror(paramIdx))
    {
      switch (action)
      {
        case kActNone:
          break;
        case kActDSP:
          updateDSP();
          break;
        case kActGUIAndDSP:
          refreshEditor();
          updateDSP();
          break;
        case kActGUI:
          refreshEditor();
          break;
        case kActResize:
          mGUIScale = GetParam(kGUIScale)->Value();
          mGUIWidth = TruncToInt(GetParam(kGUIWidth)->Value());
          mGUIHeight = TruncToInt(GetParam(kGUIHeight)->Value());
          mResizeRequest = 1;
          break;
        case kActTooltips:
          mTooltipsRequest = 1;
          break;
        case kActLoudnessGain:
          mResetLoudnessRequest = 1; // the audio path applies the mirror itself
          break;
        case kActAB:
          // Only the editor's switch swaps the sets; the copy buttons follow any source.
          if (source == iplug::kUI)
            SwapABStore();
          else
            refreshEditor();
          break;
        case kActOSMode:
        {
          ProcessLock lock(*this);
          mDispatchDSPRebuilds = mDispatchDSPRebuilds + 1;
          ResetDSP();
          refreshEditor();
          break;
        }
        case kActLevelSpeed:
        {
          ProcessLock lock(*this);
          const int mode = mOSMode;
          const double rate = mCachedSampleRate * (mode >= 1 && mode <= 8 ? (1 << mode) : 1);
          mLevelDisplayDecimator.Setup(mLevelDisplaySpeed, kInfiniteSpeedIndex, rate);
          mLevelDisplayResetFlag = 1;
          mLoudnessDistDecimator.Setup(mLevelDisplaySpeed, kInfiniteSpeedIndex, rate);
          mLoudnessDistResetFlag = 1;
          refreshEditor();
          break;
        }
        case kActLevelMode:
        {
          ProcessLock lock(*this);
          mLevelDisplayDecimator.Restart();
          mLevelDisplayResetFlag = 1;
          mLoudnessDistDecimator.Restart();
          mLoudnessDistResetFlag = 1;
          refreshEditor();
          break;
        }
        case kActVEMOFixedGain:
          mLevelMatch.mFixedGainDb = mVEMOFixedGain_dB;
          updateDSP();
          break;
        case kActLookAhead:
          mResetMetersRequest = 1;
          refreshEditor();
          updateDSP();
          break;
        case kActTSEnable:
          if (source == iplug::kUI && mTSReleaseEnable == 1)
            linkedRelease();
          refreshEditor();
          updateDSP();
          break;
        case kActTSMode:
          if (source == iplug::kUI && mTSReleaseEnable == 1)
            linkedRelease();
          updateDSP();
          break;
      }
    }
  }
  else if (IsCommand(paramIdx))
  {
    RunEditorCommand(paramIdx);
  }

  // 3. Common tail: the latency, handed to the host at once where the host wants it so.
  // The latency reads DSP state that set-up writes under the process mutex, and is stored under it:
  // a hand-over on another thread in between would otherwise be overwritten by the older value.
  int latency;
  {
    ProcessLock lock(*this);
    latency = CalcLatency();
    mLatency = latency;
    mPDCLatency = latency;
  }
  if (source != iplug::kHost && ReportsLatencyAtOnce(GetHost()) && latency != GetLatency())
  {
    ReportLatency(*this, latency);
    DeliverHostNotices(); // unless a call from the host is under way: then from the next tick
  }
}
