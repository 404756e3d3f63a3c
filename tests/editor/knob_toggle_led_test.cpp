// The knob with live level, the push toggle and the activity LED.
#include <cmath>

#include "editor/ILEDControlZx.h"
#include "editor/IVKnobControlZx.h"
#include "editor/IVToggleControlZxNew.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;
using namespace k3shot;

namespace k3test
{

// The arc is drawn to the live level in mLevel, not to the value; a level of 0 puts its end at the
// start anchor of -135 degrees.
TEST_F(OwnControlsTest, KnobArcShowsLevelWhilePointerShowsValue)
{
  auto* knob = Ctrl<IVKnobControlZx>(kOwnKnobLevel);
  ASSERT_NE(knob, nullptr);
  knob->mLevel = 0.f;
  EXPECT_FLOAT_EQ(knob->GetTrackAngle(), -135.f); // zero-length arc at the start anchor

  const double before = knob->GetValue();
  const IRECT w = knob->GetWidgetBounds();
  // Dragging 40 pixels upward raises the knob's value.
  h->Drag(w.MW(), w.MH(), w.MW(), w.MH() - 40.f, IMouseMod());
  EXPECT_GT(knob->GetValue(), before);
  EXPECT_FLOAT_EQ(knob->GetTrackAngle(), -135.f); // the arc waits for the idle work
  // The drag reaches the host as one gesture: its edits open with 'b' and close with 'e', with the
  // value changes between them.
  EXPECT_EQ(EditsOf(kThreshold_dBFS).front(), 'b');
  EXPECT_EQ(EditsOf(kThreshold_dBFS).back(), 'e');

  // The arc spans 270 degrees from -135, so a level of 0.5 ends it at -135 + 0.5 * 270 = 0.
  knob->mLevel = 0.5f;
  EXPECT_FLOAT_EQ(knob->GetTrackAngle(), 0.f);
  // With the level display off, the arc follows the value instead: a value of 0.6 would end it at
  // -135 + 162 = 27 degrees.
  knob->mShowLevel = false;
  EXPECT_FLOAT_EQ(knob->GetTrackAngle(), -135.f + static_cast<float>(knob->GetValue()) * 270.f);
}

TEST_F(OwnControlsTest, ToggleFlipsOncePerClickAndIgnoresDoubleClickAndWheel)
{
  auto* toggle = Ctrl<IVToggleControlZxNew>(kOwnToggleBypass);
  ASSERT_NE(toggle, nullptr);
  const IRECT w = toggle->GetWidgetBounds();
  const double start = Plain(kBypass);
  // One click flips the bypass between 0 and 1 and reports one begin, one set and one end to the
  // host.
  h->Click(w.MW(), w.MH());
  EXPECT_EQ(Plain(kBypass), 1.0 - start);
  EXPECT_EQ(EditsOf(kBypass), "bpe");

  // A second click flips it back, so the double click below starts from the known start value.
  h->Click(w.MW(), w.MH());
  ASSERT_EQ(Plain(kBypass), start);
  h->DoubleClick(w.MW(), w.MH());
  EXPECT_EQ(Plain(kBypass), 1.0 - start); // the second click of a double click is ignored
  // A wheel turn over the toggle leaves the value where the double click left it.
  h->Wheel(w.MW(), w.MH(), 1.f);
  EXPECT_EQ(Plain(kBypass), 1.0 - start);
}

TEST_F(OwnControlsTest, DisabledToggleTakesNoClick)
{
  auto* toggle = Ctrl<IVToggleControlZxNew>(kOwnToggleDisabled);
  ASSERT_NE(toggle, nullptr);
  const double start = Plain(kAutoRelease);
  h->Click(toggle->GetWidgetBounds().MW(), toggle->GetWidgetBounds().MH());
  EXPECT_EQ(Plain(kAutoRelease), start);
}

TEST_F(OwnControlsTest, LEDGlowFollowsValue)
{
  struct Case
  {
    int tag;
    double value;
    float lightness;
    float glowToBody;
  };
  // Lightness is 0.65 times the value, and the glow is wider than the body by that fraction: at
  // 0.5 the lightness is 0.325 and the glow is 1.325 bodies wide.
  for (const Case& c : {Case{kOwnLED0, 0.0, 0.f, 1.f}, Case{kOwnLED1, 0.5, 0.325f, 1.325f},
                        Case{kOwnLED2, 1.0, 0.65f, 1.65f}})
  {
    auto* led = Ctrl<ILEDControlZx>(c.tag);
    ASSERT_NE(led, nullptr);
    led->SetValue(c.value);
    EXPECT_FLOAT_EQ(led->GetLightness(), c.lightness) << c.value;
    EXPECT_NEAR(led->GetGlow().W() / led->GetBody().W(), c.glowToBody, 1e-5) << c.value;
    // The body is half the control's width, but never narrower than 1 pixel.
    EXPECT_FLOAT_EQ(led->GetBody().W(), std::max(1.f, led->GetRECT().W() / 2.f));
  }
  // Values from outside the range stay inside the glow's limits.
  auto* led = Ctrl<ILEDControlZx>(kOwnLED0);
  led->SetValue(7.0);
  // A value of 7 would give 7 * 0.65 = 4.55; the lightness stops at 0.65, as at a value of 1.
  EXPECT_FLOAT_EQ(led->GetLightness(), 0.65f);
}

TEST_F(OwnControlsTest, IdleWorkSetsLEDByTag)
{
  // A value sent to the LED's tag sets the control's value as it is, with no parameter in between.
  h->Plug()->SendControlValueFromDelegate(kOwnLED0, 0.75);
  EXPECT_DOUBLE_EQ(Ctrl<ILEDControlZx>(kOwnLED0)->GetValue(), 0.75);
}

} // namespace k3test
