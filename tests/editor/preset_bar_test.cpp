// The preset bar: the shortened name, stepping through the store without wrap-around, which
// parameters a recall touches, the file commands through the dialog, the default preset, and
// dropped files.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "common/FifoWatchdog.h"
#include "state/EditorCommands.h"
#include "editor/IBPresetMenuNewZx.h"
#include "editor/ISBInfoMenuZx.h"
#include "platform/igraphics/IMessageBoxControl.h"
#include "platform/igraphics/IPopupMenuControl.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;
using namespace k3shot;

namespace k3test
{

// Checks the preset bar control by driving an editor harness: tests click the bar's arrows and
// name field at fixed offsets, pick menu items by their text, queue answers for the file dialog,
// and call OnDrop or the window client directly. Each fixture test starts from OwnControlsTest's
// editor, with the bar looked up by tag and the factory preset count read from the plug-in's
// preset store. Results are read back as plain parameter values, the bar's position, name and file
// path, and the message box. ExpectMessage checks that box and closes it, so each later step
// starts with none showing. The odd-text and long-path tests also paint the editor and measure
// pixels and rectangles.
TEST(PresetBarName, EllipsizedInTheMiddle)
{
  struct Case
  {
    const char* name;
    int max;
    const char* shown;
  };
  // A name of max characters or more is cut to max: 7 leading characters, " ... " (5) and 7
  // trailing ones, so 7 + 5 + 7 = 19. The 18-character name is kept whole, and a limit of 6 leaves
  // the name unchanged. The UTF-8 cases show that the count is of characters, while each
  // undecodable byte counts as one character and is kept as it is.
  const Case cases[] = {
    {"ABCDEFGHIJKLMNOPQRS", 19, "ABCDEFG ... MNOPQRS"},    // exactly 19
    {"ABCDEFGHIJKLMNOPQR", 19, "ABCDEFGHIJKLMNOPQR"},      // 18: whole
    {"A long preset name for mastering", 19, "A long  ... stering"},
    {"ABCDEFGHIJ", 6, "ABCDEFGHIJ"},                       // too short a limit: unchanged
    {"", 19, ""},
    // Characters, not bytes: no cut inside one; a byte that does not decode is one character.
    {"\xC3\x9C" "berkompressor f\xC3\xBC" "r Bass", 19, "\xC3\x9C" "berkom ... \xC3\xBC" "r Bass"},
    {"\xC3\x9C" "ber\xC3\xA4" "\xC3\xB6\xC3\xBC\xC3\x9F" "xyz", 19, "\xC3\x9C" "ber\xC3\xA4" "\xC3\xB6\xC3\xBC\xC3\x9F" "xyz"},
    {"\xFF\xFE" "ABCDEFGHIJKLMNOPQ\xFF", 19, "\xFF\xFE" "ABCDE ... LMNOPQ\xFF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IBPresetMenuNewZx::EllipsizeName(c.name, c.max), c.shown) << c.name;
  // A 26-character name comes back as exactly 19 bytes, because ASCII has one byte per character:
  // "ABCDEFG ... TUVWXYZ".
  EXPECT_EQ(IBPresetMenuNewZx::EllipsizeName("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 19).size(), 19u);
}

class PresetBarTest : public OwnControlsTest
{
protected:
  void SetUp() override
  {
    OwnControlsTest::SetUp();
    // Ctrl presumably looks the control up by tag and casts it, so a null here means no preset bar
    // is on the editor. ASSERT stops SetUp, and gtest then skips the test body.
    bar = Ctrl<IBPresetMenuNewZx>(kPresetBarTag);
    ASSERT_NE(bar, nullptr);
    nFactory = h->Plug()->mPresetStore.mFactoryPresets.GetSize();
    // At least three factory presets keep position 0, position 1 and the last position apart in
    // the stepping tests.
    ASSERT_GT(nFactory, 2);
  }
  // The click offsets are editor coordinates: the previous arrow is 38 units left of the bar's
  // right edge, the next arrow 12 units left of it, and the name field 40 units right of its left
  // edge, each at the bar's vertical middle.
  void ClickPrev() { h->Click(bar->GetRECT().R - 38.f, bar->GetRECT().MH()); }
  void ClickNext() { h->Click(bar->GetRECT().R - 12.f, bar->GetRECT().MH()); }
  void ClickName() { h->Click(bar->GetRECT().L + 40.f, bar->GetRECT().MH()); }
  // Opens the bar's menu and picks the item whose text matches. A failed pick is recorded with the
  // harness's error and also returned, so callers can ASSERT on it.
  bool Choose(const char* text)
  {
    std::string error;
    ClickName();
    const bool ok = h->ChooseMenu(text, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  std::string FactoryName(int i) const { return h->Plug()->mPresetStore.mFactoryPresets.Get(i)->mName; }
  // The preset bar's message box shows this text; it is closed after.
  void ExpectMessage(const std::string& text)
  {
    // ASSERT in a void helper only returns from the helper. The caller goes on, but the test is
    // already marked failed.
    ASSERT_TRUE(h->UI()->ShowingMessageBox()) << text;
    IMessageBoxControl* box = h->UI()->GetMessageBoxControl();
    EXPECT_EQ(box->Title(), IBPresetMenuNewZx::kMessageTitle);
    EXPECT_EQ(box->Text(), text);
    // Closing with kOK dismisses the box. The next check then fails if a second message was queued
    // behind the first.
    box->Close(kOK);
    EXPECT_FALSE(h->UI()->ShowingMessageBox()) << "one message for one failure";
  }

  // Set in SetUp and owned by the editor; the fixture only borrows it.
  IBPresetMenuNewZx* bar = nullptr;
  int nFactory = 0;
};

TEST_F(PresetBarTest, ArrowsStepWithoutWrapping)
{
  // From position 0 a step back would go to -1, where no preset is. The bar must stay at 0 and
  // keep "Init".
  ClickPrev(); // position -1: nothing to load
  EXPECT_EQ(bar->mCurrentPosition, 0);
  EXPECT_EQ(bar->CurrentPresetName(), "Init");
  ClickNext();
  EXPECT_EQ(bar->mCurrentPosition, 1);
  EXPECT_EQ(bar->CurrentPresetName(), FactoryName(1));
  ClickPrev();
  EXPECT_EQ(bar->CurrentPresetName(), FactoryName(0));

  // The position is set directly rather than clicked there, to reach the last factory preset. A
  // further step forward must neither wrap to 0 nor change the name.
  bar->mCurrentPosition = nFactory - 1;
  const std::string before = bar->CurrentPresetName();
  ClickNext();
  EXPECT_EQ(bar->mCurrentPosition, nFactory - 1);
  EXPECT_EQ(bar->CurrentPresetName(), before);
}

TEST_F(PresetBarTest, FactoryRecallKeepsEditorSettings)
{
  std::string error;
  // "Aqua" is an editor setting and "Threshold" a sound setting. Only the editor setting is
  // expected to survive the factory recall.
  ASSERT_TRUE(h->SetParam("Color theme=Aqua", error)) << error;
  ASSERT_TRUE(h->SetParam("Threshold=-3", error)) << error;
  const double width = Plain(kGUIWidth);
  bar->mCurrentPosition = 0;
  ClickNext();
  // The theme stays Aqua, read back as plain value 12, and the GUI width is unchanged, so the
  // factory recall sets only sound parameters.
  EXPECT_EQ(Plain(kColorTheme), 12.0);
  EXPECT_EQ(Plain(kGUIWidth), width);
  EXPECT_EQ(bar->CurrentPresetName(), FactoryName(1));
  EXPECT_FALSE(h->Plug()->mPresetParamsOnly);
}

TEST_F(PresetBarTest, SaveThenLoadThroughTheDialog)
{
  std::string error;
  // The "%" in the file name must reach the file system literally. If it were handled as a format
  // sequence, the stat below would find no file.
  const std::string file = home->DataFolder() + "/My 100% preset.qvx";
  ASSERT_TRUE(h->SetParam("Threshold=-7", error)) << error;
  // QueueAnswer supplies the next file dialog's reply, so Choose can finish without a real dialog.
  h->QueueAnswer(file);
  ASSERT_TRUE(Choose("Save preset ..."));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);

  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  h->QueueAnswer(file);
  ASSERT_TRUE(Choose("Load preset ..."));
  EXPECT_NEAR(Plain(kThreshold_dBFS), -7.0, 1e-6);

  // A cancelled dialog loads nothing.
  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  // std::nullopt stands for a cancelled dialog: no parameter changes, and the bar is left with no
  // file path.
  h->QueueAnswer(std::nullopt);
  ASSERT_TRUE(Choose("Load preset ..."));
  EXPECT_NEAR(Plain(kThreshold_dBFS), -30.0, 1e-6);
  EXPECT_TRUE(bar->mFilePath.empty());

  // The name field rescans the data folder: the saved file shows under "User".
  ASSERT_TRUE(Choose("My 100% preset"));
  EXPECT_NEAR(Plain(kThreshold_dBFS), -7.0, 1e-6);
  // User presets are numbered after the factory ones, so the first user preset sits at position
  // nFactory.
  EXPECT_EQ(bar->mCurrentPosition, nFactory);
}

TEST_F(PresetBarTest, ResetRestoresSavedDefaultOrBuiltIn)
{
  std::string error;
  // GetDefault gives the parameter's built-in default. With no saved default yet, "Reset to
  // default" must restore exactly this value.
  const double builtIn = h->Plug()->GetParam(kThreshold_dBFS)->GetDefault();
  ASSERT_TRUE(h->SetParam("Threshold=-5", error)) << error;
  ASSERT_TRUE(Choose("Reset to default"));
  EXPECT_DOUBLE_EQ(Plain(kThreshold_dBFS), builtIn);

  ASSERT_TRUE(h->SetParam("Threshold=-9", error)) << error;
  ASSERT_TRUE(h->SetParam("Color theme=Pink", error)) << error;
  // "Save as default" stores every current parameter, the Pink theme included. The Red theme and
  // -40 dB set after it must both be undone by the reset.
  ASSERT_TRUE(Choose("Save as default"));
  ASSERT_TRUE(h->SetParam("Threshold=-40", error)) << error;
  ASSERT_TRUE(h->SetParam("Color theme=Red", error)) << error;
  ASSERT_TRUE(Choose("Reset to default"));
  EXPECT_NEAR(Plain(kThreshold_dBFS), -9.0, 1e-6);
  EXPECT_EQ(Plain(kColorTheme), 10.0); // every parameter of the default, editor settings too
}

TEST_F(PresetBarTest, DroppedFileIsTakenOnlyAsAnExistingPresetFile)
{
  std::string error;
  const std::string d = home->DataFolder();
  // "%s" and "%n" in a dropped path must be taken as plain characters; the successful drop at the
  // end checks this file.
  const std::string file = d + "/100%s %n drop.qvx";
  ASSERT_TRUE(h->SetParam("Threshold=-11", error)) << error;
  h->QueueAnswer(file);
  ASSERT_TRUE(Choose("Save preset ..."));
  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  ASSERT_TRUE(h->SetParam("Ratio=7", error)) << error;
  // Each file below is refused for a different reason: text that is no preset, a preset written
  // for another product, XML cut short, and a valid preset padded past kMaxXMLBytes.
  k3test::WriteFile(d + "/100%s %n drop.txt", "Threshold -5");
  k3test::WriteFile(d + "/foreign.qvx", k3test::PresetFileText("Foreign", {{"Threshold", "-5"}}, "Zentara", "Other"));
  k3test::WriteFile(d + "/broken.qvx", "<PresetXMLTree><Preset");
  // The padding alone is kMaxXMLBytes spaces, so the whole file exceeds the limit by at least the
  // preset text's length.
  k3test::WriteFile(d + "/big.qvx", k3test::PresetFileText("Big", {{"Threshold", "-5"}}) +
                                       std::string(k3state::kMaxXMLBytes, ' '));
  // A FIFO, a symlink to that FIFO and a folder, each named .qvx: the extension alone must not get
  // any of them opened as a preset.
  ASSERT_EQ(mkfifo((d + "/fifo.qvx").c_str(), 0600), 0);
  ASSERT_EQ(symlink((d + "/fifo.qvx").c_str(), (d + "/link.qvx").c_str()), 0);
  ASSERT_EQ(mkdir((d + "/folder.qvx").c_str(), 0700), 0);
  const std::string name = h->Plug()->GetPreset(0)->mName;
  // Every refused drop below is compared against this snapshot and against preset 0's name, so a
  // partial load would show up.
  const auto before = ParamValues(*h->Plug());

  // An empty path is ignored without a word.
  EXPECT_FALSE(bar->OnDrop(""));
  EXPECT_FALSE(h->UI()->ShowingMessageBox());

  const std::string notRegular = "is not a regular file", notPreset = "is not a Kelvane3 preset";
  // Each path is paired with the reason that ends its message. The link counts as not regular
  // because the file it names is the FIFO.
  const std::pair<std::string, std::string> refused[] = {
    {d + "/missing.qvx", "could not be read"},
    {d, notRegular},
    {d + "/folder.qvx", notRegular},
    {d + "/fifo.qvx", notRegular},
    {d + "/link.qvx", notRegular},
    {"/dev/zero", notRegular},
    {"/dev/null", notRegular},
    {d + "/100%s %n drop.txt", notPreset},
    {d + "/foreign.qvx", notPreset},
    {d + "/broken.qvx", notPreset},
    {d + "/big.qvx", "is too large to be a preset"},
  };
  {
    // Per the check after the loop, Fired() true means a drop blocked on the FIFO, which would
    // also hang the loop itself.
    FifoWatchdog watchdog({d + "/fifo.qvx"});
    for (const auto& [path, why] : refused)
    {
      EXPECT_FALSE(bar->OnDrop(path.c_str())) << path;
      EXPECT_EQ(ParamValues(*h->Plug()), before) << path;
      EXPECT_EQ(h->Plug()->GetPreset(0)->mName, name) << path;
      // The message quotes the path exactly as it was dropped, and ExpectMessage closes the box
      // before the next path.
      ExpectMessage("Could not load the preset: the file \"" + path + "\" " + why + ".");
    }
    EXPECT_FALSE(watchdog.Fired()) << "a drop waited on the FIFO";
  }

  EXPECT_TRUE(bar->OnDrop(file.c_str()));
  EXPECT_FALSE(h->UI()->ShowingMessageBox());
  EXPECT_EQ(bar->mFilePath, file);
  EXPECT_NEAR(Plain(kThreshold_dBFS), -11.0, 1e-6);

  // The window hears the same answer at the bar's place in window pixels, and none elsewhere.
  IGraphicsWindowClient* client = h->UI()->GetWindowClient();
  ASSERT_NE(client, nullptr);
  const float s = h->UI()->GetTotalScale();
  // The window client takes window pixels, so the editor point 40 units into the bar is multiplied
  // by the total scale. At a scale of 2 the bar's left edge plus 40 is doubled.
  const float x = (bar->GetRECT().L + 40.f) * s, y = bar->GetRECT().MH() * s;
  EXPECT_TRUE(client->OnWindowDrop(file.c_str(), x, y));
  EXPECT_FALSE(client->OnWindowDrop("/dev/zero", x, y));
  ExpectMessage("Could not load the preset: the file \"/dev/zero\" is not a regular file.");
  // A point 2 pixels in from the editor's bottom-left corner, where no bar is: the drop is not
  // taken and no message shows.
  EXPECT_FALSE(client->OnWindowDrop(file.c_str(), 2.f, h->UI()->Height() * s - 2.f)) << "no bar there";

  // A drop that the window ended before a file came: the bar tells why, and nothing else does.
  client->OnWindowDropRefused("the dropped item is not a file on this computer", x, y);
  ExpectMessage("Could not load the preset: the dropped item is not a file on this computer.");
  EXPECT_TRUE(bar->mFilePath.empty());
  // The same refusal away from the bar shows nothing, and the threshold loaded earlier stays at
  // -11.
  client->OnWindowDropRefused("no file", 2.f, h->UI()->Height() * s - 2.f);
  EXPECT_FALSE(h->UI()->ShowingMessageBox());
  EXPECT_NEAR(Plain(kThreshold_dBFS), -11.0, 1e-6);
}

// What a dropped file holds decides, as for "Load preset ...": a preset is loaded whatever its
// name ends with, and anything else is refused with the reason.
TEST_F(PresetBarTest, DroppedPresetLoadsWhateverItsNameEndsWith)
{
  const std::string d = home->DataFolder();
  struct Case
  {
    const char* name;
    const char* threshold;
  };
  // The names cover an upper-case extension, another extension, none at all and a trailing suffix.
  // Each holds a valid preset, so each must load.
  const Case presets[] = {{"/Loud.QVX", "-12"}, {"/notes.txt", "-14"}, {"/no extension", "-16"}, {"/a.qvx.bak", "-18"}};
  for (const Case& c : presets)
  {
    const std::string path = d + c.name;
    // c.name + 1 skips the leading "/", so the preset's stored name equals its file name, for
    // example "Loud.QVX".
    k3test::WriteFile(path, k3test::PresetFileText(c.name + 1, {{"Threshold", c.threshold}}));
    std::string error;
    ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
    EXPECT_TRUE(bar->OnDrop(path.c_str())) << path;
    EXPECT_FALSE(h->UI()->ShowingMessageBox()) << path;
    EXPECT_NEAR(Plain(kThreshold_dBFS), std::stod(c.threshold), 1e-6) << path;
    EXPECT_EQ(bar->CurrentPresetName(), c.name + 1);
  }

  const auto before = ParamValues(*h->Plug());
  // An upper-case .QVX whose contents are not a preset is refused on its contents, with parameters
  // untouched.
  k3test::WriteFile(d + "/text.QVX", "not a preset");
  EXPECT_FALSE(bar->OnDrop((d + "/text.QVX").c_str()));
  EXPECT_EQ(ParamValues(*h->Plug()), before);
  ExpectMessage("Could not load the preset: the file \"" + d + "/text.QVX\" is not a Kelvane3 preset.");
}

// A save writes the file the chosen path names or nothing: a FIFO, a device, a folder or a
// read-only preset is refused with the reason and left as it was; through a link the file it
// names is written and the link stays.
TEST_F(PresetBarTest, SaveRefusesWhatItMustNotReplaceAndWritesThroughALink)
{
  const std::string d = home->DataFolder();
  ASSERT_EQ(mkfifo((d + "/fifo.qvx").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((d + "/folder.qvx").c_str(), 0700), 0);
  const std::string readOnly = d + "/read-only.qvx";
  const std::string readOnlyText = k3test::PresetFileText("Mine", {{"Threshold", "-4"}});
  k3test::WriteFile(readOnly, readOnlyText);
  // Mode 0444 leaves the preset readable but not writable by its owner, and the save must report
  // "is read-only".
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  std::string error;
  ASSERT_TRUE(h->SetParam("Threshold=-21", error)) << error;

  std::vector<std::pair<std::string, std::string>> refused = {
    {d + "/fifo.qvx", "is not a regular file"},
    {d + "/folder.qvx", "is not a regular file"},
    {readOnly, "is read-only"},
  };
  // A device of our own where nodes may be made: a save that went wrong replaces this one, never
  // the system's.
  if (mknod((d + "/device.qvx").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    refused.push_back({d + "/device.qvx", "is not a regular file"});
  for (const auto& [path, why] : refused)
  {
    struct stat before, after;
    // lstat does not follow a link, so it describes the path's own object. Equal mode and inode
    // before and after show that it was neither replaced nor changed in type.
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    h->QueueAnswer(path);
    ASSERT_TRUE(Choose("Save preset ..."));
    ExpectMessage("Could not save the preset: the file \"" + path + "\" " + why + ".");
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << path;
    EXPECT_EQ(after.st_mode, before.st_mode) << path;
    EXPECT_EQ(after.st_ino, before.st_ino) << path;
  }
  std::ifstream kept(readOnly);
  // The read-only file's bytes are compared whole, so a write that got through despite the message
  // would show.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), readOnlyText);

  const std::string target = d + "/target.qvx", link = d + "/link.qvx";
  k3test::WriteFile(target, k3test::PresetFileText("Target", {{"Threshold", "-4"}}));
  // The link's target is relative, so it resolves next to the link in the data folder.
  ASSERT_EQ(symlink("target.qvx", link.c_str()), 0);
  h->QueueAnswer(link);
  ASSERT_TRUE(Choose("Save preset ..."));
  EXPECT_FALSE(h->UI()->ShowingMessageBox());
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  // Loading the target through a drop shows which file received the -21 dB save.
  EXPECT_TRUE(bar->OnDrop(target.c_str()));
  EXPECT_NEAR(Plain(kThreshold_dBFS), -21.0, 1e-6) << "the file the link names holds the save";
}

// A dropped path longer than the bar holds is refused whole: its first 2048 characters, which name
// another preset file here, are never loaded.
TEST_F(PresetBarTest, LongDroppedPathLoadsNothing)
{
  std::string first = home->DataFolder();
  // Adds 200-character folders while one more folder (1 + 200), a slash, a name of more than five
  // characters and ".qvx" still fit. The file name therefore ends between 10 and 210 bytes long,
  // within the usual 255-byte file name limit.
  while (first.size() + 1 + 200 + 1 + 5 + 4 < kMaxPresetBarPathChars)
  {
    first += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(first.c_str(), 0700), 0) << first.size();
  }
  // The name fills exactly what is left: "/" + (K - size - 5) + ".qvx" brings the path to K. The
  // assertion on dropped then fixes K at 2048, since 2048 + 6 = 2054.
  first += "/" + std::string(kMaxPresetBarPathChars - first.size() - 5, 'n') + ".qvx";
  ASSERT_EQ(first.size(), kMaxPresetBarPathChars);
  const std::string dropped = first + "-2.qvx";
  ASSERT_EQ(dropped.size(), 2054u);
  // first holds -11 and dropped -22. Loading first after the refused drop would show up as -11 in
  // the comparison below.
  k3test::WriteFile(first, k3test::PresetFileText("First", {{"Threshold", "-11"}}));
  k3test::WriteFile(dropped, k3test::PresetFileText("Dropped", {{"Threshold", "-22"}}));
  std::string error;
  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  const auto before = ParamValues(*h->Plug());

  EXPECT_FALSE(bar->OnDrop(dropped.c_str()));
  EXPECT_EQ(ParamValues(*h->Plug()), before);
  EXPECT_TRUE(bar->mFilePath.empty());
  ExpectMessage("Could not load the preset: the path is longer than 2048 characters.");

  // The same through "Load preset ..." and "Save preset ...": refused, nothing read or written.
  h->QueueAnswer(dropped);
  ASSERT_TRUE(Choose("Load preset ..."));
  EXPECT_EQ(ParamValues(*h->Plug()), before);
  ExpectMessage("Could not load the preset: the path is longer than 2048 characters.");
  // Removing ".qvx" (4 characters) and adding "-saved.qvx" (10) gives 2054 characters, over the
  // limit, so no file may be created.
  const std::string saved = first.substr(0, first.size() - 4) + "-saved.qvx";
  h->QueueAnswer(saved);
  ASSERT_TRUE(Choose("Save preset ..."));
  struct stat st;
  EXPECT_NE(::stat(saved.c_str(), &st), 0);
  ExpectMessage("Could not save the preset: the path is longer than 2048 characters.");

  // The longest path the bar holds still loads.
  EXPECT_TRUE(bar->OnDrop(first.c_str()));
  EXPECT_FALSE(h->UI()->ShowingMessageBox());
  EXPECT_NEAR(Plain(kThreshold_dBFS), -11.0, 1e-6);
}

// The desktop's dialog program (a stand-in on PATH) answers with a file name that holds a newline:
// that exact file is saved and loaded, and the files named by the text before the newline are not
// touched.
TEST_F(PresetBarTest, DialogAnswerWithANewlineNamesThatExactFile)
{
  const std::string d = home->DataFolder();
  const std::string bin = d + "/bin", reply = d + "/reply";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  // The script prints the reply file, so the dialog's answer is whatever reply holds, newlines
  // included.
  k3test::WriteFile(bin + "/zenity", "#!/bin/sh\ncat \"" + reply + "\"\n");
  ASSERT_EQ(chmod((bin + "/zenity").c_str(), 0755), 0);
  // Sets an environment variable for the rest of the test and restores or removes it on scope
  // exit. path is destroyed after display, so each variable gets back its own old value.
  struct Env
  {
    const char* name;
    std::string old;
    bool had;
    Env(const char* n, const std::string& value) : name(n), had(std::getenv(n) != nullptr)
    {
      old = had ? std::getenv(n) : "";
      ::setenv(n, value.c_str(), 1);
    }
    ~Env() { had ? ::setenv(name, old.c_str(), 1) : ::unsetenv(name); }
  };
  // bin comes first on PATH so the script is found before any installed program of that name. If
  // PATH is unset, a fallback is used.
  const Env path("PATH", bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
  const Env display("DISPLAY", ":99");
  // With no answer function set, the bar's dialog runs the program found on PATH instead of taking
  // queued answers.
  h->UI()->SetFileDialogAnswerFunc(nullptr);

  const std::string keep = d + "/keep.qvx", keepText = k3test::PresetFileText("Keep", {{"Threshold", "-4"}});
  k3test::WriteFile(keep, keepText);
  // This file is named by the text before the newline of a later answer. Loading it would give -2
  // instead of -17.
  k3test::WriteFile(d + "/nl", k3test::PresetFileText("Cut", {{"Threshold", "-2"}}));
  const std::string chosen = d + "/keep\nnew.qvx";
  std::string error;
  ASSERT_TRUE(h->SetParam("Threshold=-13", error)) << error;
  // The reply ends in a newline that the dialog's output adds. Only that final newline may be
  // dropped, and the inner one must stay part of the name.
  k3test::WriteFile(reply, chosen + "\n");
  ASSERT_TRUE(Choose("Save preset ..."));
  EXPECT_FALSE(h->UI()->ShowingMessageBox());
  std::ifstream kept(keep);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), keepText) << "another preset was overwritten";
  struct stat st;
  EXPECT_EQ(::stat(chosen.c_str(), &st), 0);
  // No file named by the text before the newline was created.
  EXPECT_NE(::stat((d + "/keep").c_str(), &st), 0);

  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  // The reply file still holds chosen, so this load reads the file that was just saved.
  ASSERT_TRUE(Choose("Load preset ..."));
  EXPECT_NEAR(Plain(kThreshold_dBFS), -13.0, 1e-6);
  // The shown name is the chosen file's name without ".qvx", and the newline is kept.
  EXPECT_EQ(bar->CurrentPresetName(), "keep\nnew");

  k3test::WriteFile(d + "/nl\nname.qvx", k3test::PresetFileText("Whole", {{"Threshold", "-17"}}));
  k3test::WriteFile(reply, d + "/nl\nname.qvx\n");
  ASSERT_TRUE(Choose("Load preset ..."));
  EXPECT_NEAR(Plain(kThreshold_dBFS), -17.0, 1e-6) << "the file named by the first line was loaded";
}

// "Load preset ..." answered with a FIFO or a device: refused at once with the message, nothing
// changed; a failed save shows its message the same way.
TEST_F(PresetBarTest, LoadPresetAnsweredWithAFifoOrADeviceIsRefused)
{
  const std::string d = home->DataFolder();
  ASSERT_EQ(mkfifo((d + "/fifo.qvx").c_str(), 0600), 0);
  std::string error;
  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  const auto before = ParamValues(*h->Plug());
  {
    FifoWatchdog watchdog({d + "/fifo.qvx"});
    // A FIFO, a device whose reads never end and an empty device: each must be refused before its
    // contents are read.
    for (const std::string& path : {d + "/fifo.qvx", std::string("/dev/zero"), std::string("/dev/null")})
    {
      h->QueueAnswer(path);
      ASSERT_TRUE(Choose("Load preset ..."));
      EXPECT_EQ(ParamValues(*h->Plug()), before) << path;
      ExpectMessage("Could not load the preset: the file \"" + path + "\" is not a regular file.");
    }
    EXPECT_FALSE(watchdog.Fired()) << "a load waited on the FIFO";
  }
  // Its folders do not exist, so the write fails and the save reports "could not be written".
  const std::string unwritable = d + "/no/such/folder/x.qvx";
  h->QueueAnswer(unwritable);
  ASSERT_TRUE(Choose("Save preset ..."));
  ExpectMessage("Could not save the preset: the file \"" + unwritable + "\" could not be written.");
}

// Texts that are not UTF-8, on every route they reach the editor by: each is shown (its bytes
// that do not decode as stand-ins), kept byte for byte, and leaves every later text measured as
// before: the plug-in menu and a message box keep their widths.
class PresetBarOddTextTest : public PresetBarTest
{
protected:
  struct Widths
  {
    // menu is the plug-in menu header's width. box and boxText are the width of a fixed wrapped
    // message box and the height of its text area.
    float menu = 0.f, box = 0.f, boxText = 0.f;
  };
  // The plug-in menu's width and a wrapped message box's, each opened, painted and closed.
  Widths Measure()
  {
    Widths w;
    auto* menu = Ctrl<ISBInfoMenuZx>(kPluginMenuTag);
    EXPECT_NE(menu, nullptr);
    if (!menu)
      return w;
    // Opens the plug-in menu and lets one tick pass so the popup is laid out before its header
    // item is looked up.
    h->Click(menu->GetRECT().MW(), menu->GetRECT().MH());
    h->Tick(1);
    IRECT r;
    bool final = false;
    EXPECT_TRUE(h->UI()->FindPopupMenuItem(">> Plugin menu <<", r, final));
    w.menu = r.W();
    h->UI()->GetPopupMenuControl()->Dismiss();
    // A fixed message long enough to wrap, so that both its width and its text height depend on
    // how text is measured.
    h->UI()->ShowMessageBox("Could not load the preset: the file \"/home/someone/.local/share/Kelvane3/A rather "
                            "long preset name for the mix bus.qvx\" is not a regular file.",
                            "Preset", kMB_OK);
    h->Tick(1);
    IMessageBoxControl* box = h->UI()->GetMessageBoxControl();
    w.box = box->GetBoxRect().W();
    w.boxText = box->GetTextRect().H();
    EXPECT_GT(LitPixels(box->GetTextRect()), 100) << "the box's text is drawn";
    box->Close(kOK);
    return w;
  }
  // Pixels of the editor rectangle r that differ from the first pixel of its top row.
  int LitPixels(const IRECT& r) const
  {
    h->Paint(true);
    cairo_surface_t* s = h->Surface();
    cairo_surface_flush(s);
    const float scale = h->UI()->GetTotalScale();
    // Editor coordinates are scaled and truncated to surface pixels. Each pixel is read as 4
    // bytes, with rows stride bytes apart.
    const int x0 = static_cast<int>(r.L * scale), x1 = static_cast<int>(r.R * scale);
    const int y0 = static_cast<int>(r.T * scale), y1 = static_cast<int>(r.B * scale);
    const unsigned char* d = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Every pixel is compared against the rectangle's top-left pixel, so a plain background counts
    // 0.
    auto at = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(d + y * stride + x * 4); };
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        n += at(x, y) != at(x0, y0);
    return n;
  }
  // The editor rectangle r as painted.
  std::vector<uint32_t> Pixels(const IRECT& r) const
  {
    h->Paint(true);
    cairo_surface_t* s = h->Surface();
    cairo_surface_flush(s);
    const float scale = h->UI()->GetTotalScale();
    const unsigned char* d = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<uint32_t> px;
    for (int y = static_cast<int>(r.T * scale); y < static_cast<int>(r.B * scale); ++y)
      for (int x = static_cast<int>(r.L * scale); x < static_cast<int>(r.R * scale); ++x)
        px.push_back(*reinterpret_cast<const uint32_t*>(d + y * stride + x * 4));
    return px;
  }
  void ExpectWidthsAsBefore(const Widths& before)
  {
    const Widths after = Measure();
    EXPECT_FLOAT_EQ(after.menu, before.menu);
    EXPECT_FLOAT_EQ(after.box, before.box);
    EXPECT_FLOAT_EQ(after.boxText, before.boxText);
  }

  // Two bytes that do not decode as UTF-8. Used in names and paths to test every route that odd
  // text can take.
  const std::string kOdd = "\xFF\xFE";
  const std::string kOddName = "Bass " + kOdd + " Boost";
};

TEST_F(PresetBarOddTextTest, FifoAnsweredToLoadPresetIsRefusedWithItsNameShown)
{
  const Widths before = Measure();
  ASSERT_GT(before.menu, 100.f);
  // A text area taller than 17 shows that the reference message spans more than one line, so its
  // wrapping is part of what is compared later.
  ASSERT_GT(before.boxText, 17.f) << "the reference message wraps";
  const std::string fifo = home->DataFolder() + "/fi" + kOdd + "fo.qvx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  h->QueueAnswer(fifo);
  ASSERT_TRUE(Choose("Load preset ..."));
  // One tick lets the message box lay itself out before its text and button are measured.
  h->Tick(1);
  ASSERT_TRUE(h->UI()->ShowingMessageBox());
  IMessageBoxControl* box = h->UI()->GetMessageBoxControl();
  EXPECT_GT(LitPixels(box->GetTextRect()), 100) << "the message is drawn";
  EXPECT_GT(LitPixels(box->GetButtonRect(0)), 20) << "and its OK button";
  ExpectMessage("Could not load the preset: the file \"" + fifo + "\" is not a regular file.");
  ExpectWidthsAsBefore(before);
}

TEST_F(PresetBarOddTextTest, PresetWhoseNameIsNotUTF8LoadsAndItsNameIsShown)
{
  const Widths before = Measure();
  // standIns puts the replacement sequence in place of each of kOddName's two undecodable bytes.
  // The two names must therefore paint the same bar.
  const std::string standIns = "Bass \xEF\xBF\xBD\xEF\xBF\xBD Boost";
  auto load = [&](const std::string& name, const char* threshold) {
    const std::string file = home->DataFolder() + "/" + threshold + ".qvx";
    k3test::WriteFile(file, k3test::PresetFileText(name, {{"Threshold", threshold}}));
    h->QueueAnswer(file);
    ASSERT_TRUE(Choose("Load preset ..."));
    EXPECT_FALSE(h->UI()->ShowingMessageBox());
    EXPECT_NEAR(Plain(kThreshold_dBFS), std::stod(threshold), 1e-6);
    EXPECT_EQ(bar->CurrentPresetName(), name) << "the name keeps its bytes";
    // Moving the pointer away keeps hover effects out of the painted pixels compared below.
    h->Move(0.f, 0.f);
    h->Tick(1);
  };
  load(standIns, "-13");
  const std::vector<uint32_t> shown = Pixels(bar->GetRECT());
  load(kOddName, "-12");
  EXPECT_EQ(Pixels(bar->GetRECT()), shown) << "each byte that does not decode is drawn as a stand-in";
  // Its tooltip, wrapped and drawn.
  h->Move(bar->GetRECT().L + 40.f, bar->GetRECT().MH());
  // Forty ticks with the pointer on the name field let the tooltip come up.
  h->Tick(40);
  EXPECT_EQ(h->UI()->GetTooltipControl(), bar);
  EXPECT_EQ(std::string(bar->GetTooltip()), "Preset menu: " + kOddName);
  h->Move(0.f, 0.f);
  ExpectWidthsAsBefore(before);
}

TEST_F(PresetBarOddTextTest, UserPresetWhoseNameIsNotUTF8IsListedAndLoads)
{
  const Widths before = Measure();
  // Both files sit in the data folder, which the name field rescans, so each is listed under the
  // name it holds.
  k3test::WriteFile(home->DataFolder() + "/odd name.qvx", k3test::PresetFileText(kOddName, {{"Threshold", "-12"}}));
  k3test::WriteFile(home->DataFolder() + "/plain.qvx", k3test::PresetFileText("Plain", {{"Threshold", "-14"}}));
  ASSERT_TRUE(Choose(kOddName.c_str()));
  EXPECT_NEAR(Plain(kThreshold_dBFS), -12.0, 1e-6);
  EXPECT_EQ(bar->CurrentPresetName(), kOddName);
  ASSERT_TRUE(Choose("Plain")) << "every user preset stays in reach";
  EXPECT_NEAR(Plain(kThreshold_dBFS), -14.0, 1e-6);
  ExpectWidthsAsBefore(before);
}

TEST_F(PresetBarOddTextTest, DroppedPathThatIsNotUTF8IsTakenAsItCame)
{
  const Widths before = Measure();
  const std::string dropped = home->DataFolder() + "/dropped " + kOdd + ".qvx";
  k3test::WriteFile(dropped, k3test::PresetFileText("Dropped", {{"Threshold", "-21"}}));
  const std::string missing = home->DataFolder() + "/missing " + kOdd + ".qvx";
  // A missing file whose path holds undecodable bytes gets the usual "could not be read" message,
  // with its bytes quoted as they came.
  EXPECT_FALSE(bar->OnDrop(missing.c_str()));
  h->Tick(1);
  ExpectMessage("Could not load the preset: the file \"" + missing + "\" could not be read.");
  ExpectWidthsAsBefore(before);
  EXPECT_TRUE(bar->OnDrop(dropped.c_str()));
  // The stored path keeps the dropped bytes unchanged.
  EXPECT_EQ(bar->mFilePath, dropped);
  EXPECT_NEAR(Plain(kThreshold_dBFS), -21.0, 1e-6);
}

// A refusal that names a long path: the path is shortened in the middle, and the whole message and
// its OK button show in the editor, from its smallest size up; the glyphs of the path are the widest.
TEST(PresetBarLongPath, WholeRefusalAndItsButtonShowAtEverySize)
{
  TempDataHome home;
  std::string wideFolders;
  // Forty W's plus a slash make each segment 41 characters, so 42 segments give 1722 (41 × 41 =
  // 1681 is still under 1700). These folders do not exist, so every load fails with "could not be
  // read".
  while (wideFolders.size() < 1700)
    wideFolders += "/WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  std::string folders;
  // Segments of varied length, each naming its own offset, grow the path past 1900 characters
  // inside the data folder.
  while (folders.size() < 1900)
    folders += "/folder" + std::to_string(folders.size()) + "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
  const std::string paths[] = {
    home.DataFolder() + folders + "/Bass Boost final.qvx",
    wideFolders + "/" + std::string(251, 'W') + ".qvx", // file names hold up to 255 bytes
    wideFolders + "/" + std::string(251, '\xFF') + ".qvx",
    wideFolders + "/" + std::string(251, 'm') + ".qvx",
    home.DataFolder() + "/" + std::string(240, 'M') + ".qvx", // a folder short enough to keep
  };
  // Three editor sizes in width and height. A fresh harness for each gets its size through the GUI
  // parameters before opening.
  const std::pair<int, int> sizes[] = {{832, 328}, {1000, 500}, {2496, 1728}};
  for (const auto& [w, ht] : sizes)
  {
    k3shot::EditorHarness h(std::string(K3_BUNDLE_PATH) + "/Contents/Resources");
    std::string error;
    ASSERT_TRUE(h.Create(error)) << error;
    ASSERT_TRUE(h.SetParam("GUI width=" + std::to_string(w), error)) << error;
    ASSERT_TRUE(h.SetParam("GUI height=" + std::to_string(ht), error)) << error;
    ASSERT_TRUE(h.Open(error)) << error;
    ASSERT_EQ(h.UI()->Width(), w);
    ASSERT_EQ(h.UI()->Height(), ht);
    auto* bar = dynamic_cast<IBPresetMenuNewZx*>(h.UI()->GetControlWithTag(kPresetBarTag));
    ASSERT_NE(bar, nullptr);
    for (const std::string& path : paths)
    {
      ASSERT_LE(path.size(), kMaxPresetBarPathChars);
      h.QueueAnswer(path);
      h.Click(bar->GetRECT().L + 40.f, bar->GetRECT().MH());
      ASSERT_TRUE(h.ChooseMenu("Load preset ...", error)) << error;
      h.Tick(1);
      ASSERT_TRUE(h.UI()->ShowingMessageBox()) << path;
      IMessageBoxControl* box = h.UI()->GetMessageBoxControl();
      const std::string shown = box->Text();
      const std::string name = path.substr(path.rfind('/') + 1);
      // The message starts with the path's first 40 characters verbatim, whatever is cut later.
      EXPECT_EQ(shown.rfind("Could not load the preset: the file \"" + path.substr(0, 40), 0), 0u) << shown;
      // When the last slash lies beyond character 40, the folders in between are cut and ".../"
      // marks the cut.
      if (path.rfind('/') > 40)
      {
        EXPECT_NE(shown.find(".../"), std::string::npos) << shown;
      }
      // A file name of at most kMessageNameChars characters is shown whole, right before the end
      // of the message.
      if (name.size() <= k3state::kMessageNameChars)
      {
        EXPECT_NE(shown.find("/" + name + "\" could not be read."), std::string::npos) << shown;
      }
      EXPECT_LT(shown.size(), 400u);
      const IRECT editor = h.UI()->GetBounds(), boxRect = box->GetBoxRect(), text = box->GetTextRect();
      const IRECT ok = box->GetButtonRect(0);
      EXPECT_TRUE(editor.Contains(boxRect)) << w << "x" << ht;
      EXPECT_TRUE(boxRect.Contains(text)) << w << "x" << ht << " " << path.substr(0, 60);
      EXPECT_TRUE(boxRect.Contains(ok)) << w << "x" << ht;
      // The text area must end above the OK button, so no part of the message is hidden under it.
      EXPECT_LE(text.B, ok.T) << w << "x" << ht << ": the text runs under the OK button; " << path.substr(0, 60);
      box->Close(kOK);
    }
  }
}

TEST_F(PresetBarTest, MenuListsCategoriesAndHoverWhitensName)
{
  ClickName();
  ASSERT_TRUE(h->UI()->ShowingPopupMenu());
  const IPopupMenu& m = bar->mMenu;
  // Items 0, 2, 3, 5 and 6 are checked by index, so inserting an item before them shifts these
  // expected positions.
  EXPECT_STREQ(m.GetItemText(0), ">> Preset menu <<");
  EXPECT_STREQ(m.GetItemText(2), "Load preset ...");
  EXPECT_STREQ(m.GetItemText(3), "Reset to default");
  EXPECT_STREQ(m.GetItemText(5), "Save preset ...");
  EXPECT_STREQ(m.GetItemText(6), "Save as default");
  bool bass = false;
  // The Bass category must show as an item with that text that opens a submenu, not as a plain
  // item.
  for (int i = 0; i < m.NItems(); ++i)
    bass = bass || (std::string(m.GetItemText(i)) == "Bass" && m.GetItem(i)->GetSubmenu());
  EXPECT_TRUE(bass);
  EXPECT_EQ(std::string(bar->GetTooltip()).rfind("Preset menu: ", 0), 0u);
}

} // namespace k3test
