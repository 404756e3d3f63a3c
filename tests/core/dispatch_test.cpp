// The parameter-change dispatch: mirrors, follow-up work by parameter and source, commands, the
// latency tail by host code, the linked release and the A/B switch.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/Kelvane3.h"
#include "platform/iplug/IParam.h"
#include "tests/platform/support/FakeVST3Host.h"

using iplug::EParamSource;
using iplug::IParam;

namespace
{

// What a change of each parameter must bring, as the parameter set intends it.
enum EExpect
{
  // The parameter's mirror follows and nothing else runs: no DSP update, no editor work, no
  // request.
  kMirrorOnly,
  // One DSP update per accepted change, with no editor work.
  kDSP,
  // One DSP update plus the editor's refresh, done at once or, for a host change, requested.
  kEditorAndDSP,
  // Editor refresh only, no DSP update.
  kEditorOnly,
  // A resize request; the scale, width and height mirrors may all move together.
  kResize,
  kTooltips,
  kLoudnessReset,
  kABSwitch,
  // One DSP rebuild plus the editor's refresh, and no plain DSP update.
  kOversampling,
  // Treated like kEditorOnly in the table test; the decimator set-up it brings is checked by the
  // level-display tests.
  kLevelDisplaySetup,
  // The parameter's own mirror is not checked; everything else is expected as for kMirrorOnly.
  kNoMirror,
};

// Keys are parameter indices; a repeated index would overwrite the earlier entry and shrink the
// map, which the size check in DispatchTable catches.
std::map<int, EExpect> ExpectedActions()
{
  std::map<int, EExpect> m;
  for (int i : {10, 31, 75, 76, 77, 85, 101, 113})
    m[i] = kMirrorOnly;
  for (int i : {9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 28, 29, 30, 33, 34, 35, 36, 37,
                38, 39, 40, 41, 44, 45, 46, 47, 48, 50, 52, 54, 56, 57, 58, 59, 61, 62, 63, 64, 66, 67, 68, 69,
                71, 72, 73, 74, 80, 82, 84, 91, 92, 93, 96, 97, 98, 100, 102, 104, 106, 107, 108, 109, 110, 111})
    m[i] = kDSP;
  for (int i : {23, 27, 32, 43, 49, 51, 53, 55, 60, 65, 70, 79, 81, 83, 90, 99, 103, 105})
    m[i] = kEditorAndDSP;
  for (int i : {5, 6, 7, 8, 87, 94, 95})
    m[i] = kEditorOnly;
  for (int i : {0, 1, 2})
    m[i] = kResize;
  m[3] = kTooltips;
  m[78] = kLoudnessReset;
  m[4] = kABSwitch;
  m[42] = kOversampling;
  m[88] = kLevelDisplaySetup;
  m[89] = kLevelDisplaySetup;
  m[86] = kNoMirror;
  m[112] = kNoMirror;
  return m;
}

// From the host a change to one of these is stored by the framework but ignored by the dispatch:
// the mirror does not move, no work runs, no tail.
const std::set<int> kNotAutomatable = {0, 1, 2, 3, 5, 6, 7, 8, 42, 87, 88, 89, 94, 101, 103, 104, 112, 113};

// The mirror of a parameter, read through the dispatch's own copy rule: the parameter's value
// truncated for the stepped ones, as is for the others.
struct MirrorProbe
{
  // Set for parameters whose mirror is an integer.
  RelaxedAtomic<int>* i = nullptr;
  // Set for parameters whose mirror is a double; at most one of the two pointers is set, and both
  // stay null for an index without a mirror.
  RelaxedAtomic<double>* d = nullptr;
};

MirrorProbe Probe(Kelvane3& p, int idx)
{
  // A hand-written table, independent of the dispatch's own.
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
    // Indices not listed, including any past the parameters, fall to the default and get both
    // pointers null.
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
    default: return {};
  }
}

// Probe must have found a mirror for idx, since with both pointers null this reads through d;
// Snapshot::Of checks that first.
double MirrorValue(Kelvane3& p, int idx)
{
  const MirrorProbe m = Probe(p, idx);
  return m.i ? static_cast<double>(m.i->Get()) : m.d->Get();
}

// Everything the dispatch may leave behind, read before and after one call.
struct Snapshot
{
  // Running counts kept by the plugin; tests compare differences between two snapshots, never
  // absolute values.
  int dspUpdates, dspRebuilds, editorRefreshes;
  bool refreshRequest, resizeRequest, tooltipsRequest, metersRequest, loudnessRequest;
  // One plain value per index, and one mirror value, 0 where an index has none, so a mirrorless
  // index always compares equal before and after.
  std::vector<double> params;
  std::vector<double> mirrors;

  static Snapshot Of(Kelvane3& p)
  {
    Snapshot s;
    s.dspUpdates = p.mDispatchDSPUpdates;
    s.dspRebuilds = p.mDispatchDSPRebuilds;
    s.editorRefreshes = p.mDispatchEditorRefreshes;
    s.refreshRequest = p.mGUIRefreshRequest != 0;
    s.resizeRequest = p.mResizeRequest != 0;
    s.tooltipsRequest = p.mTooltipsRequest != 0;
    s.metersRequest = p.mResetMetersRequest != 0;
    s.loudnessRequest = p.mResetLoudnessRequest != 0;
    for (int i = 0; i < kNumParams; ++i)
    {
      s.params.push_back(p.GetParam(i)->Value());
      const MirrorProbe m = Probe(p, i);
      s.mirrors.push_back(m.i || m.d ? MirrorValue(p, i) : 0.0);
    }
    return s;
  }
};

// Clearing these right before a call makes any flag found set afterwards the work of that call.
void ClearRequests(Kelvane3& p)
{
  p.mGUIRefreshRequest = 0;
  p.mResizeRequest = 0;
  p.mTooltipsRequest = 0;
  p.mResetMetersRequest = 0;
  p.mResetLoudnessRequest = 0;
}

// Another value of the parameter: the next step of a stepped one (cheap set-ups: 2x oversampling,
// the shortest look-ahead budget), an end of the range of a continuous one.
double OtherValue(const IParam& p)
{
  // A stepped parameter moves one step up, or one step down when at its max, so a switch at 0 with
  // max 1 goes to 1; a continuous one jumps to its max, or to its min when already there; either
  // way the value changes whenever the range is not a single point.
  if (p.GetStepped())
    return p.Value() < p.GetMax() ? p.Value() + p.GetStep() : p.Value() - p.GetStep();
  return p.Value() != p.GetMax() ? p.GetMax() : p.GetMin();
}

const char* SourceName(int s)
{
  // Names for the four sources in the order the tests loop over them, from kReset to kUI; any
  // other value prints other.
  static const char* const kNames[] = {"reset", "host", "preset recall", "UI"};
  return s >= 0 && s < 4 ? kNames[s] : "other";
}

// The latency tail writes mPDCLatency; setting it to -7 before a call and finding it still -7
// afterwards shows the tail did not run.
constexpr int kTailSentinel = -7;

class DispatchTest : public ::testing::Test
{
protected:
  // Each call builds a new plugin and drops any earlier one, so tests call it again to start over
  // from the defaults.
  void SetUp() override
  {
    mPlug = std::make_unique<Kelvane3>(iplug::InstanceInfo{});
    mPlug->setComponentHandler(&mHandler);
  }
  void TearDown() override
  {
    mPlug->setComponentHandler(nullptr);
    mPlug.reset();
  }

  // Sets a parameter as the framework does before it calls the dispatch.
  void Change(int idx, double value, EParamSource source)
  {
    mPlug->GetParam(idx)->Set(value);
    // Host changes pass 0 as the third argument, all other sources -1.
    mPlug->OnParamChange(idx, source, source == iplug::kHost ? 0 : -1);
  }

  std::unique_ptr<Kelvane3> mPlug;
  // Records every handler call, so tests can count performs, gestures and restarts.
  k3test::FakeComponentHandler mHandler;
};

} // namespace

TEST(DispatchTable, CoversEveryParameterOnce)
{
  const auto m = ExpectedActions();
  // With distinct integer keys, a size of kNumParams together with the smallest key 0 and the
  // largest kNumParams - 1 means every index appears exactly once.
  EXPECT_EQ(static_cast<int>(m.size()), kNumParams);
  EXPECT_EQ(m.begin()->first, 0);
  EXPECT_EQ(m.rbegin()->first, kNumParams - 1);
}

// One table over every parameter index and every source: what changes, what runs, what is requested.
TEST_F(DispatchTest, EveryParameterFromEverySource)
{
  const auto expected = ExpectedActions();
  for (int source = iplug::kReset; source <= iplug::kUI; ++source)
  {
    // A fresh instance per source, so the changes of one source do not hide those of another.
    SetUp();
    const auto src = static_cast<EParamSource>(source);
    for (int idx = 0; idx < kNumParams; ++idx)
    {
      IParam* param = mPlug->GetParam(idx);
      SCOPED_TRACE(std::string(param->GetName()) + " from " + SourceName(source));
      const EExpect what = expected.at(idx);
      // Only host changes to the non-automatable parameters are ignored; every other source
      // reaches the dispatch.
      const bool ignored = src == iplug::kHost && kNotAutomatable.count(idx) > 0;
      // Always differs from the current value, so the dispatch sees a real change.
      const double newValue = OtherValue(*param);

      ClearRequests(*mPlug);
      // Requests and sentinel are reset just before the first snapshot, so only the call's own
      // effects can show.
      mPlug->mPDCLatency = kTailSentinel;
      const Snapshot before = Snapshot::Of(*mPlug);
      Change(idx, newValue, src);
      const Snapshot after = Snapshot::Of(*mPlug);

      // The framework has stored the value in every case; the mirror follows unless the change is ignored.
      EXPECT_EQ(param->Value(), newValue);
      if (what != kNoMirror)
      {
        // An ignored change leaves the mirror at its earlier value while the parameter itself
        // already holds the new one.
        EXPECT_EQ(MirrorValue(*mPlug, idx), ignored ? before.mirrors[idx] : newValue);
      }

      // No other parameter's mirror moves, except the release that the tempo-synced modes write.
      for (int j = 0; j < kNumParams; ++j)
      {
        // Switching tempo sync or its mode from the editor may write the release and move its
        // mirror; that case is checked further down.
        if (j == idx || (j == kRelease_ms && (idx == kTSReleaseEnable || idx == kTSReleaseMode)))
          continue;
        // A size change rereads scale, width and height together, as
        // GUISizeChangeRereadsAllThreeParameters shows.
        if (what == kResize && (j == kGUIScale || j == kGUIWidth || j == kGUIHeight))
          continue;
        EXPECT_EQ(after.mirrors[j], before.mirrors[j]) << "mirror of " << mPlug->GetParam(j)->GetName();
      }

      // Nothing but the stored value may change: counters, request flags and the sentinel all stay
      // as they were.
      if (ignored)
      {
        EXPECT_EQ(after.dspUpdates, before.dspUpdates);
        EXPECT_EQ(after.dspRebuilds, before.dspRebuilds);
        EXPECT_EQ(after.editorRefreshes, before.editorRefreshes);
        EXPECT_FALSE(after.refreshRequest || after.resizeRequest || after.tooltipsRequest || after.metersRequest ||
                     after.loudnessRequest);
        EXPECT_EQ(mPlug->mPDCLatency, kTailSentinel) << "an ignored change runs no latency tail";
        continue;
      }

      // The latency tail runs for every accepted call.
      EXPECT_NE(mPlug->mPDCLatency, kTailSentinel);
      // The tail copies the current latency into mPDCLatency, whatever parameter changed.
      EXPECT_EQ(mPlug->mPDCLatency, mPlug->mLatency);

      // Only editor changes link into the release, and only while sync ends up on: switching
      // enable to 0, or a mode change while it is off, writes nothing.
      const bool linkedRelease = src == iplug::kUI && (idx == kTSReleaseEnable || idx == kTSReleaseMode) &&
                                 mPlug->mTSReleaseEnable == 1;
      // The linked release stores the unrounded release in the mirror first; the own write's nested
      // dispatch updates the DSP only when the parameter ends elsewhere (clamped or shaped).
      static const double kNumerators[20] = {2500,  3750,  5000,  5625,  7500,   10000,  11250,  15000,  20000,  22500,
                                             30000, 40000, 45000, 60000, 80000, 90000, 120000, 160000, 180000, 240000};
      // mTSReleaseMode indexes the numerators and dividing by 120 gives the release at 120 BPM,
      // the tempo this unprocessed instance uses; mode 10 gives 30000 / 120 = 250 ms, mode 13
      // gives 500 ms.
      const double syncedRelease = kNumerators[mPlug->mTSReleaseMode] / 120.0;
      const bool releaseMoved = after.params[kRelease_ms] != before.params[kRelease_ms];
      const bool dsp = what == kDSP || what == kEditorAndDSP;
      // The link writes the release through the dispatch again: if the parameter lands exactly on
      // the synced value its mirror already holds it and no update runs, otherwise the nested call
      // adds one update.
      const int nestedDSP = linkedRelease && releaseMoved && after.params[kRelease_ms] != syncedRelease ? 1 : 0;
      EXPECT_EQ(after.dspUpdates - before.dspUpdates, (dsp ? 1 : 0) + nestedDSP);
      // Only the oversampling change may rebuild the DSP.
      EXPECT_EQ(after.dspRebuilds - before.dspRebuilds, what == kOversampling ? 1 : 0);

      // A/B from the editor swaps the sets, which refreshes the editor itself; from elsewhere
      // only the copy buttons follow.
      const bool editor = what == kEditorAndDSP || what == kEditorOnly || what == kOversampling ||
                          what == kLevelDisplaySetup || (what == kABSwitch && src != iplug::kUI);
      if (what != kABSwitch || src != iplug::kUI)
      {
        // A host change only requests the refresh, left to the next idle tick; the other sources
        // refresh at once and raise no request.
        EXPECT_EQ(after.refreshRequest, editor && src == iplug::kHost);
        EXPECT_EQ(after.editorRefreshes - before.editorRefreshes, editor && src != iplug::kHost ? 1 : 0);
      }
      EXPECT_EQ(after.resizeRequest, what == kResize);
      EXPECT_EQ(after.tooltipsRequest, what == kTooltips);
      // Of all parameters only the look-ahead budget, a kDSP one, also asks for a meter reset.
      EXPECT_EQ(after.metersRequest, idx == kLookAheadBudget);
      EXPECT_EQ(after.loudnessRequest, what == kLoudnessReset);

      if (linkedRelease)
      {
        // The release lands on the synced value within rounding, and its mirror holds the very
        // same number.
        EXPECT_NEAR(after.params[kRelease_ms], syncedRelease, 1e-9);
        EXPECT_EQ(mPlug->mRelease_ms.Get(), after.params[kRelease_ms]);
      }
      else if (idx != kRelease_ms)
      {
        // Every other change leaves the release parameter alone.
        EXPECT_EQ(after.params[kRelease_ms], before.params[kRelease_ms]);
      }
    }
  }
}

// The dispatch is called without Set, so each parameter still holds the value its mirror took on
// the fresh instance; nothing may change except the tail.
TEST_F(DispatchTest, UnchangedValueRunsOnlyTheTail)
{
  for (int idx = 0; idx < kNumParams; ++idx)
  {
    SCOPED_TRACE(mPlug->GetParam(idx)->GetName());
    ClearRequests(*mPlug);
    mPlug->mPDCLatency = kTailSentinel;
    const Snapshot before = Snapshot::Of(*mPlug);
    mPlug->OnParamChange(idx, iplug::kUI, -1);
    const Snapshot after = Snapshot::Of(*mPlug);
    EXPECT_EQ(after.dspUpdates, before.dspUpdates);
    EXPECT_EQ(after.editorRefreshes, before.editorRefreshes);
    EXPECT_EQ(after.dspRebuilds, before.dspRebuilds);
    EXPECT_FALSE(after.refreshRequest || after.resizeRequest || after.tooltipsRequest || after.metersRequest ||
                 after.loudnessRequest);
    EXPECT_EQ(after.params, before.params);
    EXPECT_NE(mPlug->mPDCLatency, kTailSentinel);
  }
}

TEST_F(DispatchTest, HostChangeToTheCurrentValueRunsTheTailOnly)
{
  mPlug->mPDCLatency = kTailSentinel;
  const int updates = mPlug->mDispatchDSPUpdates;
  // A host-style call whose threshold is unchanged: no DSP update follows, but the tail still
  // runs.
  mPlug->OnParamChange(kThreshold_dBFS, iplug::kHost, 12);
  EXPECT_EQ(mPlug->mDispatchDSPUpdates, updates);
  EXPECT_NE(mPlug->mPDCLatency, kTailSentinel);
}

TEST_F(DispatchTest, IntMirrorsTakeTheTruncatedValue)
{
  // A stepped parameter always holds whole numbers; the mirror copy truncates whatever it finds.
  Change(kSatstages, 4.0, iplug::kUI);
  EXPECT_EQ(mPlug->mSatstages.Get(), 4);
  // Scale has a double mirror, so 1.37 passes unchanged; width's integer mirror gets 1000.
  Change(kGUIScale, 1.37, iplug::kUI);
  EXPECT_EQ(mPlug->mGUIScale.Get(), 1.37);
  Change(kGUIWidth, 1000.0, iplug::kUI);
  EXPECT_EQ(mPlug->mGUIWidth.Get(), 1000);
}

TEST_F(DispatchTest, GUISizeChangeRereadsAllThreeParameters)
{
  // Parameters set without the dispatch (as a default preset file does) are picked up by the next size change.
  mPlug->GetParam(kGUIScale)->Set(2.0);
  mPlug->GetParam(kGUIHeight)->Set(700.0);
  ClearRequests(*mPlug);
  // Only width goes through the dispatch, yet the height and scale mirrors come out at the values
  // set behind its back.
  Change(kGUIWidth, 1166.0, iplug::kUI);
  EXPECT_EQ(mPlug->mGUIWidth.Get(), 1166);
  EXPECT_EQ(mPlug->mGUIHeight.Get(), 700);
  EXPECT_EQ(mPlug->mGUIScale.Get(), 2.0);
  EXPECT_TRUE(mPlug->mResizeRequest != 0);
}

TEST_F(DispatchTest, CommandsAndIdsOutsideTheParametersRunTheTail)
{
  // Ids without an action of their own change nothing at all besides the latency tail.
  for (int id : {114, 117, 118, 137, 1000, -1, -114})
  {
    for (int source = iplug::kReset; source <= iplug::kUI; ++source)
    {
      SCOPED_TRACE(id);
      ClearRequests(*mPlug);
      mPlug->mPDCLatency = kTailSentinel;
      const Snapshot before = Snapshot::Of(*mPlug);
      mPlug->OnParamChange(id, static_cast<EParamSource>(source), -1);
      const Snapshot after = Snapshot::Of(*mPlug);
      EXPECT_EQ(after.params, before.params);
      EXPECT_EQ(after.mirrors, before.mirrors);
      EXPECT_EQ(after.dspUpdates, before.dspUpdates);
      EXPECT_EQ(after.editorRefreshes, before.editorRefreshes);
      EXPECT_FALSE(after.refreshRequest || after.resizeRequest || after.tooltipsRequest || after.metersRequest ||
                   after.loudnessRequest);
      EXPECT_NE(mPlug->mPDCLatency, kTailSentinel);
    }
  }
  // Every command id reaches its command and then the tail.
  for (int id = kCmdShowAbout; id <= kCmdResetMeters; ++id)
  {
    // 117 and 118 have no action of their own and were covered in the first loop.
    if (id == 117 || id == 118)
      continue;
    SCOPED_TRACE(id);
    mPlug->mPDCLatency = kTailSentinel;
    mPlug->OnParamChange(id, iplug::kUI, -1);
    EXPECT_NE(mPlug->mPDCLatency, kTailSentinel);
  }
  ClearRequests(*mPlug);
  // Of the commands, the two resets are checked for the requests they raise.
  mPlug->OnParamChange(kCmdResetMeters, iplug::kUI, -1);
  EXPECT_TRUE(mPlug->mResetMetersRequest != 0);
  mPlug->OnParamChange(kCmdResetLoudness, iplug::kUI, -1);
  EXPECT_TRUE(mPlug->mResetLoudnessRequest != 0);
}

TEST_F(DispatchTest, UnknownSourceDoesNothing)
{
  // Sources 4, -1 and 7 lie outside kReset to kUI: the parameter stores -30, yet the mirror keeps
  // its default -18 and no tail runs.
  Change(kThreshold_dBFS, -30.0, static_cast<EParamSource>(4));
  Change(kThreshold_dBFS, -30.0, static_cast<EParamSource>(-1));
  mPlug->mPDCLatency = kTailSentinel;
  mPlug->OnParamChange(kThreshold_dBFS, static_cast<EParamSource>(7), -1);
  EXPECT_EQ(mPlug->mThreshold_dBFS.Get(), -18.0);
  EXPECT_EQ(mPlug->mPDCLatency, kTailSentinel);
}

TEST_F(DispatchTest, LatencyGoesToTheHostAtOnceOnlyForSomeHosts)
{
  // atOnce tells whether an editor change itself hands a new latency to the host, rather than
  // leaving it to the idle work.
  struct Case { const char* hostName; bool atOnce; };
  const Case cases[] = {
    {"FL Studio (fruity)", true}, {"Logic Pro", true}, {"GarageBand", true}, {"Studio One (PreSonus)", true},
    {"Waveform", true}, {"SADiE", true}, {"Ableton Live", false}, {"ProTools", false}, {"Reaper", false},
    {"Some Unknown Host", false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.hostName);
    SetUp();
    mPlug->SetHost(c.hostName, 0);
    // The framework reports a latency that differs from what the parameters give. Host
    // automation runs on the audio thread: the host hears of it from the idle work only.
    mPlug->SetLatency(12345);
    mHandler.Clear();
    // From the host, mPDCLatency follows mLatency but the reported latency stays 12345 and no
    // restart is asked for.
    Change(kThreshold_dBFS, -20.0, iplug::kHost);
    const int latency = mPlug->mLatency;
    EXPECT_EQ(mPlug->mPDCLatency, latency);
    EXPECT_EQ(mPlug->GetLatency(), 12345);
    EXPECT_EQ(mHandler.Count("restart"), 0);
    // The editor change reports the latency, with one restartComponent call, only to the hosts
    // marked atOnce.
    Change(kThreshold_dBFS, -22.0, iplug::kUI);
    EXPECT_EQ(mPlug->GetLatency(), c.atOnce ? latency : 12345);
    EXPECT_EQ(mHandler.Count("restart"), c.atOnce ? 1 : 0);

    // Once handed over, an unchanged latency is not reported again.
    mHandler.Clear();
    Change(kThreshold_dBFS, -21.0, iplug::kUI);
    if (c.atOnce)
    {
      EXPECT_EQ(mHandler.Count("restart"), 0);
    }
  }
  // Before the host is identified nothing is handed over.
  SetUp();
  // With no SetHost call, even an editor change leaves the reported latency at 12345.
  mPlug->SetLatency(12345);
  Change(kThreshold_dBFS, -20.0, iplug::kUI);
  EXPECT_EQ(mPlug->GetLatency(), 12345);
}

TEST_F(DispatchTest, ParameterABSwapsOnlyFromTheEditor)
{
  // Threshold -30 plays in set A; the store keeps the default -18 for set B.
  Change(kThreshold_dBFS, -30.0, iplug::kUI);
  // From these three sources only the switch's mirror follows; the threshold keeps -30, so no swap
  // took place.
  for (int source : {iplug::kReset, iplug::kHost, iplug::kPresetRecall})
  {
    SCOPED_TRACE(SourceName(source));
    const double ab = mPlug->GetParam(kParameterAB)->Value();
    Change(kParameterAB, 1.0 - ab, static_cast<EParamSource>(source));
    EXPECT_EQ(mPlug->mParameterAB.Get(), static_cast<int>(1.0 - ab));
    EXPECT_EQ(mPlug->GetParam(kThreshold_dBFS)->Value(), -30.0);
  }
  mHandler.Clear();
  const double ab = mPlug->GetParam(kParameterAB)->Value();
  // From the editor the sets swap: the threshold takes the other set's -18 in both parameter and
  // mirror.
  Change(kParameterAB, 1.0 - ab, iplug::kUI);
  EXPECT_EQ(mPlug->GetParam(kThreshold_dBFS)->Value(), -18.0);
  EXPECT_EQ(mPlug->mThreshold_dBFS.Get(), -18.0);
  // The host hears of the swapped parameter, without a gesture.
  EXPECT_EQ(mHandler.Count("perform"), 1);
  EXPECT_EQ(mHandler.Count("begin"), 0);
  // Swapping back brings the first set's -30 again.
  Change(kParameterAB, ab, iplug::kUI);
  EXPECT_EQ(mPlug->GetParam(kThreshold_dBFS)->Value(), -30.0);
}

// Runs one block so that the framework learns the host tempo.
void RunBlockAtTempo(Kelvane3& plug, double tempo)
{
  using namespace Steinberg;
  using namespace Steinberg::Vst;
  // A 64-frame block whose context is zeroed except for a valid tempo and a 48 kHz rate, with one
  // stereo input bus and outputs pointed at mBuses[2].
  k3test::ProcessBlock block(64, 2, 0, 2);
  ProcessContext ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  ctx.state = ProcessContext::kTempoValid;
  ctx.tempo = tempo;
  ctx.sampleRate = 48000.0;
  block.mData.processContext = &ctx;
  block.mData.numInputs = 1;
  block.mBuses[0].numChannels = 2;
  block.mData.outputs = &block.mBuses[2];
  block.mBuses[2].numChannels = 2;
  // The result is not checked; only the tempo the framework keeps from this block matters.
  plug.process(block.mData);
}

class LinkedReleaseTest : public DispatchTest
{
protected:
  // Initialises the plugin with a fake host and starts processing at 48 kHz in blocks of 512, so
  // process calls run and can learn the tempo.
  void SetUp() override
  {
    DispatchTest::SetUp();
    mHostApp = std::make_unique<k3test::FakeHostApplication>();
    ASSERT_EQ(mPlug->initialize(mHostApp.get()), Steinberg::kResultOk);
    Steinberg::Vst::ProcessSetup setup = k3test::MakeSetup(48000.0, 512);
    mPlug->setupProcessing(setup);
    mPlug->setActive(true);
    mPlug->setProcessing(true);
  }
  void TearDown() override
  {
    // Stops in the reverse order of SetUp, before the base class detaches the handler and destroys
    // the plugin.
    mPlug->setProcessing(false);
    mPlug->setActive(false);
    mPlug->terminate();
    DispatchTest::TearDown();
  }
  std::unique_ptr<k3test::FakeHostApplication> mHostApp;
};

TEST_F(LinkedReleaseTest, SwitchingTempoSyncOnWritesTheRelease)
{
  struct Case { double tempo; int mode; double release; };
  // Mode 13 uses 60000, so 60000 / 120 = 500 ms; mode 0 uses 2500, so 2500 / 90 is about 27.78 ms;
  // mode 19 uses 240000, so 240000 / 30 = 8000 ms, above the parameter's 5000 ms maximum.
  const Case cases[] = {
    {120.0, 13, 500.0},  // "1/4" at 120 BPM
    {0.0, 13, 500.0},    // no tempo counts as 120
    {0.5, 13, 500.0},    // below 1 BPM too
    {90.0, 0, 2500.0 / 90.0}, // "1/64T"; a continuous parameter keeps the unrounded time
    {30.0, 19, 5000.0},  // "1/1" at 30 BPM is 8000 ms, clamped by the parameter
  };
  bool first = true;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.tempo);
    // Every case after the first starts from a freshly set-up plugin, so the release begins at its
    // default 50 ms.
    if (!first)
    {
      TearDown();
      SetUp();
    }
    first = false;
    RunBlockAtTempo(*mPlug, c.tempo);
    Change(kTSReleaseMode, c.mode, iplug::kUI); // tempo sync still off: no release
    EXPECT_EQ(mPlug->GetParam(kRelease_ms)->Value(), 50.0);
    mHandler.Clear();
    Change(kTSReleaseEnable, 1.0, iplug::kUI);
    EXPECT_NEAR(mPlug->GetParam(kRelease_ms)->Value(), c.release, 1e-9);
    EXPECT_EQ(mPlug->mRelease_ms.Get(), mPlug->GetParam(kRelease_ms)->Value());
    // The host is told of the new release, without a gesture.
    int performs = 0;
    // Counts performs for the release only, each carrying the normalized form of the expected
    // release; exactly one is allowed, with no beginEdit.
    for (const auto& call : mHandler.Calls())
      if (call.what == "perform" && call.id == static_cast<Steinberg::Vst::ParamID>(kRelease_ms))
      {
        ++performs;
        EXPECT_DOUBLE_EQ(call.value, mPlug->GetParam(kRelease_ms)->ToNormalized(c.release));
      }
    EXPECT_EQ(performs, 1);
    EXPECT_EQ(mHandler.Count("begin"), 0);
  }
}

TEST_F(LinkedReleaseTest, ModeChangeFollowsOnlyWhileSyncIsOnAndOnlyFromTheEditor)
{
  RunBlockAtTempo(*mPlug, 120.0);
  // A recalled switch turns sync on but leaves the release at 50, and a recalled mode does not
  // write it either.
  Change(kTSReleaseEnable, 1.0, iplug::kPresetRecall);
  EXPECT_EQ(mPlug->GetParam(kRelease_ms)->Value(), 50.0) << "a recalled switch changes no release";
  Change(kTSReleaseMode, 16.0, iplug::kPresetRecall);
  EXPECT_EQ(mPlug->GetParam(kRelease_ms)->Value(), 50.0);
  Change(kTSReleaseMode, 10.0, iplug::kUI); // "1/8": 30000 / 120
  EXPECT_NEAR(mPlug->GetParam(kRelease_ms)->Value(), 250.0, 1e-9);
  EXPECT_EQ(mPlug->mRelease_ms.Get(), mPlug->GetParam(kRelease_ms)->Value());
  const double release = mPlug->GetParam(kRelease_ms)->Value();
  // With sync switched off, a new mode from the editor leaves the release where it was.
  Change(kTSReleaseEnable, 0.0, iplug::kUI);
  Change(kTSReleaseMode, 13.0, iplug::kUI);
  EXPECT_EQ(mPlug->GetParam(kRelease_ms)->Value(), release);
}

TEST_F(DispatchTest, OwnWriteSkipsEqualValues)
{
  mHandler.Clear();
  // -18 is the threshold's current value, so the write is skipped and the host hears nothing.
  mPlug->WriteParamFromPlugin(kThreshold_dBFS, -18.0);
  EXPECT_EQ(mHandler.Calls().size(), 0u);
  // Width compares as an integer: 832.7 is the current 832.
  mPlug->WriteParamFromPlugin(kGUIWidth, 832.7);
  EXPECT_EQ(mHandler.Calls().size(), 0u);
  // A real change: one perform, the mirror follows and the resize request is raised, as for a
  // width change through the dispatch.
  mPlug->WriteParamFromPlugin(kGUIWidth, 1000.0);
  EXPECT_EQ(mHandler.Count("perform"), 1);
  EXPECT_EQ(mPlug->mGUIWidth.Get(), 1000);
  EXPECT_TRUE(mPlug->mResizeRequest != 0);
  // A stepped parameter takes the rounded value; the mirror follows the parameter.
  mHandler.Clear();
  // 2.6 rounds to 3, and the host gets the normalized form of 3, not of 2.6.
  mPlug->WriteParamFromPlugin(kSatstages, 2.6);
  EXPECT_EQ(mPlug->GetParam(kSatstages)->Value(), 3.0);
  EXPECT_EQ(mPlug->mSatstages.Get(), 3);
  ASSERT_EQ(mHandler.Count("perform"), 1);
  EXPECT_DOUBLE_EQ(mHandler.Calls()[0].value, mPlug->GetParam(kSatstages)->ToNormalized(3.0));
}

TEST_F(DispatchTest, LevelDisplaySpeedSetsUpBothDecimatorsAtTheProcessingRate)
{
  Change(kOSMode, 2.0, iplug::kUI); // 4x
  // The processing rate is the cached rate times the oversampling factor; at 48000 Hz that is
  // 192000, and a 50 ms period is then 9600 samples.
  const double rate = mPlug->mCachedSampleRate * 4.0;
  mPlug->mLevelDisplayResetFlag = 0;
  mPlug->mLoudnessDistResetFlag = 0;
  // A nonzero counter, so its return to 0 shows the decimator restarted.
  mPlug->mLevelDisplayDecimator.mCounter = 9;
  Change(kLevelDisplaySpeed, 4.0, iplug::kUI); // "50ms"
  for (const CDisplayDecimator* d : {&mPlug->mLevelDisplayDecimator, &mPlug->mLoudnessDistDecimator})
  {
    EXPECT_EQ(d->mPeriod, static_cast<int>(0.05 * rate));
    EXPECT_EQ(d->mRate, rate);
    // 6 is the speed index both decimators treat as infinite, confirmed at the end by switching
    // the speed to 6.
    EXPECT_EQ(d->mInfiniteIndex, 6);
    EXPECT_EQ(d->mCounter, 0);
  }
  EXPECT_EQ(mPlug->mLevelDisplayResetFlag, 1);
  EXPECT_EQ(mPlug->mLoudnessDistResetFlag, 1);
  Change(kLevelDisplaySpeed, 6.0, iplug::kUI);
  EXPECT_TRUE(mPlug->mLevelDisplayDecimator.IsInfinite(mPlug->mLevelDisplaySpeed));
}

TEST_F(DispatchTest, LevelDisplayModeRestartsTheDecimatorsKeepingTheirPeriod)
{
  // Nonzero period, counter and slot values on both decimators, so the checks tell which ones the
  // mode change resets.
  for (CDisplayDecimator* d : {&mPlug->mLevelDisplayDecimator, &mPlug->mLoudnessDistDecimator})
  {
    d->mPeriod = 1234;
    d->mPeriodMs = 28.0;
    d->mCounter = 17;
    d->mAggregates[0] = 0.9;
    d->mAggregates[2] = 0.25;
    d->mResults[1] = 0.5;
  }
  mPlug->mLevelDisplayResetFlag = 0;
  mPlug->mLoudnessDistResetFlag = 0;
  Change(kLevelDisplayMode, 1.0, iplug::kUI);
  // A decimator just set up supplies the starting aggregates and results to compare against.
  CDisplayDecimator fresh;
  fresh.Setup(0, 6, 48000.0);
  for (const CDisplayDecimator* d : {&mPlug->mLevelDisplayDecimator, &mPlug->mLoudnessDistDecimator})
  {
    // The period fields keep their values; counter, aggregates and results go back to a fresh
    // decimator's.
    EXPECT_EQ(d->mPeriod, 1234);
    EXPECT_EQ(d->mPeriodMs, 28.0);
    EXPECT_EQ(d->mCounter, 0);
    for (int i = 0; i < CDisplayDecimator::kSlots; ++i)
    {
      EXPECT_EQ(d->mAggregates[i], fresh.mAggregates[i]) << i;
      EXPECT_EQ(d->mResults[i], fresh.mResults[i]) << i;
    }
  }
  EXPECT_EQ(mPlug->mLevelDisplayResetFlag, 1);
  EXPECT_EQ(mPlug->mLoudnessDistResetFlag, 1);
}

TEST_F(DispatchTest, VEMOFixedGainReachesTheLevelMatch)
{
  // Both an editor change and a host change reach the level match's fixed gain.
  Change(kVEMOFixedGain_dB, 3.5, iplug::kUI);
  EXPECT_EQ(mPlug->mLevelMatch.mFixedGainDb, 3.5);
  Change(kVEMOFixedGain_dB, -2.0, iplug::kHost);
  EXPECT_EQ(mPlug->mLevelMatch.mFixedGainDb, -2.0);
}

TEST_F(DispatchTest, WholeSetRecallBringsEveryMirrorToItsParameter)
{
  // Values set behind the dispatch's back, as a state or preset reader does before its recall.
  for (int idx = 0; idx < kNumParams; ++idx)
  {
    IParam* p = mPlug->GetParam(idx);
    // 37 percent of each range, set without the dispatch so every mirror still holds its default
    // until the recall.
    p->Set(p->GetMin() + 0.37 * (p->GetMax() - p->GetMin()));
  }
  const double release = mPlug->GetParam(kRelease_ms)->Value();
  const double threshold = mPlug->GetParam(kThreshold_dBFS)->Value();
  mPlug->OnParamReset(iplug::kPresetRecall);
  for (int idx = 0; idx < kNumParams; ++idx)
  {
    const MirrorProbe m = Probe(*mPlug, idx);
    if (!m.i && !m.d)
      continue;
    const IParam* p = mPlug->GetParam(idx);
    ASSERT_NE(p, nullptr);
    const double v = p->Value();
    if (m.i)
      EXPECT_EQ(m.i->Get(), static_cast<int>(v)) << mPlug->GetParam(idx)->GetName();
    else
      EXPECT_EQ(m.d->Get(), v) << mPlug->GetParam(idx)->GetName();
  }
  // A recall neither swaps the A/B sets nor writes a tempo-synced release.
  EXPECT_EQ(mPlug->GetParam(kRelease_ms)->Value(), release);
  EXPECT_EQ(mPlug->GetParam(kThreshold_dBFS)->Value(), threshold);
}

TEST_F(LinkedReleaseTest, HostAutomationReachesTheDispatchFromTheProcessCall)
{
  using namespace Steinberg::Vst;
  // Values are normalized: 0.5 of XFER's five steps 0..4 gives 2, and 1.0 of OS mode gives its
  // last step 3.
  k3test::FakeParamChanges changes;
  // XFER Mode to "VARI" (2 of 0..4), OS mode (not automatable) to 8x, threshold in three points.
  changes.Add(kXFERMode, {{0, 0.5}});
  changes.Add(kOSMode, {{0, 1.0}});
  // Three points at sample offsets 0, 16 and 32; the last leaves the threshold at 0.5 normalized.
  changes.Add(kThreshold_dBFS, {{0, 0.0}, {16, 1.0}, {32, 0.5}});
  k3test::ProcessBlock block(64, 2, 0, 2);
  block.mData.inputParameterChanges = &changes;
  ClearRequests(*mPlug);
  const int updates = mPlug->mDispatchDSPUpdates;
  const int refreshes = mPlug->mDispatchEditorRefreshes;
  ASSERT_EQ(mPlug->process(block.mData), Steinberg::kResultOk);

  EXPECT_EQ(mPlug->mXFERMode.Get(), 2);
  EXPECT_TRUE(mPlug->mGUIRefreshRequest != 0) << "the editor follows at the next idle tick";
  EXPECT_EQ(mPlug->mDispatchEditorRefreshes, refreshes) << "never from the audio thread";
  EXPECT_EQ(mPlug->GetParam(kOSMode)->Value(), 3.0) << "the framework stores the value";
  EXPECT_EQ(mPlug->mOSMode.Get(), 0) << "but the dispatch ignores it";
  EXPECT_EQ(mPlug->mThreshold_dBFS.Get(), mPlug->GetParam(kThreshold_dBFS)->FromNormalized(0.5));
  // Each threshold point reaches the dispatch, so 1 + 3 = 4 updates; the ignored OS mode adds
  // none.
  EXPECT_EQ(mPlug->mDispatchDSPUpdates - updates, 4); // XFER mode and three threshold points
}

TEST_F(DispatchTest, LimiterLatencyReachesLogicAtOnceAndLiveLater)
{
  // Logic Pro is among the atOnce hosts of the latency test and Ableton Live is not.
  for (const char* host : {"Logic Pro", "Ableton Live"})
  {
    SCOPED_TRACE(host);
    SetUp();
    mPlug->SetHost(host, 0);
    const int before = mPlug->GetLatency();
    Change(kLimitMode, 1.0, iplug::kUI); // "Peak" adds the limiter's look-ahead
    ASSERT_GT(mPlug->mLatency, before);
    EXPECT_EQ(mPlug->mPDCLatency, mPlug->mLatency);
    // Logic reports the new latency at once, Live still reports the earlier one until the idle
    // work runs.
    EXPECT_EQ(mPlug->GetLatency(), std::string(host) == "Logic Pro" ? mPlug->mLatency.Get() : before);
    // The idle work hands it to every other identified host.
    mPlug->OnIdle();
    EXPECT_EQ(mPlug->GetLatency(), mPlug->mLatency);
  }
}
