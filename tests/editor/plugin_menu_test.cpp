// The plug-in menu: what each kind of entry does, the submenu pick the commands read, check marks
// that follow the parameters, and what "open" entries may reach.
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "state/EditorCommands.h"
#include "editor/ISBInfoMenuZx.h"
#include "editor/PluginMenuTable.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;
using namespace k3shot;

namespace k3test
{

class PluginMenuTest : public OwnControlsTest
{
protected:
  void SetUp() override
  {
    OwnControlsTest::SetUp();
    menu = Ctrl<ISBInfoMenuZx>(kPluginMenuTag);
    ASSERT_NE(menu, nullptr);
  }
  bool Choose(const char* text)
  {
    std::string error;
    h->Click(menu->GetRECT().MW(), menu->GetRECT().MH());
    const bool ok = h->ChooseMenu(text, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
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
  ASSERT_EQ(menu->mItems.size(), 38u);
  EXPECT_STREQ(menu->mItems[0].text, "About ...");
  EXPECT_STREQ(menu->mItems[7].text, "Auto update check");
  EXPECT_STREQ(menu->mItems[23].text, "150%");
  EXPECT_STREQ(menu->mItems[37].text, "Spectrum area mode");
  EXPECT_STREQ(menu->mItems[3].address, menu->mItems[4].address); // change log and download
  h->Click(menu->GetRECT().MW(), menu->GetRECT().MH());
  ASSERT_TRUE(h->UI()->ShowingPopupMenu());
  EXPECT_STREQ(menu->mMenu.GetItemText(0), ">> Plugin menu <<");
  EXPECT_TRUE(menu->mMenu.GetItem(1)->GetIsSeparator());
  ASSERT_NE(RootItem("Fixed GUI scale"), nullptr);
  EXPECT_EQ(RootItem("Fixed GUI scale")->GetSubmenu()->NItems(), 9);
  EXPECT_EQ(RootItem("GUI layout")->GetSubmenu()->NItems(), 4);
}

TEST_F(PluginMenuTest, SubmenuPickIsStoredBeforeItsCommandRuns)
{
  ASSERT_TRUE(Choose("150%"));
  EXPECT_EQ(menu->mLastSubmenuIndex, 2);
  EXPECT_DOUBLE_EQ(Plain(kGUIScale), 1.5);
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
  h->Click(menu->GetRECT().MW(), menu->GetRECT().MH());
  EXPECT_EQ(RootItem("Tooltips")->GetChecked(), start == 0.0);
}

TEST_F(PluginMenuTest, ChoosingTheCheckedChoiceInformsNobody)
{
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

TEST_F(PluginMenuTest, DataFolderOpensManualMissingSaysSo)
{
  ASSERT_TRUE(Choose("Open data folder ..."));
  ASSERT_EQ(h->OpenedURLs().size(), 1u);
  EXPECT_EQ(h->OpenedURLs()[0], home->DataFolder());

  ASSERT_TRUE(Choose("Open manual ..."));
  EXPECT_EQ(h->OpenedURLs().size(), 1u);
  EXPECT_TRUE(h->UI()->ShowingMessageBox());
}

TEST_F(PluginMenuTest, ManualInTheDataFolderOpens)
{
  const std::string manual = home->DataFolder() + "/Kelvane3 manual.pdf";
  std::ofstream(manual) << "%PDF-1.4\n";
  EXPECT_EQ(FindManualPath("/nonexistent", home->DataFolder().c_str(), "Kelvane3"), manual);
  ASSERT_TRUE(Choose("Open manual ..."));
  ASSERT_EQ(h->OpenedURLs().size(), 1u);
  EXPECT_EQ(h->OpenedURLs()[0], manual);
}

TEST_F(PluginMenuTest, OpenRulesAdmitOnlyTheSiteAndTheFolders)
{
  const std::string data = home->DataFolder();
  const std::string inside = data + "/a file.qvx";
  std::ofstream(inside) << "x";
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
    EXPECT_EQ(PluginMenuMayOpen(rules, c.target.c_str(), path), c.allowed) << c.target;
  }
}

} // namespace k3test
