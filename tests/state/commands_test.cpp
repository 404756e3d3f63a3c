// Editor commands, each with and without an open editor, and their arithmetic.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/iplug/IParam.h"
#include "state/EditorCommands.h"
#include "state/support/StateTestSupport.h"

using k3test::FakeEditor;
using k3test::PlugHolder;
using k3test::TempDataHome;

namespace
{

// Reads the parameter's current value, not its member mirror.
double P(Kelvane3& plug, int idx) { return plug.GetParam(idx)->Value(); }

// True when stat finds the path; used to tell whether a save command wrote its file.
bool Exists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Sends an editor command as the editor does: the command id through OnParamChange from the UI
// source with sample offset -1.
void Command(Kelvane3& plug, int id) { plug.OnParamChange(id, iplug::kUI, -1); }

// A mean square whose loudness is lufs.
double MeanSquareFor(double lufs) { return std::exp((lufs + 0.691) / 4.342944819); }

class Commands : public ::testing::Test
{
protected:
  TempDataHome mHome;
};

// One editor command: what the test sets up first (nullptr: nothing) and what it checks after;
// withEditor says whether an editor was open.
struct CommandCase
{
  int id;
  const char* what;
  void (*setup)(Kelvane3&, FakeEditor*, const std::string& dataFolder);
  void (*check)(Kelvane3&, bool withEditor, const std::string& dataFolder);
};

// Each case runs twice, once per editor state; commands that need the editor leave state at its
// start values without one (ratio 4.0, size 832×576, scale 1.0), while resets, scale commands,
// copy and the loudness ones act either way.
const CommandCase kCommandCases[] = {
  {kCmdShowAbout, "about", nullptr,
   [](Kelvane3& p, bool ed, const std::string&) { EXPECT_EQ(p.mAboutRequest, ed ? 1 : 0); }},
  {kCmdCheckForUpdate, "update check", nullptr,
   [](Kelvane3& p, bool ed, const std::string&) { EXPECT_EQ(p.mUpdateCheckRequest, ed ? 1 : 0); }},
  {kCmdResetLoudness, "reset loudness", nullptr,
   [](Kelvane3& p, bool, const std::string&) { EXPECT_EQ(p.mResetLoudnessRequest, 1); }},
  {kCmdResetMeters, "reset meters", nullptr,
   [](Kelvane3& p, bool, const std::string&) { EXPECT_EQ(p.mResetMetersRequest, 1); }},
  {kCmdLoadPreset, "load preset",
   [](Kelvane3& p, FakeEditor* e, const std::string& dataFolder) {
     // The file is written in both runs, but only the editor supplies its path, so without one the
     // ratio stays 4.0.
     k3test::WriteFile(dataFolder + "/l.qvx", k3test::PresetFileText("L", {{"Ratio", "7"}}));
     if (e)
       e->presetPath = dataFolder + "/l.qvx";
   },
   [](Kelvane3& p, bool ed, const std::string&) { EXPECT_EQ(P(p, kRatio), ed ? 7.0 : 4.0); }},
  {kCmdSavePreset, "save preset",
   [](Kelvane3&, FakeEditor* e, const std::string& dataFolder) {
     // Without an editor no path is set, so no s.qvx appears.
     if (e)
       e->presetPath = dataFolder + "/s.qvx";
   },
   [](Kelvane3&, bool ed, const std::string& dataFolder) { EXPECT_EQ(Exists(dataFolder + "/s.qvx"), ed); }},
  {kCmdSaveDefaultPreset, "save default", nullptr,
   [](Kelvane3&, bool ed, const std::string& dataFolder) { EXPECT_EQ(Exists(dataFolder + "/VST3/default.qvx"), ed); }},
  {kCmdRescanPresets, "rescan",
   [](Kelvane3&, FakeEditor*, const std::string& dataFolder) {
     // A user preset file is placed in the data folder; only the run with an editor finds exactly
     // one preset after the rescan.
     k3test::WriteFile(dataFolder + "/r.qvx", k3test::PresetFileText("R", {{"Mix", "1"}}));
   },
   [](Kelvane3& p, bool ed, const std::string&) { EXPECT_EQ(p.mPresetStore.mUserPresets.GetSize(), ed ? 1 : 0); }},
  {kCmdGUISizeFromEditor, "size from editor",
   [](Kelvane3&, FakeEditor* e, const std::string&) {
     if (e)
       e->Resize(1000, 700, 1.f);
   },
   [](Kelvane3& p, bool ed, const std::string&) {
     // The editor's 1000×700 goes into both the parameters and mGUIWidth, and the previous 832 is
     // kept as the restore width; without an editor the restore width stays -1.
     EXPECT_EQ(P(p, kGUIWidth), ed ? 1000.0 : 832.0);
     EXPECT_EQ(P(p, kGUIHeight), ed ? 700.0 : 576.0);
     EXPECT_EQ(p.mGUIWidth, ed ? 1000 : 832);
     EXPECT_EQ(p.mRestoreWidth, ed ? 832 : -1);
     EXPECT_EQ(p.mResizeRequest, ed ? 1 : 0);
   }},
  {kCmdGUISizeRestore, "size restore", nullptr,
   [](Kelvane3& p, bool ed, const std::string&) {
     // With no earlier drag, restore keeps 832 and records it as the restore size.
     EXPECT_EQ(P(p, kGUIWidth), 832.0);
     EXPECT_EQ(p.mRestoreWidth, ed ? 832 : -1);
     EXPECT_EQ(p.mResizeRequest, ed ? 1 : 0);
   }},
  {kCmdResetGUISize, "reset size",
   [](Kelvane3& p, FakeEditor*, const std::string&) {
     k3test::EditFromUI(p, kGUIWidth, 1200);
     k3test::EditFromUI(p, kGUIHeight, 800);
     p.mResizeRequest = 0;
   },
   [](Kelvane3& p, bool ed, const std::string&) {
     // The 1200×800 set in setup comes back to 832×576 only when an editor is open.
     EXPECT_EQ(P(p, kGUIWidth), ed ? 832.0 : 1200.0);
     EXPECT_EQ(P(p, kGUIHeight), ed ? 576.0 : 800.0);
     EXPECT_EQ(p.mGUIHeight, ed ? 576 : 800);
   }},
  {kCmdSetMinGUISize, "min size", nullptr,
   [](Kelvane3& p, bool ed, const std::string&) {
     // Minimum size lowers only the height, to 328, and only with an editor.
     EXPECT_EQ(P(p, kGUIWidth), 832.0);
     EXPECT_EQ(P(p, kGUIHeight), ed ? 328.0 : 576.0);
     EXPECT_EQ(p.mResizeRequest, ed ? 1 : 0);
   }},
  {kCmdGUIScaleFromEditor, "scale from editor",
   [](Kelvane3&, FakeEditor* e, const std::string&) {
     if (e)
       e->scale = 1.75f;
   },
   [](Kelvane3& p, bool ed, const std::string&) {
     // The editor's 1.75 reaches both the parameter and mGUIScale.
     EXPECT_EQ(P(p, kGUIScale), ed ? 1.75 : 1.0);
     EXPECT_EQ(p.mGUIScale, ed ? 1.75 : 1.0);
   }},
  {kCmdResetGUIScale, "reset scale", nullptr,
   [](Kelvane3& p, bool, const std::string&) {
     // ResetGUIScale maps exactly 1.0 to 1.5, so from the start scale 1.0 this reads 1.5 with or
     // without an editor.
     EXPECT_EQ(P(p, kGUIScale), 1.5);
     EXPECT_EQ(p.mResizeRequest, 1);
   }},
  {kCmdSetMinGUIScale, "min scale",
   [](Kelvane3& p, FakeEditor*, const std::string&) { k3test::EditFromUI(p, kGUIScale, 2.0); },
   [](Kelvane3& p, bool, const std::string&) {
     // From 2.0 the minimum brings the scale to 1.0, and a resize is requested in both runs.
     EXPECT_EQ(P(p, kGUIScale), 1.0);
     EXPECT_EQ(p.mResizeRequest, 1);
   }},
  {kCmdFixedGUIScale, "fixed scale",
   [](Kelvane3&, FakeEditor* e, const std::string&) {
     // Choice 3 is 1.0 + 3×0.25 = 1.75, matching FixedGUIScale's 0.25 steps checked further down.
     if (e)
       e->scaleChoice = 3;
   },
   [](Kelvane3& p, bool ed, const std::string&) { EXPECT_EQ(P(p, kGUIScale), ed ? 1.75 : 1.0); }},
  {kCmdGUILayout, "layout",
   [](Kelvane3&, FakeEditor* e, const std::string&) {
     if (e)
       e->layoutChoice = 3;
   },
   [](Kelvane3& p, bool ed, const std::string&) {
     // Layout choice 3 sets 1166×328 and turns the spectrum area mode to 1 in both the parameter
     // and the member.
     EXPECT_EQ(P(p, kGUIWidth), ed ? 1166.0 : 832.0);
     EXPECT_EQ(P(p, kGUIHeight), ed ? 328.0 : 576.0);
     EXPECT_EQ(P(p, kSpectrumAreaMode), ed ? 1.0 : 0.0);
     EXPECT_EQ(p.mSpectrumAreaMode, ed ? 1 : 0);
     EXPECT_EQ(p.mResizeRequest, ed ? 1 : 0);
   }},
  {kCmdABCopy, "A/B copy",
   [](Kelvane3& p, FakeEditor*, const std::string&) { k3test::EditFromUI(p, kThreshold_dBFS, -31.0); },
   [](Kelvane3& p, bool, const std::string&) {
     // After the copy every store row equals the live value of its parameter, including the -31
     // threshold just edited.
     for (int i = 0; i < p.ABStoreSize(); ++i)
       EXPECT_EQ(p.ABStoreValue(i), P(p, p.ABStoreIndex(i)));
   }},
  {kCmdLoudnessMatch, "loudness match",
   [](Kelvane3& p, FakeEditor*, const std::string&) { p.mOutputMeter.mMomentary.mMaxPower = MeanSquareFor(-20.04); },
   [](Kelvane3& p, bool, const std::string&) { EXPECT_NEAR(P(p, kLoudnessGain_LU), 6.0, 1e-9); }},
  {kCmdVEMOSet, "level-match gain",
   [](Kelvane3& p, FakeEditor*, const std::string&) {
     k3test::EditFromUI(p, kVEMOMode, 1);
     p.mLevelMatch.SetCurrentGainDb(3.456);
   },
   [](Kelvane3& p, bool, const std::string&) {
     // 3.456 dB reaches the parameter as 3.5 but stays whole in mFixedGainDb, and the mode goes
     // back to 0.
     EXPECT_NEAR(P(p, kVEMOFixedGain_dB), 3.5, 1e-9);
     EXPECT_EQ(p.mLevelMatch.mFixedGainDb, 3.456);
     EXPECT_EQ(P(p, kVEMOMode), 0.0);
   }},
};

// Test names and failure messages show the command by its name.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.what; }

// Each parameter pairs a case with whether to open an editor; ::testing::Combine below crosses
// every case with both.
class EveryCommand : public ::testing::TestWithParam<std::tuple<CommandCase, bool>>
{
protected:
  TempDataHome mHome;
};

// gtest names may hold only letters, digits and underscores, so "A/B copy" with an editor becomes
// "A_B_copy_WithEditor".
std::string CommandCaseName(const ::testing::TestParamInfo<std::tuple<CommandCase, bool>>& info)
{
  std::string name = std::get<0>(info.param).what;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)))
      ch = '_';
  return name + (std::get<1>(info.param) ? "_WithEditor" : "_WithoutEditor");
}
} // namespace

TEST_P(EveryCommand, RunsWithAndWithoutEditor)
{
  const CommandCase& c = std::get<0>(GetParam());
  const bool withEditor = std::get<1>(GetParam());
  const std::string dataFolder = mHome.DataFolder();
  // Created up front so the default-preset save has its VST3 folder in both runs.
  std::filesystem::create_directories(dataFolder + "/VST3");
  PlugHolder plug;
  FakeEditor* editor = withEditor ? k3test::OpenFakeEditor(*plug) : nullptr;
  if (withEditor)
  {
    ASSERT_NE(editor, nullptr);
  }
  // The flags are zeroed before setup so the checks' 0 or 1 expectations see only what this
  // command set.
  plug->mResizeRequest = 0;
  plug->mResetLoudnessRequest = 0;
  plug->mResetMetersRequest = 0;
  if (c.setup)
    c.setup(*plug, editor, dataFolder);
  Command(*plug, c.id);
  c.check(*plug, withEditor, dataFolder);
  // The editor is closed before the plug-in holder is destroyed at the end of scope.
  if (withEditor)
    plug->CloseWindow();
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand,
                         ::testing::Combine(::testing::ValuesIn(kCommandCases), ::testing::Bool()), CommandCaseName);

TEST_F(Commands, IdsWithoutACommandChangeNothing)
{
  PlugHolder plug;
  k3test::OpenFakeEditor(*plug);
  plug->mResizeRequest = 0;
  const auto before = k3test::ParamValues(*plug);
  const auto ab = k3test::ABValues(*plug);
  // 114 is the first index past the 114 parameters; each id reaches OnParamChange from the UI yet
  // must leave every value, the store and the request flags as they were.
  for (int id : {114, 117, 118, 137, 500})
    Command(*plug, id);
  EXPECT_EQ(k3test::ParamValues(*plug), before);
  EXPECT_EQ(k3test::ABValues(*plug), ab);
  EXPECT_EQ(plug->mResizeRequest, 0);
  EXPECT_EQ(plug->mAboutRequest, 0);
  plug->CloseWindow();
}

TEST_F(Commands, SizeRestoreTogglesBetweenTwoSizes)
{
  PlugHolder plug;
  FakeEditor* editor = k3test::OpenFakeEditor(*plug);
  // Before any drag the restore keeps the current size and stores it.
  Command(*plug, kCmdGUISizeRestore);
  EXPECT_EQ(plug->mRestoreWidth, 832);
  EXPECT_EQ(P(*plug, kGUIWidth), 832.0);

  // Clearing the restore size makes the next size-from-editor record the current 832×576 again.
  plug->mRestoreWidth = plug->mRestoreHeight = -1;
  editor->Resize(1920, 700, 1.f);
  Command(*plug, kCmdGUISizeFromEditor);
  EXPECT_EQ(plug->mRestoreWidth, 832);
  EXPECT_EQ(plug->mRestoreHeight, 576);
  // Restore swaps the current and stored sizes: 1920 becomes the stored width, and the next
  // restore brings back 1920×700.
  Command(*plug, kCmdGUISizeRestore);
  EXPECT_EQ(P(*plug, kGUIWidth), 832.0);
  EXPECT_EQ(P(*plug, kGUIHeight), 576.0);
  EXPECT_EQ(plug->mRestoreWidth, 1920);
  Command(*plug, kCmdGUISizeRestore);
  EXPECT_EQ(P(*plug, kGUIWidth), 1920.0);
  EXPECT_EQ(plug->mGUIWidth, 1920);
  EXPECT_EQ(P(*plug, kGUIHeight), 700.0);
  plug->CloseWindow();
}

TEST_F(Commands, ScaleCommands)
{
  struct ResetCase
  {
    double from, to;
  };
  // ResetGUIScale toggles: exactly 1.0 goes to 1.5, and anything else, even 1.01, goes to 1.0.
  for (const ResetCase c : {ResetCase{1.0, 1.5}, {1.01, 1.0}, {1.5, 1.0}, {2.0, 1.0}})
  {
    PlugHolder plug;
    k3test::EditFromUI(*plug, kGUIScale, c.from);
    Command(*plug, kCmdResetGUIScale);
    EXPECT_EQ(P(*plug, kGUIScale), c.to) << c.from;
  }
  EXPECT_EQ(k3cmd::ResetGUIScale(1.0), 1.5);
  EXPECT_EQ(k3cmd::ResetGUIScale(1.01), 1.0);

  // Choice i maps to 1.0 + 0.25·i; choice 9 would be 3.25, above the 3.0 maximum, and gives 1.0,
  // as -1 does.
  const double expected[] = {1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0, 1.0};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(k3cmd::FixedGUIScale(i, 1.0, 3.0, 1.0), expected[i]) << i;
  EXPECT_EQ(k3cmd::FixedGUIScale(-1, 1.0, 3.0, 1.0), 1.0);

  PlugHolder plug;
  FakeEditor* editor = k3test::OpenFakeEditor(*plug);
  editor->scaleChoice = 8;
  Command(*plug, kCmdFixedGUIScale);
  EXPECT_EQ(P(*plug, kGUIScale), 3.0);
  // With hasMenu false the command is ignored, so the scale keeps the 3.0 from choice 8.
  editor->hasMenu = false;
  editor->scaleChoice = 0;
  Command(*plug, kCmdFixedGUIScale);
  EXPECT_EQ(P(*plug, kGUIScale), 3.0); // no plug-in menu: nothing
  editor->hasMenu = true;
  editor->layoutChoice = 7; // not a layout: only the refresh and the resize
  // Cleared so the expected 1 below shows the command raised it even for an unknown layout.
  plug->mResizeRequest = 0;
  Command(*plug, kCmdGUILayout);
  EXPECT_EQ(P(*plug, kGUIWidth), 832.0);
  EXPECT_EQ(plug->mResizeRequest, 1);
  plug->CloseWindow();
}

TEST_F(Commands, LoudnessMatchArithmeticAndLimits)
{
  struct Case
  {
    const char* what;
    int mode;
    std::function<void(k3cmd::LoudnessReadings&)> readings;
    double target, current;
    bool applies;
    double gain; // the parameter's value after the command
  };
  // Mean squares come from MeanSquareFor, the inverse of -0.691 + 10·log10(ms), where 4.342944819
  // is 10/ln 10. The gain is current + (target − measured) rounded to 0.1: -14 − (-20.04) = 6.04
  // gives 6.0, and a current 2 makes it 8.0. Nothing measured or below -100 is refused, +24
  // against the 24 limit is refused, and -30 is held at -24.
  const std::vector<Case> cases = {
    {"ML Max -20.04", 0, [](auto& r) { r.maxMomentaryMeanSquare = MeanSquareFor(-20.04); }, -14, 0, true, 6.0},
    {"ML Max with a gain already set", 0, [](auto& r) { r.maxMomentaryMeanSquare = MeanSquareFor(-20.04); }, -14, 2,
     true, 8.0},
    {"nothing measured", 0, [](auto&) {}, -14, 0, false, 0.0},
    {"below -100", 1, [](auto& r) { r.maxShortTermMeanSquare = MeanSquareFor(-100.3); }, -14, 0, false, 0.0},
    {"SL Max", 1, [](auto& r) { r.maxShortTermMeanSquare = MeanSquareFor(-23.0); }, -14, 0, true, 9.0},
    {"IL", 2, [](auto& r) { r.integratedLufs = -17.26; }, -14, 0, true, 3.3},
    {"needs +24", 2, [](auto& r) { r.integratedLufs = -38.0; }, -14, 0, false, 0.0},
    {"needs -30", 2, [](auto& r) { r.integratedLufs = 0.0; }, -30, 0, true, -24.0},
    {"Peak 0.5", 3, [](auto& r) { r.peakMax[4] = 0.5; }, -1, 0, true, 5.0},
    {"Peak silent", 3, [](auto&) {}, -1, 0, false, 0.0},
    {"unknown mode reads ML Max", 9, [](auto& r) { r.maxMomentaryMeanSquare = MeanSquareFor(-20.0); }, -14, 0, true,
     6.0},
  };
  for (const Case& c : cases)
  {
    k3cmd::LoudnessReadings r;
    c.readings(r);
    double gain = 0.0;
    EXPECT_EQ(k3cmd::LoudnessMatchGain(c.mode, r, c.target, c.current, 24.0, gain), c.applies) << c.what;

    // The same readings go into a fresh plug-in's meters and loudness members, so the command must
    // agree with the function; when refused, the gain parameter keeps current.
    PlugHolder plug;
    plug->mLoudnessMode = c.mode;
    plug->GetParam(kLoudnessTarget_LUFS)->Set(c.target);
    plug->mLoudnessTarget_LUFS = c.target;
    plug->GetParam(kLoudnessGain_LU)->Set(c.current);
    plug->mLoudnessGain_LU = c.current;
    plug->mOutputMeter.mMomentary.mMaxPower = r.maxMomentaryMeanSquare;
    plug->mOutputMeter.mShortTerm.mMaxPower = r.maxShortTermMeanSquare;
    plug->mOutputMeter.mIntegrated = r.integratedLufs;
    // All six peak channels are copied; the peak cases set only channel 4, whose 0.5 reads about
    // -6.02 dBFS and gives 5.0 against -1.
    for (int i = 0; i < 6; ++i)
      plug->mOutputMeter.mPeakMax[i] = r.peakMax[i];
    Command(*plug, kCmdLoudnessMatch);
    EXPECT_NEAR(P(*plug, kLoudnessGain_LU), c.applies ? c.gain : c.current, 1e-9) << c.what;
  }
  double measured = 0.0;
  k3cmd::LoudnessReadings r;
  r.peakMax[0] = 0.5;
  // With only channel 0 at 0.5, peak mode measures 20·log10(0.5) ≈ -6.0206 with no rounding.
  ASSERT_TRUE(k3cmd::MeasuredLoudness(3, r, measured));
  EXPECT_NEAR(measured, -6.0206, 1e-4); // not rounded
  // A zero mean square has no logarithm, so the conversion yields the -144 floor.
  EXPECT_EQ(k3cmd::MeanSquareToLufs(0.0), -144.0);
}
