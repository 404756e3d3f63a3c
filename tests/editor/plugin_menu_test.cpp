// The plug-in menu: what each kind of entry does, the submenu pick the commands read, check marks
// that follow the parameters, and what "open" entries may reach.
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "state/EditorCommands.h"
#include "editor/ISBInfoMenuZx.h"
#include "editor/PluginMenuTable.h"
#include "platform/igraphics/IMessageBoxControl.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;
using namespace k3shot;

namespace k3test
{

// The menu control is looked up by tag once per test. Every Choose clicks it open again, so the
// popup is rebuilt from the current parameter values.
class PluginMenuTest : public OwnControlsTest
{
protected:
  void SetUp() override
  {
    OwnControlsTest::SetUp();
    menu = Ctrl<ISBInfoMenuZx>(kPluginMenuTag);
    ASSERT_NE(menu, nullptr);
  }
  // Returns false and records a failure when no item has the text, so callers can stop with
  // ASSERT.
  bool Choose(const char* text)
  {
    std::string error;
    h->Click(menu->GetRECT().MW(), menu->GetRECT().MH());
    const bool ok = h->ChooseMenu(text, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // Searches only the top level of the popup built by the last click, and returns null when no
  // item has the text.
  const IPopupMenu::Item* RootItem(const char* text) const
  {
    for (int i = 0; i < menu->mMenu.NItems(); ++i)
      if (std::string(menu->mMenu.GetItemText(i)) == text)
        return menu->mMenu.GetItem(i);
    return nullptr;
  }

  ISBInfoMenuZx* menu = nullptr;
};

TEST_F(PluginMenuTest, TableHasTheEntriesInOrder)
{
  // The table has 38 rows; spot checks pin the first, the last and two in between.
  ASSERT_EQ(menu->mItems.size(), 38u);
  EXPECT_STREQ(menu->mItems[0].text, "About ...");
  EXPECT_STREQ(menu->mItems[7].text, "Auto update check");
  EXPECT_STREQ(menu->mItems[23].text, "150%");
  EXPECT_STREQ(menu->mItems[37].text, "Spectrum area mode");
  EXPECT_STREQ(menu->mItems[3].address, menu->mItems[4].address); // change log and download
  h->Click(menu->GetRECT().MW(), menu->GetRECT().MH());
  ASSERT_TRUE(h->UI()->ShowingPopupMenu());
  // The built popup opens with a title and a separator before the table's entries.
  EXPECT_STREQ(menu->mMenu.GetItemText(0), ">> Plugin menu <<");
  EXPECT_TRUE(menu->mMenu.GetItem(1)->GetIsSeparator());
  ASSERT_NE(RootItem("Fixed GUI scale"), nullptr);
  EXPECT_EQ(RootItem("Fixed GUI scale")->GetSubmenu()->NItems(), 9);
  EXPECT_EQ(RootItem("GUI layout")->GetSubmenu()->NItems(), 4);
}

TEST_F(PluginMenuTest, SubmenuPickIsStoredBeforeItsCommandRuns)
{
  // "150%" is the third item of its submenu. Its index, 2, is stored before the scale command
  // reads it.
  ASSERT_TRUE(Choose("150%"));
  EXPECT_EQ(menu->mLastSubmenuIndex, 2);
  EXPECT_DOUBLE_EQ(Plain(kGUIScale), 1.5);
  // "Minimum" is also third in its submenu. Its command sets the minimum height of 328.
  ASSERT_TRUE(Choose("Minimum"));
  EXPECT_EQ(menu->mLastSubmenuIndex, 2);
  EXPECT_EQ(Plain(kGUIHeight), 328.0);
}

TEST_F(PluginMenuTest, ToggleEntryFlipsParameterAsOneEditAndFollowsIt)
{
  const double start = Plain(kToggleTooltips);
  ASSERT_TRUE(Choose("Tooltips"));
  EXPECT_EQ(Plain(kToggleTooltips), 1.0 - start);
  EXPECT_EQ(EditsOf(kToggleTooltips), "bpe");
  // The menu is opened again so that the check mark is rebuilt from the new value. It is checked
  // exactly when the value started at 0.
  h->Click(menu->GetRECT().MW(), menu->GetRECT().MH());
  EXPECT_EQ(RootItem("Tooltips")->GetChecked(), start == 0.0);
}

TEST_F(PluginMenuTest, ChoosingTheCheckedChoiceInformsNobody)
{
  // The choice is looked up by its current display text, so the test holds for any current mode.
  const int current = static_cast<int>(Plain(kSpectrumAreaMode));
  const char* text = h->Plug()->GetParam(kSpectrumAreaMode)->GetDisplayText(current);
  ASSERT_TRUE(Choose(text));
  EXPECT_EQ(EditsOf(kSpectrumAreaMode), "");
  EXPECT_TRUE(RootItem("Spectrum area mode")->GetSubmenu()->IsItemChecked(current));
}

TEST_F(PluginMenuTest, TitleDoesNothingCommandsRaiseRequests)
{
  ASSERT_TRUE(Choose("About ..."));
  EXPECT_EQ(h->Plug()->mAboutRequest, 1);
  h->Plug()->mAboutRequest = 0;
  // The title row, item 0, is fed in directly as if it had been chosen. It must raise no request,
  // no edit and no open.
  menu->mMenu.SetChosenItemIdx(0);
  menu->OnPopupMenuSelection(&menu->mMenu, 0);
  EXPECT_TRUE(h->HostEdits().empty());
  EXPECT_TRUE(h->OpenedURLs().empty());
  EXPECT_EQ(h->Plug()->mAboutRequest, 0);
}

TEST_F(PluginMenuTest, ChangeLogAndDownloadOpenTheSiteAddress)
{
  ASSERT_TRUE(Choose("Change log ..."));
  ASSERT_TRUE(Choose("Download ..."));
  ASSERT_EQ(h->OpenedURLs().size(), 2u);
  EXPECT_EQ(h->OpenedURLs()[0], "https://www.zentara-audio.example/products/kelvane#Changelog");
  EXPECT_EQ(h->OpenedURLs()[1], h->OpenedURLs()[0]);
}

// The manual as the build puts it into the bundle, resolved as the menu resolves it.
std::string BundledManual()
{
  char real[PATH_MAX];
  const std::string path = std::string(K3_BUNDLE_PATH) + "/Contents/Resources/manual.html";
  // When the path cannot be resolved, the unresolved path is used instead.
  return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

TEST_F(PluginMenuTest, DataFolderAndTheBundledManualOpen)
{
  ASSERT_TRUE(Choose("Open data folder ..."));
  ASSERT_EQ(h->OpenedURLs().size(), 1u);
  EXPECT_EQ(h->OpenedURLs()[0], home->DataFolder());

  ASSERT_TRUE(Choose("Open manual ..."));
  ASSERT_EQ(h->OpenedURLs().size(), 2u);
  EXPECT_EQ(h->OpenedURLs()[1], BundledManual());
  // The opener handled the file, so no message box follows.
  EXPECT_FALSE(h->UI()->ShowingMessageBox());
}

TEST_F(PluginMenuTest, ManualMissingSaysSo)
{
  const std::string missing = home->DataFolder() + "/manual.html";
  // The row is pointed at a file that does not exist. The string lives until the end of the test,
  // as long as the row uses it.
  for (IPluginMenuItem& row : menu->mItems)
    if (row.text && std::string(row.text) == "Open manual ...")
      row.address = missing.c_str();
  ASSERT_TRUE(Choose("Open manual ..."));
  EXPECT_TRUE(h->OpenedURLs().empty());
  ASSERT_TRUE(h->UI()->ShowingMessageBox());
  EXPECT_EQ(h->UI()->GetMessageBoxControl()->Text(), "Not found:\n" + missing);
}

TEST_F(PluginMenuTest, ManualInTheDataFolderServesWhenTheBundleHasNone)
{
  const std::string manual = home->DataFolder() + "/manual.html";
  std::ofstream(manual) << "<p>manual</p>\n";
  // A bundle without a manual falls back to the one in the data folder. A bundle that has one
  // wins. With an empty data folder the bundle's path is given even though the file is missing.
  EXPECT_EQ(FindManualPath("/nonexistent", home->DataFolder().c_str()), manual);
  EXPECT_EQ(FindManualPath((std::string(K3_BUNDLE_PATH) + "/Contents/Resources").c_str(), home->DataFolder().c_str()),
            (std::string(K3_BUNDLE_PATH) + "/Contents/Resources") + "/manual.html");
  EXPECT_EQ(FindManualPath("/nonexistent", ""), "/nonexistent/manual.html");
}

TEST(BundledManual, IsHtmlWithThePicturesItShows)
{
  std::ifstream in(BundledManual());
  ASSERT_TRUE(in) << "the bundle holds " << BundledManual();
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("<title>Kelvane3 manual</title>"), std::string::npos);
  EXPECT_NE(html.find("<h2>The editor</h2>"), std::string::npos);
  EXPECT_EQ(html.find("instructions"), std::string::npos) << "the performance log stays out of it";
  // Every picture it shows lies beside it.
  int pictures = 0;
  // Each search starts one past the last match, so every img tag is visited once.
  for (size_t at = html.find("<img src=\""); at != std::string::npos; at = html.find("<img src=\"", at + 1))
  {
    // The name starts 10 characters past the match, the length of the img tag's opening up to its
    // first quote, and ends at the next quote.
    const size_t start = at + 10, end = html.find('"', start);
    const std::string name = html.substr(start, end - start);
    struct stat st;
    // Each picture is looked for beside the manual in Resources.
    EXPECT_EQ(::stat((std::string(K3_BUNDLE_PATH) + "/Contents/Resources/" + name).c_str(), &st), 0) << name;
    ++pictures;
  }
  EXPECT_EQ(pictures, 3);
}

// Its reader has the bundle, not the source: it says where the bundle and the user's files go, and
// names none of the build's folders or tools.
TEST(BundledManual, SpeaksToSomeoneWhoHasTheBundle)
{
  std::ifstream in(BundledManual());
  ASSERT_TRUE(in);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // These are the install and data paths a reader needs to see.
  for (const char* said : {"~/.vst3/", "~/.local/share/Kelvane3", "XDG_DATA_HOME", "VST3/default.qvx", "Typing a value"})
    EXPECT_NE(html.find(said), std::string::npos) << said;
  for (const char* unsaid : {"scripts/", "build/", "k3host", "k3shot"})
    EXPECT_EQ(html.find(unsaid), std::string::npos) << unsaid;
}

TEST_F(PluginMenuTest, WithoutAnOpenerEachOpenEntryShowsWhatToOpen)
{
  // With the opener reported missing, each open shows a message box with the target in it.
  h->SetOpenerMissing(true);
  const std::string site = "https://www.zentara-audio.example/products/kelvane#Changelog";
  struct Case
  {
    const char* entry;
    std::string target;
    const char* how;
  };
  const Case cases[] = {
    {"Change log ...", site, "Open this address in a web browser:"},
    {"Download ...", site, "Open this address in a web browser:"},
    {"Open data folder ...", home->DataFolder(), "Open this folder in a file manager:"},
    {"Open manual ...", BundledManual(), "Open this file:"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.entry);
    ASSERT_TRUE(Choose(c.entry));
    ASSERT_TRUE(h->UI()->ShowingMessageBox()) << "the user is told where to go";
    const IMessageBoxControl* box = h->UI()->GetMessageBoxControl();
    EXPECT_EQ(box->Title(), c.entry);
    EXPECT_EQ(box->Text(), std::string("No program to open it was found (xdg-open).\n") + c.how + "\n" + c.target);
    if (c.target == BundledManual()) // the longest line: a picture to look at
    {
      std::string error;
      // The manual's box is written to a PNG in the build folder.
      ASSERT_TRUE(h->WritePNG(K3_BUILD_DIR "/no-opener-box.png", error)) << error;
    }
    std::string error;
    // Return closes the box so that the next case starts with none showing.
    ASSERT_TRUE(h->Key("Return", error)) << error;
    EXPECT_FALSE(h->UI()->ShowingMessageBox());
  }
  // Four cases give four recorded URLs, one per entry.
  EXPECT_EQ(h->OpenedURLs().size(), 4u) << "each was offered to the opener first";
}

TEST_F(PluginMenuTest, OpenRulesAdmitOnlyTheSiteAndTheFolders)
{
  const std::string data = home->DataFolder();
  const std::string inside = data + "/a file.qvx";
  std::ofstream(inside) << "x";
  // The link lies inside the data folder but points outside it.
  ASSERT_EQ(::symlink("/etc/passwd", (data + "/link").c_str()), 0);
  PluginMenuOpenRules rules;
  rules.folders = {data};
  rules.sitePrefix = "https://www.zentara-audio.example";
  struct Case
  {
    std::string target;
    bool allowed;
  };
  const Case cases[] = {
    {"https://www.zentara-audio.example/products/kelvane#Changelog", true},
    {"https://www.zentara-audio.example", true},
    {"https://www.zentara-audio.example.evil.test/x", false},
    {"https://www.zentara-audio.example/a b", false},
    {"http://www.zentara-audio.example/products", false},
    {"https://other.example/", false},
    {inside, true},
    {"file://" + inside, true},
    {data, true},
    {data + "/../../etc/passwd", false},
    {data + "/link", false},
    {data + "/missing.qvx", false},
    {"relative/path", false},
    {"/etc/passwd", false},
    {"javascript:alert(1)", false},
    {"", false},
  };
  for (const Case& c : cases)
  {
    std::string path;
    // path receives the target as it will be opened; only the yes or no is checked.
    EXPECT_EQ(PluginMenuMayOpen(rules, c.target.c_str(), path), c.allowed) << c.target;
  }
}

} // namespace k3test
