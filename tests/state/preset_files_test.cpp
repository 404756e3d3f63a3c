// Preset files: save, rescan, load, the default preset, names from paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "common/FifoWatchdog.h"
#include "platform/iplug/IParam.h"
#include "state/PresetXMLTree.h"
#include "state/StateChunk.h"
#include "state/support/StateTestSupport.h"

using k3test::PlugHolder;
using k3test::TempDataHome;

namespace
{

std::string Name(const char* path)
{
  WDL_String n;
  k3state::PresetNameFromPath(path, n);
  return n.Get();
}

class PresetFiles : public ::testing::Test
{
protected:
  void Command(int id) { mPlug->OnParamChange(id, iplug::kUI, -1); }
  std::string UserNames()
  {
    std::string names;
    for (int i = 0; i < mPlug->mPresetStore.mUserPresets.GetSize(); ++i)
      names += std::string(mPlug->mPresetStore.mUserPresets.Get(i)->mName) + "|";
    return names;
  }

  TempDataHome mHome;
  PlugHolder mPlug;
};

} // namespace

TEST(PresetFileNames, NameFromSavePath)
{
  EXPECT_EQ(Name("/x/Bass Boost.qvx"), "Bass Boost");
  EXPECT_EQ(Name("/x/Mix.final.qvx"), "Mix.final");
  EXPECT_EQ(Name("/x/NoDot"), "NoDot");
  EXPECT_EQ(Name("/a.b/file"), "file");
  EXPECT_EQ(Name("plain.qvx"), "plain");
  EXPECT_EQ(Name(("/x/" + std::string(2000, 'n') + ".qvx").c_str()).size(), 1023u);
}

// A long path in a message keeps its start and its file name; nothing is cut inside a character.
TEST(PresetFileNames, LongPathsInMessagesAreShortenedInTheMiddle)
{
  std::string folders;
  for (int i = 0; i < 40; ++i)
    folders += "/folder" + std::to_string(100 + i) + std::string(40, 'x');
  std::string wide;
  for (int i = 0; i < 60; ++i)
    wide += "\xC3\xA9"; // two bytes a character
  const std::string longName(300, 'n');
  struct Case
  {
    std::string path, shown;
  };
  const Case cases[] = {
    {"/home/u/presets/Bass Boost.qvx", "/home/u/presets/Bass Boost.qvx"},
    {"", ""},
    {folders + "/Bass Boost.qvx", folders.substr(0, 40) + ".../Bass Boost.qvx"},
    {"/" + wide + "/" + wide + "/x.qvx", "/" + wide.substr(0, 78) + ".../x.qvx"},
    {"/tmp/" + std::string(251, 'n') + ".qvx", "/tmp/" + std::string(251, 'n') + ".qvx"}, // a whole file name
    {"/tmp/" + longName + ".qvx", "/tmp/" + std::string(126, 'n') + "..." + std::string(122, 'n') + ".qvx"},
    {"/" + std::string(200, 'd') + "/fi\xFF\xFE" "fo.qvx", "/" + std::string(39, 'd') + ".../fi\xFF\xFE" "fo.qvx"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(k3state::PathForMessage(c.path.c_str()), c.shown) << c.path;
}

TEST_F(PresetFiles, SaveThenLoadThroughTheCommands)
{
  Kelvane3& plug = *mPlug;
  k3test::FakeEditor* editor = k3test::OpenFakeEditor(plug);
  ASSERT_NE(editor, nullptr);
  const std::string path = mHome.DataFolder() + "/Bass Boost.qvx";
  editor->presetPath = path;

  k3test::EditFromUI(plug, kThreshold_dBFS, -25.0);
  k3test::EditFromUI(plug, kRatio, 6.0);
  k3test::EditFromUI(plug, kGUIScale, 2.0);
  Command(kCmdSavePreset);
  k3state::PresetXMLDoc doc;
  ASSERT_TRUE(k3state::ReadPresetXMLFile(path.c_str(), "Zentara", "Kelvane3", doc));
  EXPECT_EQ(doc.presetName, "Bass Boost");
  EXPECT_EQ(doc.params.size(), 114u);

  // Change things, then load the file back with the preset-parameters-only flag set.
  k3test::EditFromUI(plug, kThreshold_dBFS, -40.0);
  k3test::EditFromUI(plug, kGUIScale, 1.5);
  k3test::EditFromUI(plug, kDEQ_active, 1.0);
  const auto ab = k3test::ABValues(plug);
  plug.mPresetParamsOnly = true;
  Command(kCmdLoadPreset);
  plug.mPresetParamsOnly = false;
  EXPECT_EQ(plug.GetParam(kThreshold_dBFS)->Value(), -25.0);
  EXPECT_EQ(plug.mThreshold_dBFS, -25.0); // the recall reached the mirrors
  EXPECT_EQ(plug.GetParam(kRatio)->Value(), 6.0);
  EXPECT_EQ(plug.GetParam(kGUIScale)->Value(), 1.5);
  EXPECT_EQ(plug.GetParam(kDEQ_active)->Value(), 0.0);
  EXPECT_STREQ(plug.GetPreset(0)->mName, "Bass Boost");
  EXPECT_EQ(k3test::ABValues(plug), ab);

  // A file that leaves parameters out: the preset parameters it does not name take their defaults.
  const std::string partial = mHome.DataFolder() + "/partial.qvx";
  k3test::WriteFile(partial, k3test::PresetFileText("Partial", {{"Threshold", "-25.004"}, {"GUI scale", "2.5"}}));
  editor->presetPath = partial;
  Command(kCmdLoadPreset);
  EXPECT_NEAR(plug.GetParam(kThreshold_dBFS)->Value(), -25.0, 0.005);
  EXPECT_EQ(plug.GetParam(kRatio)->Value(), 4.0);
  EXPECT_EQ(plug.GetParam(kGUIScale)->Value(), 2.5); // the flag is clear: every value applies
  EXPECT_STREQ(plug.GetPreset(0)->mName, "Partial");

  // A file of another plug-in changes nothing, not even the reset.
  const std::string foreign = mHome.DataFolder() + "/foreign.qvx";
  k3test::WriteFile(foreign, k3test::PresetFileText("Other", {{"Threshold", "-10"}}, "Zentara", "Kelvane2"));
  editor->presetPath = foreign;
  k3test::EditFromUI(plug, kRatio, 9.0);
  const auto before = k3test::ParamValues(plug);
  Command(kCmdLoadPreset);
  EXPECT_EQ(k3test::ParamValues(plug), before);
  EXPECT_STREQ(plug.GetPreset(0)->mName, "Partial");

  // No path, or no preset bar: nothing happens.
  editor->presetPath.clear();
  Command(kCmdLoadPreset);
  Command(kCmdSavePreset);
  editor->hasPresetBar = false;
  editor->presetPath = path;
  Command(kCmdLoadPreset);
  EXPECT_EQ(k3test::ParamValues(plug), before);
  plug.CloseWindow();
}

TEST_F(PresetFiles, RescanListsMatchingFilesInOrder)
{
  Kelvane3& plug = *mPlug;
  const std::string d = mHome.DataFolder();
  k3test::WriteFile(d + "/b.qvx", k3test::PresetFileText("Bravo", {{"Ratio", "2"}}));
  k3test::WriteFile(d + "/a.qvx", k3test::PresetFileText("Alpha", {{"Threshold", "-30"}}));
  k3test::WriteFile(d + "/c.qvx.bak", k3test::PresetFileText("Charlie", {{"Mix", "50"}}));
  k3test::WriteFile(d + "/D.QVX", k3test::PresetFileText("Delta", {{"Mix", "50"}}));
  k3test::WriteFile(d + "/e.txt", k3test::PresetFileText("Echo", {{"Mix", "50"}}));
  k3test::WriteFile(d + "/f.qvx", k3test::PresetFileText("Foreign", {{"Mix", "50"}}, "Other"));
  k3test::WriteFile(d + "/g.qvx", "not xml");
  std::filesystem::create_directories(d + "/sub.qvx");
  k3test::WriteFile(mHome.VST3Folder() + "/default.qvx", k3test::PresetFileText("Init", {}));

  // Without an editor the rescan does nothing.
  Command(kCmdRescanPresets);
  EXPECT_EQ(plug.mPresetStore.mUserPresets.GetSize(), 0);

  k3test::OpenFakeEditor(plug);
  const auto before = k3test::ParamValues(plug);
  Command(kCmdRescanPresets);
  EXPECT_EQ(UserNames(), "Alpha|Bravo|Charlie|");
  EXPECT_EQ(k3test::ParamValues(plug), before);

  for (int i = 0; i < plug.mPresetStore.mUserPresets.GetSize(); ++i)
  {
    const iplug::IPreset* r = plug.mPresetStore.mUserPresets.Get(i);
    EXPECT_TRUE(r->mInitialized);
    EXPECT_EQ(r->mGroup, -1);
    k3state::StateChunkLayout layout;
    EXPECT_EQ(k3state::CheckStateChunk(r->mChunk, 0, layout), k3state::EChunkCheck::kValid);
    EXPECT_FALSE(layout.hasQVEA);
  }

  // The record of "Bravo" holds its ratio and the default of everything it leaves out.
  iplug::IByteChunk copy;
  copy.PutChunk(&plug.mPresetStore.mUserPresets.Get(1)->mChunk);
  plug.mPresetParamsOnly = true;
  plug.CopyPresetToSlot(plug.mPresetStore.mUserPresets.Get(1), 0);
  EXPECT_TRUE(plug.RestorePreset(0));
  plug.mPresetParamsOnly = false;
  EXPECT_EQ(plug.GetParam(kRatio)->Value(), 2.0);
  EXPECT_EQ(plug.GetParam(kThreshold_dBFS)->Value(), -18.0);

  // A rescan replaces the list.
  std::remove((d + "/a.qvx").c_str());
  Command(kCmdRescanPresets);
  EXPECT_EQ(UserNames(), "Bravo|Charlie|");
  plug.CloseWindow();
}

TEST_F(PresetFiles, VanishedFileLeavesTheRecordUnchanged)
{
  iplug::IPreset record;
  mPlug->MakeStateChunk(record, (mHome.DataFolder() + "/gone.qvx").c_str(), false);
  EXPECT_FALSE(record.mInitialized);
  EXPECT_STREQ(record.mName, "empty");
  EXPECT_EQ(record.mChunk.Size(), 0);
}

TEST_F(PresetFiles, DefaultPresetSaveAndLoad)
{
  Kelvane3& plug = *mPlug;
  // Without an editor "Save as default" does nothing.
  Command(kCmdSaveDefaultPreset);
  const std::string file = mHome.VST3Folder() + "/default.qvx";
  struct stat st;
  EXPECT_NE(stat(file.c_str(), &st), 0);

  k3test::OpenFakeEditor(plug);
  k3test::EditFromUI(plug, kGUIWidth, 1166.0);
  k3test::EditFromUI(plug, kKnee_dB, 7.0);
  Command(kCmdSaveDefaultPreset);
  k3state::PresetXMLDoc doc;
  ASSERT_TRUE(k3state::ReadPresetXMLFile(file.c_str(), "Zentara", "Kelvane3", doc));
  EXPECT_EQ(doc.presetName, "Init");
  plug.CloseWindow();

  PlugHolder next;
  EXPECT_EQ(next->GetParam(kKnee_dB)->Value(), 7.0);
  EXPECT_EQ(next->GetParam(kGUIWidth)->Value(), 1166.0);
  EXPECT_EQ(next->mGUIWidth, 1166);
  EXPECT_STREQ(next->GetPreset(0)->mName, "Init");

  // A default preset of another vendor is ignored.
  k3test::WriteFile(file, k3test::PresetFileText("Init", {{"Knee", "3"}}, "Someone"));
  PlugHolder third;
  EXPECT_EQ(third->GetParam(kKnee_dB)->Value(), 18.0);
}

TEST_F(PresetFiles, UnwritablePathWritesNothingAndSaysSo)
{
  k3test::FakeEditor* editor = k3test::OpenFakeEditor(*mPlug);
  editor->presetPath = mHome.DataFolder() + "/missing/folder/x.qvx";
  Command(kCmdSavePreset);
  struct stat st;
  EXPECT_NE(stat(editor->presetPath.c_str(), &st), 0);
  EXPECT_EQ(std::string(mPlug->mPresetMessage.Get()),
            "Could not save the preset: the file \"" + editor->presetPath + "\" could not be written.");
  editor->presetPath = mHome.DataFolder() + "/x.qvx";
  Command(kCmdSavePreset);
  EXPECT_STREQ(mPlug->mPresetMessage.Get(), "") << "a save that worked clears the message";
  EXPECT_FALSE(mPlug->SavePresetXML("", "x"));
  mPlug->CloseWindow();
}

TEST_F(PresetFiles, FoldersThatCannotBeMadeAreReportedWhereTheyAreUsed)
{
  const char* root = "/proc/k3-not-creatable";
  setenv("XDG_DATA_HOME", root, 1);
  PlugHolder plug;
  EXPECT_NE(plug->mFolderError.GetLength(), 0);
  k3test::OpenFakeEditor(*plug);
  plug->OnParamChange(kCmdSaveDefaultPreset, iplug::kUI, -1);
  const std::string message = plug->mPresetMessage.Get();
  EXPECT_EQ(message.rfind("Could not save the default preset: the folder \"/proc/k3-not-creatable", 0), 0u)
    << message;
  EXPECT_NE(message.find("could not be created ("), std::string::npos) << message;
  plug->OnParamChange(kCmdRescanPresets, iplug::kUI, -1);
  EXPECT_EQ(std::string(plug->mPresetMessage.Get()).rfind("Could not list the user presets: the folder", 0), 0u);
  plug->CloseWindow();

  // A folder removed after construction is made again where it is used.
  setenv("XDG_DATA_HOME", mHome.Root().c_str(), 1);
  PlugHolder fine;
  std::filesystem::remove_all(mHome.DataFolder());
  k3test::OpenFakeEditor(*fine);
  fine->OnParamChange(kCmdSaveDefaultPreset, iplug::kUI, -1);
  EXPECT_STREQ(fine->mPresetMessage.Get(), "");
  struct stat st;
  EXPECT_EQ(stat((mHome.VST3Folder() + "/default.qvx").c_str(), &st), 0);
  fine->CloseWindow();
}

TEST_F(PresetFiles, ValueListReaderKeepsValuesAsRead)
{
  const std::string file = mHome.DataFolder() + "/list.qvx";
  k3test::WriteFile(file, k3test::PresetFileText("List", {{"Saturation stages", "2.6"}, {"GUI scale", "2.5"},
                                                           {"Threshold", "-99"}, {"Unknown", "1"}}));
  std::vector<double> values(114, 42.0);
  WDL_String name;
  ASSERT_TRUE(mPlug->ReadPresetXMLFile(file.c_str(), values.data(), name, false));
  EXPECT_STREQ(name.Get(), "List");
  EXPECT_EQ(values[kSatstages], 2.6);     // not stepped
  EXPECT_EQ(values[kThreshold_dBFS], -99.0); // not clamped
  EXPECT_EQ(values[kGUIScale], 2.5);
  EXPECT_EQ(values[kRatio], 4.0);          // a table parameter the file leaves out: its default
  EXPECT_EQ(values[kTabNr], 42.0);         // outside the table: what the caller put there

  std::vector<double> filtered(114, 42.0);
  ASSERT_TRUE(mPlug->ReadPresetXMLFile(file.c_str(), filtered.data(), name, true));
  EXPECT_EQ(filtered[kGUIScale], 42.0);
  EXPECT_EQ(filtered[kSatstages], 2.6);

  // A rejected file leaves the list alone; parameters are never touched.
  const auto params = k3test::ParamValues(*mPlug);
  k3test::WriteFile(file, k3test::PresetFileText("List", {{"Ratio", "9"}}, "Zentara", "kelvane3"));
  std::vector<double> untouched(114, 42.0);
  EXPECT_FALSE(mPlug->ReadPresetXMLFile(file.c_str(), untouched.data(), name, false));
  EXPECT_EQ(untouched, std::vector<double>(114, 42.0));
  EXPECT_EQ(k3test::ParamValues(*mPlug), params);
}

// Loads of files that are not presets: each is refused at once (nothing waits on a FIFO), the
// editor gets a message that says why, and every parameter and the preset's name stay as they were.
TEST_F(PresetFiles, LoadsOfWhatIsNotAPresetFileAreRefusedWithAMessage)
{
  Kelvane3& plug = *mPlug;
  k3test::FakeEditor* editor = k3test::OpenFakeEditor(plug);
  ASSERT_NE(editor, nullptr);
  const std::string d = mHome.DataFolder();
  k3test::WriteFile(d + "/good.qvx", k3test::PresetFileText("Good", {{"Threshold", "-7"}}));
  ASSERT_EQ(mkfifo((d + "/fifo.qvx").c_str(), 0600), 0);
  ASSERT_EQ(symlink((d + "/fifo.qvx").c_str(), (d + "/link.qvx").c_str()), 0);
  ASSERT_EQ(mkdir((d + "/folder.qvx").c_str(), 0700), 0);
  k3test::WriteFile(d + "/big.qvx", k3test::PresetFileText("Big", {{"Threshold", "-9"}}) +
                                       std::string(k3state::kMaxXMLBytes, ' '));
  k3test::WriteFile(d + "/foreign.qvx", k3test::PresetFileText("Foreign", {{"Threshold", "-9"}}, "Zentara", "Other"));
  k3test::WriteFile(d + "/broken.qvx", "<PresetXMLTree");

  editor->presetPath = d + "/good.qvx";
  Command(kCmdLoadPreset);
  ASSERT_STREQ(plug.mPresetMessage.Get(), "");
  k3test::EditFromUI(plug, kRatio, 9.0);
  const auto before = k3test::ParamValues(plug);
  const auto ab = k3test::ABValues(plug);

  const std::string notRegular = "is not a regular file", unreadable = "could not be read";
  const std::pair<std::string, std::string> cases[] = {
    {d + "/fifo.qvx", notRegular},
    {d + "/link.qvx", notRegular},
    {"/dev/zero", notRegular},
    {"/dev/null", notRegular},
    {d + "/folder.qvx", notRegular},
    {d + "/missing.qvx", unreadable},
    {d + "/big.qvx", "is too large to be a preset"},
    {d + "/foreign.qvx", "is not a Kelvane3 preset"},
    {d + "/broken.qvx", "is not a Kelvane3 preset"},
  };
  {
    k3test::FifoWatchdog watchdog({d + "/fifo.qvx"});
    for (const auto& [path, why] : cases)
    {
      editor->presetPath = path;
      Command(kCmdLoadPreset);
      EXPECT_EQ(std::string(plug.mPresetMessage.Get()),
                "Could not load the preset: the file \"" + path + "\" " + why + ".");
      EXPECT_EQ(k3test::ParamValues(plug), before) << path;
      EXPECT_EQ(k3test::ABValues(plug), ab) << path;
      EXPECT_STREQ(plug.GetPreset(0)->mName, "Good") << path;
    }
    EXPECT_FALSE(watchdog.Fired()) << "a load waited on the FIFO";
  }

  // The next command that works clears the message; one with nothing to do leaves none either.
  editor->presetPath = d + "/good.qvx";
  Command(kCmdLoadPreset);
  EXPECT_STREQ(plug.mPresetMessage.Get(), "");
  EXPECT_EQ(plug.GetParam(kRatio)->Value(), 4.0);
  editor->presetPath = "/dev/zero";
  Command(kCmdLoadPreset);
  editor->presetPath.clear();
  Command(kCmdLoadPreset);
  EXPECT_STREQ(plug.mPresetMessage.Get(), "");
  plug.CloseWindow();
}

// User presets in the data folder: a FIFO and links to a FIFO and to a device are not listed, and
// the record maker the rescan uses reads none of them, without waiting.
TEST_F(PresetFiles, RescanSkipsFifosAndDevicesWithoutWaiting)
{
  Kelvane3& plug = *mPlug;
  const std::string d = mHome.DataFolder();
  k3test::WriteFile(d + "/a.qvx", k3test::PresetFileText("Alpha", {{"Threshold", "-30"}}));
  ASSERT_EQ(mkfifo((d + "/x.qvx").c_str(), 0600), 0);
  ASSERT_EQ(symlink((d + "/x.qvx").c_str(), (d + "/y.qvx").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (d + "/z.qvx").c_str()), 0);
  k3test::OpenFakeEditor(plug);
  const auto before = k3test::ParamValues(plug);
  {
    k3test::FifoWatchdog watchdog({d + "/x.qvx"});
    Command(kCmdRescanPresets);
    EXPECT_EQ(UserNames(), "Alpha|");
    EXPECT_STREQ(plug.mPresetMessage.Get(), "");
    for (const char* name : {"/x.qvx", "/y.qvx", "/z.qvx"})
    {
      const std::string path = d + name;
      WDL_String checked;
      EXPECT_FALSE(plug.LoadPresetXMLFile(path.c_str(), checked, false, true, false)) << path;
      iplug::IPreset record;
      plug.MakeStateChunk(record, path.c_str(), false);
      EXPECT_FALSE(record.mInitialized) << path;
      EXPECT_EQ(record.mChunk.Size(), 0) << path;
    }
    EXPECT_FALSE(watchdog.Fired()) << "the rescan waited on the FIFO";
  }
  EXPECT_EQ(k3test::ParamValues(plug), before);
  plug.CloseWindow();
}

// A default preset file that is a FIFO, a link to one, a device or over the size cap: the
// constructor goes on at once with the built-in defaults, and "Reset to default" keeps them.
TEST_F(PresetFiles, DefaultPresetThatIsNotAFileIsIgnoredAtOnce)
{
  const auto builtIn = k3test::ParamValues(*mPlug);
  const std::string fifo = mHome.Root() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string file = mHome.VST3Folder() + "/default.qvx";
  const std::function<void()> makers[] = {
    [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
    [&] { ASSERT_EQ(symlink(fifo.c_str(), file.c_str()), 0); },
    [&] { ASSERT_EQ(symlink("/dev/zero", file.c_str()), 0); },
    [&] {
      k3test::WriteFile(file, k3test::PresetFileText("Init", {{"Knee", "3"}}) +
                                std::string(k3state::kMaxXMLBytes, '\n'));
    },
  };
  for (size_t i = 0; i < std::size(makers); ++i)
  {
    SCOPED_TRACE(i);
    std::remove(file.c_str());
    makers[i]();
    k3test::FifoWatchdog watchdog({file, fifo});
    PlugHolder next;
    EXPECT_FALSE(watchdog.Fired()) << "the constructor waited on the FIFO";
    EXPECT_EQ(k3test::ParamValues(*next), builtIn);
    EXPECT_STREQ(next->GetPreset(0)->mName, mPlug->GetPreset(0)->mName);
    EXPECT_EQ(next->mPresetStore.mInitPreset.mChunk.Size(), mPlug->mPresetStore.mInitPreset.mChunk.Size());
  }
  std::remove(file.c_str());
}

// A preset name or path that is not UTF-8 (a file from another system, read in TinyXML's legacy
// encoding, or a long name cut to 255 bytes inside a character) keeps its bytes: in the state, in a
// saved file, and in that file loaded again.
TEST_F(PresetFiles, NamesAndPathsThatAreNotUTF8KeepTheirBytes)
{
  Kelvane3& plug = *mPlug;
  k3test::FakeEditor* editor = k3test::OpenFakeEditor(plug);
  ASSERT_NE(editor, nullptr);
  std::string longName;
  while (longName.size() < 300)
    longName += "\xC3\xA9"; // U+00E9, two bytes: byte 255 is a lead byte
  const std::pair<std::string, std::string> cases[] = {
    {"Bass \xFF\xFE Boost", "Bass \xFF\xFE Boost"},
    {"Ends cut \xC3", "Ends cut \xC3"},
    {"x\xE2\x80", "x\xE2\x80"},
    {longName, longName.substr(0, 255)},
  };
  for (const auto& [odd, kept] : cases)
  {
    const std::string file = mHome.DataFolder() + "/from elsewhere.qvx";
    k3test::WriteFile(file, k3test::PresetFileText(odd, {{"Threshold", "-12"}}));
    editor->presetPath = file;
    Command(kCmdLoadPreset);
    ASSERT_STREQ(plug.mPresetMessage.Get(), "");
    EXPECT_EQ(std::string(plug.GetPreset(0)->mName), kept);

    k3test::StateStream state;
    ASSERT_EQ(static_cast<Steinberg::Vst::IComponent&>(plug).getState(&state), Steinberg::kResultOk);
    PlugHolder other;
    k3test::StateStream again(state.mBytes);
    EXPECT_EQ(static_cast<Steinberg::Vst::IComponent&>(*other).setState(&again), Steinberg::kResultOk) << kept;
    EXPECT_EQ(std::string(other->GetPreset(other->GetCurrentPresetIdx())->mName), kept) << "in the state";
    EXPECT_EQ(other->GetParam(kThreshold_dBFS)->Value(), -12.0);
    if (odd.size() > 255)
      continue; // a file name holds at most 255 bytes

    // Saved under a path of that kind, whose file name becomes the preset name, and loaded again.
    const std::string saved = mHome.DataFolder() + "/" + odd + ".qvx";
    editor->presetPath = saved;
    Command(kCmdSavePreset);
    ASSERT_STREQ(plug.mPresetMessage.Get(), "");
    k3state::PresetXMLDoc doc;
    ASSERT_TRUE(k3state::ReadPresetXMLFile(saved.c_str(), "Zentara", "Kelvane3", doc));
    EXPECT_EQ(doc.presetName, odd) << "in the saved file";
    k3test::EditFromUI(plug, kThreshold_dBFS, -40.0);
    k3state::SetPresetName(*plug.GetPreset(0), "Other");
    Command(kCmdLoadPreset);
    EXPECT_EQ(plug.GetParam(kThreshold_dBFS)->Value(), -12.0);
    EXPECT_EQ(std::string(plug.GetPreset(0)->mName), odd) << "loaded again";
    Command(kCmdRescanPresets);
    EXPECT_NE(UserNames().find(odd + "|"), std::string::npos) << "listed";
    std::remove(saved.c_str());
  }
  plug.CloseWindow();
}
