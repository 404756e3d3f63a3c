// The colour themes: the thirteen accents, the background gradient and which style colours of
// which controls take the accent.
#include "editor/EditorBuilder.h"
#include "editor/IVKnobControlZx.h"
#include "editor/IVPanelControlZx.h"
#include "editor/IVTabSwitchControlZx.h"
#include "editor/IVToggleControlZxNew.h"
#include "editor/ThemeColors.h"
#include "platform/igraphics/IControls.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;
using namespace k3shot;

namespace k3test
{

TEST(HexColor, NumberSignAndSixDigits)
{
  struct Case
  {
    const char* text;
    int alpha;
    IColor colour;
  };
  // IColor takes alpha first, then red, green and blue, so each expected colour starts with the
  // case's alpha.
  const Case cases[] = {{"#b4b7bc", 255, {255, 180, 183, 188}},
                        {"#000000", 128, {128, 0, 0, 0}},
                        {"#FFfFff", 0, {0, 255, 255, 255}},
                        {"#a67500", 255, {255, 166, 117, 0}},
                        {"", 255, {255, 0, 0, 0}},
                        {"b4b7bc", 255, {255, 0, 0, 0}}};
  // HexColorStrToIColor reads a number sign and six hex digits in either case, and takes the alpha
  // as a separate argument; text without the number sign gives black at that alpha. For example,
  // "#b4b7bc" gives b4 = 180, b7 = 183 and bc = 188.
  for (const Case& c : cases)
    EXPECT_TRUE(k3editor::HexColorStrToIColor(c.text, c.alpha) == c.colour) << c.text;
}

TEST_F(OwnControlsTest, ThirteenThemesInParameterOrder)
{
  const Kelvane3& p = *h->Plug();
  const iplug::IParam* theme = p.GetParam(kColorTheme);
  // Both sizes are asserted first, so the loop below can index either list up to 12 without
  // running past its end.
  ASSERT_EQ(p.mThemeColors.size(), 13u);
  ASSERT_EQ(theme->NDisplayTexts(), 13);
  struct Row
  {
    const char* name;
    IColor colour;
  };
  const Row rows[13] = {{"Purple", {255, 166, 117, 216}}, {"Red", {255, 192, 96, 96}},
                        {"Green", {255, 96, 192, 96}},    {"Blue", {255, 96, 96, 192}},
                        {"Cayman", {255, 96, 192, 192}},  {"Buttercup", {255, 192, 192, 96}},
                        {"Violet", {255, 192, 96, 192}},  {"Swamp", {255, 176, 176, 128}},
                        {"Vossel", {255, 128, 176, 176}}, {"Brinet", {255, 176, 128, 176}},
                        {"Pink", {255, 254, 107, 177}},   {"Orange", {255, 255, 200, 106}},
                        {"Aqua", {255, 106, 203, 255}}};
  // The test requires index i of the parameter's display texts and index i of mThemeColors to name
  // the same theme.
  for (int i = 0; i < 13; ++i)
  {
    EXPECT_STREQ(theme->GetDisplayText(i), rows[i].name);
    EXPECT_TRUE(p.mThemeColors[static_cast<size_t>(i)] == rows[i].colour) << rows[i].name;
  }
}

TEST_F(OwnControlsTest, ThemeRecoloursAccentGradientAndOnlyTheThemedColours)
{
  Kelvane3& p = *h->Plug();
  auto* knob = Ctrl<IVKnobControlZx>(kOwnKnobLevel);
  auto* toggle = Ctrl<IVToggleControlZxNew>(kOwnToggleBypass);
  auto* view = Ctrl<IVTabSwitchControlZx>(kOwnViewSwitch);
  auto* tabBar = Ctrl<IVTabSwitchControl>(kThemeTabBarTag);
  auto* panel = Ctrl<IVPanelControlZx>(kThemeAccentPanelTag);
  ASSERT_TRUE(knob && toggle && view && tabBar && panel);
  // These colours are read before any theme change, so the later checks show that they were left
  // as they were.
  const IColor knobPressed = knob->GetColor(kPR), knobFG = knob->GetColor(kFG), toggleFG = toggle->GetColor(kFG);

  std::string error;
  ASSERT_TRUE(h->SetParam("Color theme=Vossel", error)) << error;
  // The test applies the theme itself, after setting the parameter and before reading any colour.
  p.ApplyColorTheme(h->UI());
  const IColor vossel(255, 128, 176, 176);
  EXPECT_TRUE(p.mAccentColor == vossel);

  // dynamic_cast yields null if the control at mBackgroundControlIndex is not a panel, and the
  // next assertion catches that.
  auto* bg = dynamic_cast<IVPanelControlZx*>(h->UI()->GetControl(p.mBackgroundControlIndex));
  ASSERT_NE(bg, nullptr);
  const IPattern& grad = bg->GetPattern();
  // The gradient has two stops and runs vertically, from the accent at y 0 to a fixed dark colour
  // at the GUI's full height.
  ASSERT_EQ(grad.mNStops, 2);
  EXPECT_TRUE(grad.mStops[0].mColor == vossel);
  EXPECT_TRUE(grad.mStops[1].mColor == IColor(255, 23, 25, 27));
  EXPECT_EQ(grad.mY1, 0.f);
  EXPECT_EQ(grad.mY2, static_cast<float>(p.mGUIHeight));

  // Each control takes the accent in its own style colour: kX1 for the knob, kPR for the switches
  // and tab switches, and the frame for the accent panel.
  EXPECT_TRUE(knob->GetColor(kX1) == vossel);
  EXPECT_TRUE(knob->GetColor(kPR) == knobPressed); // a knob is no switch
  EXPECT_TRUE(knob->GetColor(kFG) == knobFG);
  EXPECT_TRUE(toggle->GetColor(kPR) == vossel);
  EXPECT_TRUE(toggle->GetColor(kFG) == toggleFG);
  EXPECT_TRUE(view->GetColor(kPR) == vossel);
  EXPECT_TRUE(tabBar->GetColor(kX1) == p.mColorLabel); // the tab bar keeps the label colour
  EXPECT_TRUE(tabBar->GetColor(kPR) == vossel);
  EXPECT_TRUE(panel->GetFrameColor() == vossel);

  // A second theme replaces the first rather than mixing with it, and the tab bar's kX1 still
  // follows the label colour.
  ASSERT_TRUE(h->SetParam("Color theme=Aqua", error)) << error;
  p.ApplyColorTheme(h->UI());
  EXPECT_TRUE(knob->GetColor(kX1) == IColor(255, 106, 203, 255));
  EXPECT_TRUE(tabBar->GetColor(kX1) == p.mColorLabel);
}

} // namespace k3test
