// The two-handle range slider over the transfer curve's source range (-60..0 dBFS, low default
// -18, high default 0): handle and bar drags, the value boxes' Control-click, typing and wheel,
// and host values that cross.
#include <cmath>
#include <string>

#include "editor/IVRangeSliderControlZx.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;
using namespace k3shot;

namespace k3test
{

// Each test starts with the open editor's range slider found by kOwnRangeSource; the assertion in
// SetUp stops a test before its body uses a null s.
class RangeSliderTest : public OwnControlsTest
{
protected:
  void SetUp() override
  {
    OwnControlsTest::SetUp();
    s = Ctrl<IVRangeSliderControlZx>(kOwnRangeSource);
    ASSERT_NE(s, nullptr);
  }
  // Sets both as the host does, then lets a draw pick them up.
  void HostSet(double low, double high)
  {
    Kelvane3& p = *h->Plug();
    p.GetParam(kSTsourcemin_dBFS)->Set(low);
    p.GetParam(kSTsourcemax_dBFS)->Set(high);
    p.SendParameterValueFromDelegate(kSTsourcemin_dBFS, low, false);
    p.SendParameterValueFromDelegate(kSTsourcemax_dBFS, high, false);
    // The tests read handle centres and value boxes right after HostSet, so those positions come
    // from this draw of the new values.
    h->Paint(true);
  }
  // Maps dBFS linearly onto the track: -60 gives mTrack.L, 0 gives the right end, and -30 gives L
  // + 0.5 * W.
  float XOf(double v) const { return s->mTrack.L + static_cast<float>((v + 60.0) / 60.0) * s->mTrack.W(); }

  IVRangeSliderControlZx* s = nullptr;
};

TEST_F(RangeSliderTest, LowHandleStopsAtHighAndAtTrackEnd)
{
  HostSet(-40.0, -20.0);
  const IVec2 c = s->mLowCentre;
  // The drag aims at -5, past the high handle at -20, so low stops at -20; the edit record of the
  // gesture opens with 'b' and closes with 'e'.
  h->Drag(c.x, c.y, XOf(-5.0), c.y, IMouseMod());
  EXPECT_NEAR(Plain(kSTsourcemin_dBFS), -20.0, 1e-6);
  EXPECT_NEAR(Plain(kSTsourcemax_dBFS), -20.0, 1e-6);
  EXPECT_EQ(EditsOf(kSTsourcemin_dBFS).front(), 'b');
  EXPECT_EQ(EditsOf(kSTsourcemin_dBFS).back(), 'e');

  const IVec2 c2 = s->mLowCentre;
  // Dragging 60 px left of the track start clamps the low handle to -60 exactly, and the release
  // ends the low drag.
  h->Drag(c2.x, c2.y, s->mTrack.L - 60.f, c2.y, IMouseMod());
  EXPECT_EQ(Plain(kSTsourcemin_dBFS), -60.0);
  EXPECT_FALSE(s->mDragLow);
}

TEST_F(RangeSliderTest, HighHandleStopsAtLow)
{
  HostSet(-30.0, -10.0);
  const IVec2 c = s->mHighCentre;
  // The high handle starts at -10 and is aimed at -50, so it stops at the low handle's -30.
  h->Drag(c.x, c.y, XOf(-50.0), c.y, IMouseMod());
  EXPECT_NEAR(Plain(kSTsourcemax_dBFS), -30.0, 1e-6);
}

TEST_F(RangeSliderTest, BarMovesBothAndNeverShrinks)
{
  HostSet(-40.0, -20.0);
  const float y = s->mBarCentre.y;
  // The bar is grabbed at -30 and moved by +10 dB, giving low -30 and high -10 with the width of
  // 20 kept.
  h->Drag(XOf(-30.0), y, XOf(-20.0), y, IMouseMod());
  EXPECT_NEAR(Plain(kSTsourcemax_dBFS) - Plain(kSTsourcemin_dBFS), 20.0, 0.05);
  EXPECT_NEAR(Plain(kSTsourcemin_dBFS), -30.0, 0.5);

  HostSet(-55.0, -35.0);
  // The bar is moved 60 px left from a bar whose low end is already at -55.
  h->Drag(XOf(-45.0), y, XOf(-45.0) - 60.f, y, IMouseMod());
  // Steps that would take the low end below -60 are refused: the width stays.
  EXPECT_NEAR(Plain(kSTsourcemax_dBFS) - Plain(kSTsourcemin_dBFS), 20.0, 0.05);
  EXPECT_GE(Plain(kSTsourcemin_dBFS), -60.0);
}

TEST_F(RangeSliderTest, ControlClickOnBoxSetsDefaultLimitedByOtherHandle)
{
  HostSet(-50.0, -30.0);
  const IRECT low = s->mLowBox;
  h->Move(low.MW(), low.MH());
  // Control-click: the low default of -18 lies above the high handle at -30.
  h->Press(low.MW(), low.MH(), IMouseMod(true, false, false, true));
  h->Release(low.MW(), low.MH(), IMouseMod(true, false, false, true));
  EXPECT_NEAR(Plain(kSTsourcemin_dBFS), -30.0, 1e-6); // default -18 limited to the high handle

  HostSet(-50.0, -40.0);
  const IRECT high = s->mHighBox;
  h->Move(high.MW(), high.MH());
  h->Press(high.MW(), high.MH(), IMouseMod(true, false, false, true));
  h->Release(high.MW(), high.MH(), IMouseMod(true, false, false, true));
  // The high default of 0 lies above the low handle, so it is taken exactly.
  EXPECT_EQ(Plain(kSTsourcemax_dBFS), 0.0);
}

TEST_F(RangeSliderTest, TypedLowAboveHighIsLimitedToHigh)
{
  HostSet(-40.0, -20.0);
  h->Click(s->mLowBox.MW(), s->mLowBox.MH());
  ASSERT_TRUE(h->UI()->ShowingTextEntry());
  std::string error;
  h->Type("-10");
  ASSERT_TRUE(h->Key("Return", error)) << error;
  EXPECT_NEAR(Plain(kSTsourcemin_dBFS), -20.0, 1e-6);
}

TEST_F(RangeSliderTest, HostCrossingShowsCrossedUntilNextEdit)
{
  // The host sends low above high; the handles show them crossed rather than reordering them.
  HostSet(-10.0, -30.0);
  EXPECT_NEAR(s->mLow, -10.f, 1e-4);
  EXPECT_NEAR(s->mHigh, -30.f, 1e-4);
  EXPECT_GT(s->mLowCentre.x, s->mHighCentre.x);
  // A wheel step on the high box orders them.
  h->Wheel(s->mHighBox.MW(), s->mHighBox.MH(), 1.f);
  EXPECT_LE(Plain(kSTsourcemin_dBFS), Plain(kSTsourcemax_dBFS));
}

TEST_F(RangeSliderTest, WheelOnBoxStepsNormalisedRange)
{
  HostSet(-40.0, -10.0);
  h->Wheel(s->mLowBox.MW(), s->mLowBox.MH(), 1.f);
  // A wheel step is 0.01 of the normalised range, 0.6 dB; after -2 steps -39.4 becomes -40.6.
  EXPECT_NEAR(Plain(kSTsourcemin_dBFS), -40.0 + 0.01 * 60.0, 1e-4);
  h->Wheel(s->mLowBox.MW(), s->mLowBox.MH(), -2.f);
  EXPECT_NEAR(Plain(kSTsourcemin_dBFS), -40.0 - 0.01 * 60.0, 1e-4);
  // Not over a box: nothing.
  h->Wheel(s->mBarCentre.x, s->mBarCentre.y, 1.f);
  EXPECT_NEAR(Plain(kSTsourcemin_dBFS), -40.0 - 0.01 * 60.0, 1e-4);
}

TEST_F(RangeSliderTest, DoubleClickOnHandleSetsItsDefault)
{
  HostSet(-40.0, -10.0);
  h->DoubleClick(s->mLowCentre.x, s->mLowCentre.y);
  EXPECT_NEAR(Plain(kSTsourcemin_dBFS), -18.0, 1e-6);
}

} // namespace k3test
