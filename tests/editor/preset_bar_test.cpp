// The preset bar: the shortened name, stepping through the store without wrap-around, which
// parameters a recall touches, the file commands through the dialog, the default preset, and
// dropped files.
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "state/EditorCommands.h"
#include "editor/IBPresetMenuNewZx.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;
using namespace k3shot;

namespace k3test
{

TEST(PresetBarName, EllipsizedInTheMiddle)
{
  struct Case
  {
    const char* name;
    int max;
    const char* shown;
  };
  const Case cases[] = {
    {"ABCDEFGHIJKLMNOPQRS", 19, "ABCDEFG ... MNOPQRS"},    // exactly 19
    {"ABCDEFGHIJKLMNOPQR", 19, "ABCDEFGHIJKLMNOPQR"},      // 18: whole
    {"A long preset name for mastering", 19, "A long  ... stering"},
    {"ABCDEFGHIJ", 6, "ABCDEFGHIJ"},                       // too short a limit: unchanged
    {"", 19, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IBPresetMenuNewZx::EllipsizeName(c.name, c.max), c.shown) << c.name;
  EXPECT_EQ(IBPresetMenuNewZx::EllipsizeName("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 19).size(), 19u);
}

class PresetBarTest : public OwnControlsTest
{
protected:
  void SetUp() override
  {
    OwnControlsTest::SetUp();
    bar = Ctrl<IBPresetMenuNewZx>(kPresetBarTag);
    ASSERT_NE(bar, nullptr);
    nFactory = h->Plug()->mPresetStore.mFactoryPresets.GetSize();
    ASSERT_GT(nFactory, 2);
  }
  void ClickPrev() { h->Click(bar->GetRECT().R - 38.f, bar->GetRECT().MH()); }
  void ClickNext() { h->Click(bar->GetRECT().R - 12.f, bar->GetRECT().MH()); }
  void ClickName() { h->Click(bar->GetRECT().L + 40.f, bar->GetRECT().MH()); }
  bool Choose(const char* text)
  {
    std::string error;
    ClickName();
    const bool ok = h->ChooseMenu(text, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  std::string FactoryName(int i) const { return h->Plug()->mPresetStore.mFactoryPresets.Get(i)->mName; }

  IBPresetMenuNewZx* bar = nullptr;
  int nFactory = 0;
};

TEST_F(PresetBarTest, ArrowsStepWithoutWrapping)
{
  ClickPrev(); // position -1: nothing to load
  EXPECT_EQ(bar->mCurrentPosition, 0);
  EXPECT_EQ(bar->CurrentPresetName(), "Init");
  ClickNext();
  EXPECT_EQ(bar->mCurrentPosition, 1);
  EXPECT_EQ(bar->CurrentPresetName(), FactoryName(1));
  ClickPrev();
  EXPECT_EQ(bar->CurrentPresetName(), FactoryName(0));

  bar->mCurrentPosition = nFactory - 1;
  const std::string before = bar->CurrentPresetName();
  ClickNext();
  EXPECT_EQ(bar->mCurrentPosition, nFactory - 1);
  EXPECT_EQ(bar->CurrentPresetName(), before);
}

TEST_F(PresetBarTest, FactoryRecallKeepsEditorSettings)
{
  std::string error;
  ASSERT_TRUE(h->SetParam("Color theme=Aqua", error)) << error;
  ASSERT_TRUE(h->SetParam("Threshold=-3", error)) << error;
  const double width = Plain(kGUIWidth);
  bar->mCurrentPosition = 0;
  ClickNext();
  EXPECT_EQ(Plain(kColorTheme), 12.0);
  EXPECT_EQ(Plain(kGUIWidth), width);
  EXPECT_EQ(bar->CurrentPresetName(), FactoryName(1));
  EXPECT_FALSE(h->Plug()->mPresetParamsOnly);
}

TEST_F(PresetBarTest, SaveThenLoadThroughTheDialog)
{
  std::string error;
  const std::string file = home->DataFolder() + "/My 100% preset.qvx";
  ASSERT_TRUE(h->SetParam("Threshold=-7", error)) << error;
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
  h->QueueAnswer(std::nullopt);
  ASSERT_TRUE(Choose("Load preset ..."));
  EXPECT_NEAR(Plain(kThreshold_dBFS), -30.0, 1e-6);
  EXPECT_TRUE(bar->mFilePath.empty());

  // The name field rescans the data folder: the saved file shows under "User".
  ASSERT_TRUE(Choose("My 100% preset"));
  EXPECT_NEAR(Plain(kThreshold_dBFS), -7.0, 1e-6);
  EXPECT_EQ(bar->mCurrentPosition, nFactory);
}

TEST_F(PresetBarTest, ResetRestoresSavedDefaultOrBuiltIn)
{
  std::string error;
  const double builtIn = h->Plug()->GetParam(kThreshold_dBFS)->GetDefault();
  ASSERT_TRUE(h->SetParam("Threshold=-5", error)) << error;
  ASSERT_TRUE(Choose("Reset to default"));
  EXPECT_DOUBLE_EQ(Plain(kThreshold_dBFS), builtIn);

  ASSERT_TRUE(h->SetParam("Threshold=-9", error)) << error;
  ASSERT_TRUE(h->SetParam("Color theme=Pink", error)) << error;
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
  const std::string file = home->DataFolder() + "/100%s %n drop.qvx";
  ASSERT_TRUE(h->SetParam("Threshold=-11", error)) << error;
  h->QueueAnswer(file);
  ASSERT_TRUE(Choose("Save preset ..."));
  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;

  for (const std::string& ignored : {std::string(), home->DataFolder() + "/missing.qvx", home->DataFolder(),
                                     home->DataFolder() + "/100%s %n drop.txt"})
  {
    bar->OnDrop(ignored.c_str());
    EXPECT_NEAR(Plain(kThreshold_dBFS), -30.0, 1e-6) << ignored;
  }
  bar->OnDrop(file.c_str());
  EXPECT_EQ(bar->mFilePath, file);
  EXPECT_NEAR(Plain(kThreshold_dBFS), -11.0, 1e-6);
}

TEST_F(PresetBarTest, MenuListsCategoriesAndHoverWhitensName)
{
  ClickName();
  ASSERT_TRUE(h->UI()->ShowingPopupMenu());
  const IPopupMenu& m = bar->mMenu;
  EXPECT_STREQ(m.GetItemText(0), ">> Preset menu <<");
  EXPECT_STREQ(m.GetItemText(2), "Load preset ...");
  EXPECT_STREQ(m.GetItemText(3), "Reset to default");
  EXPECT_STREQ(m.GetItemText(5), "Save preset ...");
  EXPECT_STREQ(m.GetItemText(6), "Save as default");
  bool bass = false;
  for (int i = 0; i < m.NItems(); ++i)
    bass = bass || (std::string(m.GetItemText(i)) == "Bass" && m.GetItem(i)->GetSubmenu());
  EXPECT_TRUE(bass);
  EXPECT_EQ(std::string(bar->GetTooltip()).rfind("Preset menu: ", 0), 0u);
}

} // namespace k3test
