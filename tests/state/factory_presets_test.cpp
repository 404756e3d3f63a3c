// Factory presets and the preset store: order, categories, the given values, the rules every
// preset obeys, and recalls through the framework's preset slot.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "platform/iplug/IParam.h"
#include "state/PresetXMLTree.h"
#include "state/StateChunk.h"
#include "state/support/StateTestSupport.h"

using k3test::PlugHolder;
using k3test::TempDataHome;
using namespace k3state;

namespace
{

// 129 names in list order; some names repeat across categories ("Smooth", "Parallel", "EDM",
// "Punchy") and the last keeps its trailing space, so the tests address presets by position.
const char* const kExpectedNames[] = {
  "Init",
  // Bass
  "Amp tone", "Funk", "Smooth", "Electric Punchy", "Upright Gentle", "Electric Clean", "Electric Driven", "Parallel",
  "Ravel", "EDM", "Synth Deep",
  // Drums
  "Bus Parellel", "Bus Room Parallel", "Bus Big", "Bus Control", "Bus Glue", "Bus Squash", "Kick Jazz", "Kick Rock",
  "Mix Punchy", "Mix Thick", "Overheads Hard Hit", "Overheads Splash Subtle", "Room Mid Punch", "Room Subtle",
  "Snare Natural Sustain", "Snare Punch", "Snare Solid", "Toms Floor Low Sustain", "Toms Floor Mid Sustain",
  "Toms High Sustain", "Toms Mid Sustain", "Mix Smack", "Kick 808", "Kick Soft", "Mix Dense", "Mix Modern Rock Kit",
  "Mix Overheads Clean", "Mix Room", "Snare 808", "Snare Presence", "Snare Sustain", "Toms Clear", "Bus Lumen",
  "Mix Hard",
  // Guitar
  "Transients", "Hard Sustain", "Picking Thick", "Rhythm Strong", "Solo Presence", "Acoustic", "Funky",
  "Wall of Sound", "Blues",
  // Keys
  "Synth Wide", "Pop Piano", "Rock Organ", "E-Piano", "Synth Bass", "Synth Lead", "Synth Enhancer",
  // Vocals
  "Lead Hard", "Control", "Front", "Punchy", "Strong", "Lead Front", "Lead Light", "Lead Presence", "Smooth", "Corvin",
  "Parallel Compression", "Smooth", "Warm",
  // Mixbus
  "Afterburner", "Gentle Volume Control", "Limit Slam", "Parallel FET", "Parallel TUBE", "Transient Killer",
  "Background Transparent", "Lead Peak Clip", "Lead Slammed", "Lead Transparent", "Strings Smooth",
  "Slight Transient Touch", "Light", "Punchy", "Vintage", "Glue", "Parallel", "Smack", "Solid", "Drums Solid", "EDM",
  "Instruments", "Rock",
  // Mastering
  "Add Sustain", "Catch Peaks", "Glue Light", "Glue Smooth", "Loud", "Presence", "Radio", "Remove peaks",
  "Transparent", "Bass control", "EDM Mid Control", "EDM Slam", "Fuzzy", "Gentle Levelling", "Gentle Wide",
  "Hard Limit", "Lower Control", "M-S Glue", "Precious Transparent", "Soft Layer", "Squash Soft", "Vital Thickness",
  "Clean", "Gentle", "Vintage Limit", "Glue", "Metal", "Wide",
  // Loudness
  "Master -1 dBFS", "Master -2 dBFS", "Master Max ML -23 LUFS "};

// The fully given presets: the 50 values that differ between presets, in this parameter order.
const EParams kGivenParams[50] = {
  kInput_dB, kCompression_dB, kThreshold_dBFS, kRatio, kAttack_ms, kHold_ms, kRelease_ms, kAutoRelease, kWetGain_dB,
  kDryGain_dB, kDryMSPanGain_pct, kMix_pct, kXFERMode, kXFERTensionKnee, kXFERTensionHigh, kKnee_dB, kMaxGr_dB,
  kOSMode, kLookAheadBudget, kLookAheadTime10_ms, kLookAheadTime100_ms, kLookAheadTime1000_ms, kDetectorMeterMode,
  kDetectorMeterRMSTime_ms, kDetectorLink_pct, kDetectorEQ1Mode, kDetectorEQ1Type, kDetectorEQ1Freq_hz,
  kDetectorEQ2Mode, kDetectorEQ2Type, kDetectorEQ2Freq_hz, kDetectorEQ2Q, kDetectorEQ2Gain_dB, kDetectorEQ3Mode,
  kDetectorEQ3Type, kDetectorEQ3Freq_hz, kDetectorEQ3Q, kDetectorEQ3Gain_dB, kDetectorEQ4Mode, kDetectorEQ4Type,
  kDetectorEQ4Freq_hz, kLoudnessTarget_LUFS, kLimitMode, kLimitCeiling_dBFS, kClipMode, kClipCeiling_dBFS, kSatmode,
  kSatstages, kSatdriveeven, kSatdriveodd};

// One preset spelled out in full: its list position, its name and its 50 values in kGivenParams
// order.
struct Given
{
  int position;
  const char* name;
  double values[50];
};

// Positions 12, 46, 55, 62, 75, 98 and 126 each open a category, per the running sums of the
// counts in the order test.
const Given kGiven[] = {
  {1, "Amp tone", {0, 21, -24.6, 100, 0.1, 0, 10, 0, 4.3, -144, 0, 100, 0, 20.1, 10, 4.8, -96, 0, 0, 0, 0, 0, 0, 1.2, 100,
                   0, 1, 100, 0, 4, 1000, 0.7, 0, 0, 4, 5000, 0.7, 0, 0, 7, 10000, -14, 0, -1, 0, -1, 0, 1, 0, 0}},
  {12, "Bus Parellel", {0, 26.6, -8, 2, 0.6, 0, 35.3, 0, 12, -144, 0, 50, 2, 0, 10, 0, -96, 0, 0, 0, 0, 0, 0, 600, 100,
                        0, 1, 100, 0, 4, 1000, 0.7, 0, 0, 4, 5000, 0.7, 0, 0, 7, 10000, -14, 0, -1, 0, -1, 0, 1, 0, 0}},
  {16, "Bus Glue", {0, 22.6, -12, 1.4, 2.8, 0, 170.7, 0, 3, -144, 0, 100, 0, 0, 0, 36, -96, 2, 0, 2, 0, 0, 0, 1, 100,
                    1, 2, 67.6, 1, 11, 592.1, 1.1, 3.1, 1, 6, 2110.8, 0.7, 0, 0, 7, 10000, -14, 0, -1, 0, -1, 0, 1, 0, 0}},
  {46, "Transients", {0, 18.1, -37.1, 3, 3.6, 0, 44.2, 0, 10.3, -144, 0, 100, 3, 25, 10, 0, -96, 0, 0, 0, 0, 0, 1, 10,
                      100, 0, 2, 100.4, 0, 4, 1000, 0.7, 0, 0, 4, 5000, 0.7, 0, 0, 7, 10000, -14, 0, -1, 0, -1, 0, 1,
                      0, 0}},
  {55, "Synth Wide", {0, 21, -29.4, 3.9, 4.9, 0, 200, 1, 10.7, -144, 0, 100, 0, 20.1, 10, 4.8, -96, 0, 0, 0, 0, 0, 1, 1.2,
                      100, 0, 1, 100, 0, 4, 1000, 0.7, 0, 0, 4, 5000, 0.7, 0, 0, 7, 10000, -14, 0, -1, 0, -1, 0, 1, 0,
                      0}},
  {62, "Lead Hard", {0, 18, -16, 8, 0.6, 0, 392, 0, 4, -144, 0, 100, 0, 5, -41.8, 3, -96, 0, 0, 0, 0, 0, 0, 600, 100, 0,
                     1, 100, 0, 4, 1000, 0.7, 0, 0, 4, 5000, 0.7, 0, 0, 7, 10000, -14, 0, -1, 0, -1, 0, 1, 0, 0}},
  {75, "Afterburner", {0, 18.1, -6.4, 12, 1.3, 0, 167.4, 0, 0, -144, 0, 100, 3, 25, 10, 0, -96, 0, 0, 0, 0, 0, 0, 10,
                       100, 0, 2, 100.4, 0, 4, 1000, 0.7, 0, 0, 4, 5000, 0.7, 0, 0, 7, 10000, -14, 0, -1, 0, -1, 0, 1,
                       0, 0}},
  {89, "Vintage", {0, 11, -18, 6.1, 2, 0, 159.2, 0, 2, -144, 0, 100, 2, 100, 0, 0, -96, 1, 0, 0, 0, 0, 1, 1, 100, 0, 1,
                   100, 0, 4, 1000, 0.7, 0, 0, 4, 5000, 0.7, 0, 0, 7, 10000, -14, 0, -1, 0, -1, 2, 2, 60, 30}},
  {98, "Add Sustain", {0, 18, -6, 1.4, 3.7, 0, 78.1, 0, 0, -144, 0, 50, 2, 0, 10, 0, -6, 0, 0, 0, 0, 0, 0, 600, 100, 0,
                       1, 100, 0, 4, 1000, 0.7, 0, 0, 4, 5000, 0.7, 0, 0, 7, 10000, -14, 0, -1, 0, -1, 0, 1, 0, 0}},
  {126, "Master -1 dBFS", {0, 12, -18, 1, 10, 20, 50, 0, 15, -144, 0, 100, 0, 25, 10, 18, -96, 0, 0, 5, 0, 0, 0, 600,
                           50, 0, 1, 100, 0, 4, 1000, 0.7, 0, 0, 4, 5000, 0.7, 0, 0, 7, 10000, -14, 2, 0, 4, -1, 0, 1, 0,
                           0}},
  {128, "Master Max ML -23 LUFS ", {6, 23, -18, 100, 0, 0, 10, 0, 0, -144, 0, 100, 2, 25, 10, 18, -96, 0, 6, 0, 0, 200,
                                    2, 600, 100, 0, 1, 100, 0, 4, 1000, 0.7, 0, 0, 4, 5000, 0.7, 0, 0, 7, 10000, -23, 0,
                                    -1, 0, -1, 0, 1, 0, 0}},
};

// The 29 values every factory preset shares.
const std::pair<EParams, double> kCommon[] = {
  {kMainProcessingMode, 0}, {kInputLRPan_pct, 0}, {kOutput_dB, 0}, {kOutputLRPan_pct, 0}, {kAutoWetGain, 0},
  {kWetMSPanGain_pct, 0}, {kACustomShapeMode, 0}, {kAttackShape, 0}, {kReleaseShape, 0}, {kXFERTensionLow, 0},
  {kSTsourcemin_dBFS, -18}, {kSTsourcemax_dBFS, 0}, {kSTtargetmin_dBFS, -18}, {kSTtargetmax_dBFS, -13.5},
  {kLookAheadTime5000_ms, 0}, {kLookAheadReleaseTime, 0}, {kDetectorMode, 0}, {kDetectorLevel_dB, 0},
  {kDetectorProcessingMode, 0}, {kDetectorEQ1Q, 0.7}, {kDetectorEQ1Gain_dB, 0}, {kDetectorEQ4Q, 0.7},
  {kDetectorEQ4Gain_dB, 0}, {kDAWSync, 1}, {kLoudnessMode, 0}, {kLoudnessGain_LU, 0}, {kVEMOMode, 0},
  {kVEMOFixedGain_dB, 0}, {kEnableCLRouting, 0}};

// Every value of a record, by parameter index (read from its chunk).
std::vector<double> RecordValues(Kelvane3& plug, const iplug::IPreset& record, std::string* presetName = nullptr)
{
  // The chunk must be valid and carry no QVEA section; only its qvcs text is parsed.
  StateChunkLayout layout;
  EXPECT_EQ(CheckStateChunk(record.mChunk, 0, layout), EChunkCheck::kValid) << record.mName;
  EXPECT_FALSE(layout.hasQVEA) << record.mName;
  std::string text;
  int64_t end = 0;
  EXPECT_TRUE(GetChunkText(record.mChunk, layout.qvcsText, layout.qvcsEnd, text, end));
  PresetXMLDoc doc;
  // Parsed with the same two names the tests pass to PrintPresetXML.
  EXPECT_TRUE(ParsePresetXML(text.data(), text.size(), "Zentara", "Kelvane3", doc)) << record.mName;
  EXPECT_EQ(doc.params.size(), 114u) << record.mName;
  // Slots start as NaN, which is unequal to everything, so a value the text lacks fails every
  // later comparison instead of passing as 0.
  std::vector<double> values(114, std::nan(""));
  for (size_t i = 0; i < doc.params.size() && i < 114; ++i)
  {
    // The text lists the parameters in index order, each name matching GetName.
    EXPECT_EQ(doc.params[i].name, plug.GetParam(static_cast<int>(i))->GetName());
    values[i] = doc.params[i].value;
  }
  if (presetName)
    *presetName = doc.presetName;
  return values;
}

// Linear scan of kPresetParams up to its -1 sentinel.
bool InPresetTable(int idx)
{
  for (const IPresetParamEntry* r = kPresetParams; r->mIdx != -1; ++r)
    if (r->mIdx == idx)
      return true;
  return false;
}

class FactoryPresets : public ::testing::Test
{
protected:
  TempDataHome mHome;
  // Declared after mHome, and members are initialised in declaration order, so the plug-in is
  // built inside the temporary data home.
  PlugHolder mPlug;
  // A reference into the store's own list, valid while mPlug lives.
  WDL_PtrList<iplug::IPreset>& List() { return mPlug->mPresetStore.mFactoryPresets; }
};

} // namespace

TEST_F(FactoryPresets, OrderNamesAndCategories)
{
  // 1+11+34+9+7+13+23+28+3 = 129; pos runs on across categories, so drums start at 12 and Loudness
  // at 126.
  ASSERT_EQ(List().GetSize(), 129);
  const int counts[9] = {1, 11, 34, 9, 7, 13, 23, 28, 3};
  int pos = 0;
  for (int cat = 0; cat < 9; ++cat)
    for (int i = 0; i < counts[cat]; ++i, ++pos)
    {
      const iplug::IPreset* p = List().Get(pos);
      EXPECT_EQ(p->mGroup, cat) << pos;
      EXPECT_STREQ(p->mName, kExpectedNames[pos]) << pos;
      EXPECT_TRUE(p->mInitialized);
    }
  // mGroup indexes kPresetCategoryNames: 0 is Top and 8 is Loudness.
  EXPECT_STREQ(kPresetCategoryNames[0], "Top");
  EXPECT_STREQ(kPresetCategoryNames[8], "Loudness");
}

TEST_F(FactoryPresets, GivenPresetsMatchExactly)
{
  for (const Given& g : kGiven)
  {
    const iplug::IPreset* record = List().Get(g.position);
    ASSERT_STREQ(record->mName, g.name);
    std::string name;
    const std::vector<double> v = RecordValues(*mPlug, *record, &name);
    EXPECT_EQ(name, g.name);
    // The 5e-7 tolerance covers values that pass through decimal text.
    for (int i = 0; i < 50; ++i)
      EXPECT_NEAR(v[kGivenParams[i]], g.values[i], 5e-7) << g.name << " " << mPlug->GetParam(kGivenParams[i])->GetName();
    for (const auto& c : kCommon)
      EXPECT_EQ(v[c.first], c.second) << g.name;
  }
}

TEST_F(FactoryPresets, EveryPresetObeysTheRules)
{
  const std::set<std::string> budget10 = {"Bus Big", "Bus Control", "Front", "Slight Transient Touch",
                                          "EDM Mid Control", "Lower Control"};
  std::set<int> listed;
  for (const auto& c : kCommon)
    listed.insert(c.first);
  for (EParams p : kGivenParams)
    listed.insert(p);
  // 29 + 50 = 79, so no parameter is both common and given.
  ASSERT_EQ(listed.size(), 79u);

  int budgetOff = 0;
  // Starts at 1 because Init, at 0, carries the defaults, and its kLookAheadReleaseTime of 1.0
  // differs from the common 0.
  for (int pos = 1; pos < List().GetSize(); ++pos)
  {
    const iplug::IPreset* record = List().Get(pos);
    const std::string name = record->mName;
    const std::vector<double> v = RecordValues(*mPlug, *record);
    for (int i = 0; i < 114; ++i)
    {
      const iplug::IParam* p = mPlug->GetParam(i);
      EXPECT_GE(v[i], p->GetMin()) << name << " " << p->GetName();
      EXPECT_LE(v[i], p->GetMax()) << name << " " << p->GetName();
      // Non-double parameters must hold whole numbers.
      if (p->Type() != iplug::IParam::kParamTypeDouble)
      {
        EXPECT_EQ(v[i], std::round(v[i])) << name << " " << p->GetName();
      }
      // A parameter in neither list must equal its default in every preset.
      if (!listed.count(i))
      {
        EXPECT_EQ(v[i], p->GetDefault()) << name << " " << p->GetName();
      }
      // Every listed parameter must also be in the preset table, so a recall can reach it.
      if (listed.count(i))
      {
        EXPECT_TRUE(InPresetTable(i)) << p->GetName();
      }
    }
    for (const auto& c : kCommon)
      EXPECT_EQ(v[c.first], c.second) << name << " " << mPlug->GetParam(c.first)->GetName();

    // Budget code by name: six presets use 4 with a positive 10 ms time, EDM Slam uses 5, Master
    // Max uses 6 with 200 at 1000 ms, and the rest use 0.
    const int budget = static_cast<int>(v[kLookAheadBudget]);
    if (budget10.count(name))
    {
      EXPECT_EQ(budget, 4) << name;
      EXPECT_GT(v[kLookAheadTime10_ms], 0.0) << name;
    }
    else if (name == "EDM Slam")
    {
      EXPECT_EQ(budget, 5);
      EXPECT_GT(v[kLookAheadTime100_ms], 0.0);
    }
    else if (name == "Master Max ML -23 LUFS ")
    {
      EXPECT_EQ(budget, 6);
      EXPECT_EQ(v[kLookAheadTime1000_ms], 200.0);
    }
    else
    {
      EXPECT_EQ(budget, 0) << name;
      ++budgetOff;
    }
    // Presets leave the dynamic EQ, the tempo-synced release and the attack delay at their defaults.
    EXPECT_EQ(v[kDEQ_active], 0.0);
    EXPECT_EQ(v[kTSReleaseEnable], 0.0);
    EXPECT_EQ(v[kAttackDelay_ms], 0.0);
  }
  // 128 presets after Init, minus 6 + 1 + 1, leaves 120 with no budget.
  EXPECT_EQ(budgetOff, 120);

  // The two "Smooth" of the vocals and the bass one are distinct presets.
  EXPECT_NE(RecordValues(*mPlug, *List().Get(3)), RecordValues(*mPlug, *List().Get(70)));
  EXPECT_NE(RecordValues(*mPlug, *List().Get(70)), RecordValues(*mPlug, *List().Get(73)));
}

TEST_F(FactoryPresets, InitRecordsAndSlot)
{
  // The init record sits outside the list with group -1, and its values equal every parameter's
  // default, as list entry 0's do.
  const iplug::IPreset& init = mPlug->mPresetStore.mInitPreset;
  EXPECT_TRUE(init.mInitialized);
  EXPECT_STREQ(init.mName, "Init");
  EXPECT_EQ(init.mGroup, -1);
  std::vector<double> defaults;
  for (int i = 0; i < 114; ++i)
    defaults.push_back(mPlug->GetParam(i)->GetDefault());
  EXPECT_EQ(RecordValues(*mPlug, init), defaults);
  EXPECT_EQ(RecordValues(*mPlug, *List().Get(0)), defaults);
  EXPECT_EQ(RecordValues(*mPlug, init)[kLookAheadReleaseTime], 1.0);

  // Preset slot 0 starts out as a copy of the init record, equal chunk included.
  const iplug::IPreset* slot = mPlug->GetPreset(0);
  EXPECT_STREQ(slot->mName, "Init");
  EXPECT_EQ(slot->mGroup, -1);
  EXPECT_TRUE(slot->mInitialized);
  EXPECT_TRUE(slot->mChunk.IsEqual(init.mChunk));
}

TEST_F(FactoryPresets, RecallAppliesPresetParametersOnly)
{
  Kelvane3& plug = *mPlug;
  // Non-preset and preset parameters are set away from their defaults, then the store is filled
  // and snapshot, so any write by the recall to the store would show.
  plug.GetParam(kGUIScale)->Set(2.0);
  plug.GetParam(kColorTheme)->Set(5);
  plug.GetParam(kBypass)->Set(1);
  plug.GetParam(kMonitorMode)->Set(2);
  plug.GetParam(kDEQ_active)->Set(1);
  plug.GetParam(kAttackDelay_ms)->Set(30);
  plug.OnParamReset(iplug::kReset);
  plug.CopyToABStore();
  const auto ab = k3test::ABValues(plug);

  // Recall "Vintage" as the preset bar does.
  plug.mPresetParamsOnly = true;
  // With mPresetParamsOnly true the restore applies only preset-table parameters; the flag is
  // cleared right after so later restores apply everything.
  plug.CopyPresetToSlot(List().Get(89), 0);
  EXPECT_TRUE(plug.RestorePreset(0));
  plug.mPresetParamsOnly = false;
  // Ratio 6.1 and even drive 60 are Vintage's given values, and the member mirror follows as well.
  EXPECT_EQ(plug.GetParam(kRatio)->Value(), 6.1);
  EXPECT_EQ(plug.GetParam(kSatdriveeven)->Value(), 60.0);
  EXPECT_EQ(plug.mSatdriveeven, 60.0); // through the whole-set recall
  EXPECT_EQ(plug.GetParam(kGUIScale)->Value(), 2.0);
  EXPECT_EQ(plug.GetParam(kColorTheme)->Value(), 5.0);
  EXPECT_EQ(plug.GetParam(kBypass)->Value(), 1.0);
  EXPECT_EQ(plug.GetParam(kMonitorMode)->Value(), 2.0);
  // DEQ active and attack delay are preset parameters kept at default by every preset, so the
  // recall brings back 0 over the 1 and 30 set above.
  EXPECT_EQ(plug.GetParam(kDEQ_active)->Value(), 0.0);
  EXPECT_EQ(plug.GetParam(kAttackDelay_ms)->Value(), 0.0);
  // The recall leaves the A/B store as it was.
  EXPECT_EQ(k3test::ABValues(plug), ab);
  EXPECT_STREQ(plug.GetPreset(0)->mName, "Vintage");

  // "Reset to default" applies every parameter.
  plug.CopyPresetToSlot(&plug.mPresetStore.mInitPreset, 0);
  // With mPresetParamsOnly false, the init record sets all 114 parameters, GUI, theme and bypass
  // included, back to their defaults.
  EXPECT_TRUE(plug.RestorePreset(0));
  for (int i = 0; i < 114; ++i)
    EXPECT_EQ(plug.GetParam(i)->Value(), plug.GetParam(i)->GetDefault()) << plug.GetParam(i)->GetName();
  EXPECT_EQ(k3test::ABValues(plug), ab);
}

TEST_F(FactoryPresets, StoreOperations)
{
  Kelvane3& plug = *mPlug;
  // A 255-character name arrives whole; the 256th character of the slot is left alone.
  iplug::IPreset src;
  // The 255 characters fill the name; the test expects them to arrive intact.
  const std::string longName(255, 'n');
  SetPresetName(src, longName.c_str());
  src.mGroup = 4;
  src.mChunk.PutBytes("abc", 3);
  plug.CopyPresetToSlot(&src, 0);
  EXPECT_EQ(std::string(plug.GetPreset(0)->mName), longName);
  EXPECT_TRUE(plug.GetPreset(0)->mInitialized); // also from an uninitialised source
  EXPECT_EQ(plug.GetPreset(0)->mGroup, 4);
  EXPECT_EQ(plug.GetPreset(0)->mChunk.Size(), 3);
  // The three bytes "abc" are copied into the slot but are not a chunk the reader accepts, so the
  // restore reports false.
  EXPECT_FALSE(plug.RestorePreset(0)); // a chunk the reader does not accept

  // The reorder groups by category, -1 last, keeping the order within a category.
  WDL_PtrList<iplug::IPreset> list;
  // The sort is stable by group: group 0 holds 2 and 5, group 1 holds 4, group 2 holds 0 and 3,
  // and -1 comes last with 1 and 6, giving "2540316".
  const int groups[] = {2, -1, 0, 2, 1, 0, -1};
  for (int i = 0; i < 7; ++i)
  {
    auto* p = list.Add(new iplug::IPreset());
    p->mGroup = groups[i];
    SetPresetName(*p, std::to_string(i).c_str());
  }
  plug.SortPresetsByGroup(list, 9);
  std::string order;
  for (int i = 0; i < list.GetSize(); ++i)
  {
    order += list.Get(i)->mName;
    EXPECT_TRUE(list.Get(i)->mInitialized);
  }
  EXPECT_EQ(order, "2540316");
  // A second sort leaves the order unchanged.
  plug.SortPresetsByGroup(list, 9);
  std::string again;
  for (int i = 0; i < list.GetSize(); ++i)
    again += list.Get(i)->mName;
  EXPECT_EQ(again, order);
  // Yields the first preset whose mInitialized is false, or nullptr when every one is set; the
  // bare IPreset added next lands at index 7.
  EXPECT_EQ(plug.FindUninitializedPreset(list), nullptr);
  list.Add(new iplug::IPreset());
  EXPECT_EQ(plug.FindUninitializedPreset(list), list.Get(7));
  // Empty(true) deletes the presets, each of which was made with new.
  list.Empty(true);

  // A pair holding the unset marker gives the default.
  iplug::IPreset marked;
  // 9.999e-08 is the unset marker; ratio appears twice, and sat stages is given as 2.0.
  const FactoryParamPair pairs[] = {{kThreshold_dBFS, 9.999e-08}, {kRatio, 2.0}, {kRatio, 3.0}, {kSatstages, 2.0}};
  plug.MakePreset(marked, "Marked", 4, pairs);
  const std::vector<double> v = RecordValues(plug, marked);
  // The marked threshold falls back to its default of -18.
  EXPECT_EQ(v[kThreshold_dBFS], -18.0);
  EXPECT_EQ(v[kRatio], 3.0); // a later pair replaces an earlier one
  EXPECT_EQ(v[kSatstages], 2.0);
}
