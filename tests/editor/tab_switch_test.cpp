// The vector tab switch: the view selector's first-state-off mode, normal mode, hit testing,
// double clicks and the one-state guard.
#include <cmath>

#include "editor/IVTabSwitchControlZx.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;
using namespace k3shot;

namespace k3test
{

// The view selector is in first-state-off mode: button i stands for value i + 1, and 0 means no
// button is lit. Starting from 1, a click on the lit "Xfer" button gives 0, a click on "Dens"
// gives 2, and a click on "Xfer" from 2 gives 1 again.
TEST_F(OwnControlsTest, ViewSelectorLitButtonReturnsToOff)
{
  auto* view = Ctrl<IVTabSwitchControlZx>(kOwnViewSwitch);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->NButtons(), 2);
  ASSERT_EQ(Plain(kAddScopeView), 1.0); // "Xfer"
  // The button boxes are copied before any click, so the later clicks use them as they were at the
  // start.
  const IRECT xfer = view->mButtons[0], dens = view->mButtons[1];
  h->Click(xfer.MW(), xfer.MH());
  EXPECT_EQ(Plain(kAddScopeView), 0.0);
  h->Click(dens.MW(), dens.MH());
  EXPECT_EQ(Plain(kAddScopeView), 2.0);
  h->Click(xfer.MW(), xfer.MH());
  EXPECT_EQ(Plain(kAddScopeView), 1.0);
  // The second click of a double click sets the default ("Xfer").
  h->DoubleClick(dens.MW(), dens.MH());
  EXPECT_EQ(Plain(kAddScopeView), 1.0);
}

TEST_F(OwnControlsTest, TabSwitchButtonsSplitWidgetAndTakeOnlyTheirPoints)
{
  auto* tabs = Ctrl<IVTabSwitchControlZx>(kOwnTabs);
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->NButtons(), 3);
  const IRECT& w = tabs->GetWidgetBounds();
  for (int i = 0; i < 3; ++i)
  {
    const IRECT& b = tabs->mButtons[static_cast<size_t>(i)];
    // The buttons split the widget's width evenly: each of the three takes a third.
    EXPECT_FLOAT_EQ(b.W(), w.W() / 3.f);
    // Button boxes are half-open, so a shared edge belongs to the right-hand neighbour.
    EXPECT_EQ(tabs->GetButtonForPoint(b.L, b.T), i);          // left and top inclusive
    EXPECT_NE(tabs->GetButtonForPoint(b.R, b.MH()), i);       // right exclusive
  }
  EXPECT_EQ(tabs->GetButtonForPoint(w.L - 1.f, w.MH()), -1);
  EXPECT_FALSE(tabs->IsHit(w.MW(), w.B + 0.5f));
  const IRECT d = tabs->mButtons[2];
  // In normal mode the button index is the value, so the third button gives 2.
  h->Click(d.MW(), d.MH());
  EXPECT_EQ(Plain(kMonitorMode), 2.0);
  h->ClearHostEdits();
  // Pressing the button that is already selected still sends a full begin, value, end gesture.
  h->Click(d.MW(), d.MH()); // the selected state again is sent again
  EXPECT_EQ(EditsOf(kMonitorMode), "bpe");
  EXPECT_EQ(Plain(kMonitorMode), 2.0);
}

TEST_F(OwnControlsTest, TabSwitchHoverFollowsButtonsAndLeaves)
{
  auto* tabs = Ctrl<IVTabSwitchControlZx>(kOwnTabs);
  const IRECT b = tabs->mButtons[1];
  h->Move(b.MW(), b.MH());
  EXPECT_EQ(tabs->mMouseOverButton, 1);
  // This point lies outside the widget, so the hover index drops back to -1.
  h->Move(5.f, 560.f);
  EXPECT_EQ(tabs->mMouseOverButton, -1);
}

TEST_F(OwnControlsTest, TabSwitchLabelsFromParameterAndGuardForOneState)
{
  auto* tabs = Ctrl<IVTabSwitchControlZx>(kOwnTabs);
  ASSERT_EQ(tabs->mTabLabels.size(), 3u);
  EXPECT_EQ(tabs->mTabLabels[1], "Detector");

  // One state: no division by a zero span, values stay finite.
  auto* one = new IVTabSwitchControlZx(IRECT(600.f, 230.f, 700.f, 260.f), iplug::kNoParameter, {"ONLY"}, "",
                                       h->Plug()->mStyleTabBar, EVShape::Rectangle, 1, false, false);
  h->UI()->AttachControl(one);
  ASSERT_EQ(one->NButtons(), 1);
  // With one state the span is zero, so button 0 maps to 0 instead of dividing by it.
  EXPECT_EQ(one->ValueForButton(0), 0.0);
  h->Click(one->mButtons[0].MW(), one->mButtons[0].MH());
  EXPECT_EQ(one->GetValue(), 0.0);
  // This control differs from the one above only in its last flag; with it set, the single state
  // gives no buttons and no hits.
  auto* offMode = new IVTabSwitchControlZx(IRECT(600.f, 270.f, 700.f, 290.f), iplug::kNoParameter, {"ONLY"}, "",
                                           h->Plug()->mStyleTabBar, EVShape::Rectangle, 1, false, true);
  h->UI()->AttachControl(offMode);
  EXPECT_EQ(offMode->NButtons(), 0);
  EXPECT_FALSE(offMode->IsHit(650.f, 280.f));
}

} // namespace k3test
