// The editor's header, main strip and tab pages: where every control sits, what it is bound to,
// which of the stacked controls is shown and reacts, and how edits reach the host.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "support/HostSide.h"
#include "core/Kelvane3.h"
#include "editor/IVCommandButtonsZx.h"
#include "editor/IVKnobControlZx.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug::igraphics;

namespace
{

constexpr const char* kResources = K3_BUNDLE_PATH "/Contents/Resources";

// Each test gets a fresh harness that has been created, opened and ticked once, so visibility and
// readouts have settled before any check.
class EditorPages : public ::testing::Test
{
protected:
  void SetUp() override
  {
    std::string error;
    ASSERT_TRUE(h.Create(error)) << error;
    ASSERT_TRUE(h.Open(error)) << error;
    h.Tick(1);
  }

  // These accessors dereference the harness's plugin and graphics, which exist only after SetUp's
  // Open.
  Kelvane3& P() { return *h.Plug(); }
  IGraphics& G() { return *h.UI(); }

  // Tests check visibility and enable state right after this call without a Tick of their own.
  void HostSet(int param, double plain) { k3test::HostSet(h, param, plain); }

  // Collects the recorded host edits of one parameter and one kind ('b' begin, 'p' value, 'e' end,
  // as used below). It stores the id, so only the size or emptiness of the result matters.
  std::vector<int> EditsOf(int param, char kind) const
  {
    std::vector<int> out;
    for (const auto& e : h.HostEdits())
      if (e.id == param && e.kind == kind)
        out.push_back(e.id);
    return out;
  }

  k3shot::EditorHarness h{kResources};
};

// One expected list entry: the bound parameter (N for none), the tag (N for none) and the
// rectangle's left, top, right and bottom edges.
struct Row
{
  int param;
  int tag;
  float l, t, r, b;
};

void ExpectList(const WDL_PtrList<IControl>& list, const std::vector<Row>& rows)
{
  // The size is asserted before the loop, so a short list stops the test instead of reading past
  // its end.
  ASSERT_EQ(list.GetSize(), static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i)
  {
    const IControl* c = list.Get(static_cast<int>(i));
    const IRECT& r = c->GetRECT();
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(c->GetParamIdx(0), rows[i].param);
    EXPECT_EQ(c->GetTag(), rows[i].tag);
    // Edges are compared within 0.01 because layouts such as 440 + 40.8 = 480.8 are fractional.
    EXPECT_NEAR(r.L, rows[i].l, 0.01);
    EXPECT_NEAR(r.T, rows[i].t, 0.01);
    EXPECT_NEAR(r.R, rows[i].r, 0.01);
    EXPECT_NEAR(r.B, rows[i].b, 0.01);
  }
}

// One value serves as "none" for both the parameter index and the tag.
constexpr int N = -1; // no parameter / no tag

} // namespace

TEST_F(EditorPages, XferPageControls)
{
  // The range sliders' parameters are read from the controls themselves, so only their places are
  // fixed here. The LED row has a tag but no parameter.
  ExpectList(P().mPageXferControls, {{kKnee_dB, N, 26, 440, 86, 500},
                                     {kMaxGr_dB, kCtrlTagMaxGRKnob, 26, 500, 86, 560},
                                     {N, kCtrlTagMaxGRLED, 72, 512, 88, 527.84f},
                                     {kXFERMode, N, 96, 440, 176, 480.8f},
                                     {kXFERTensionKnee, N, 106, 500, 166, 560},
                                     {kXFERTensionHigh, N, 186, 440, 246, 500},
                                     {kXFERTensionLow, N, 186, 500, 246, 560},
                                     {P().mSourceRangeSlider->GetParamIdx(0), N, 256, 440, 496, 500},
                                     {P().mTargetRangeSlider->GetParamIdx(0), N, 256, 500, 496, 560}});
}

TEST_F(EditorPages, DetectPageControlsAndBandLists)
{
  // The seven fixed DETECT controls come first in the page list, then the four band mode
  // selectors, then the four-control set of each band.
  std::vector<Row> rows = {{kDetectorMode, N, 16, 440, 96, 480.8f},
                           {kDetectorLevel_dB, N, 16, 480.8f, 96, 560},
                           {kDetectorProcessingMode, N, 96, 440, 176, 480.8f},
                           {kDetectorLink_pct, N, 96, 480.8f, 176, 560},
                           {kDetectorMeterMode, N, 176, 440, 256, 480.8f},
                           {kDetectorMeterRMSTime_ms, N, 176, 480.8f, 256, 560},
                           {kEQNr, kCtrlTagEQSelector, 256, 440, 336, 560}};
  const int modes[4] = {kDetectorEQ1Mode, kDetectorEQ2Mode, kDetectorEQ3Mode, kDetectorEQ4Mode};
  for (int i = 0; i < 4; ++i)
    rows.push_back({modes[i], N, 322.8f, 447.2f + 30.f * i, 336, 467.f + 30.f * i});
  for (int band = 0; band < 4; ++band)
  {
    // Each band's set is bound to the four parameters that follow its mode parameter, and every
    // band uses the same four rectangles, so the sets lie on top of each other. The page list
    // therefore has 7 + 4 + 4 × 4 = 27 entries.
    const std::vector<Row> set = {{modes[band] + 1, N, 356, 440, 436, 480.8f},
                                  {modes[band] + 2, N, 356, 480.8f, 436, 560},
                                  {modes[band] + 3, N, 436, 440, 496, 500},
                                  {modes[band] + 4, N, 436, 500, 496, 560}};
    rows.insert(rows.end(), set.begin(), set.end());
    ExpectList(P().mDetectorEQBandControls[band], set);
  }
  ExpectList(P().mPageDetectControls, rows);
}

TEST_F(EditorPages, IOPanPageControls)
{
  ExpectList(P().mPageIOPanControls, {{kInput_dB, N, 16, 440, 96, 519.2f},
                                      {kInputLRPan_pct, N, 16, 519.2f, 96, 558.8f},
                                      {kOutput_dB, N, 96, 440, 176, 519.2f},
                                      {kOutputLRPan_pct, N, 96, 519.2f, 176, 558.8f},
                                      {kAttackDelay_ms, N, 176, 440, 236, 500},
                                      {kHold_ms, N, 176, 500, 236, 560},
                                      {kWetMSPanGain_pct, N, 256, 440, 376, 500},
                                      {kDryMSPanGain_pct, N, 256, 500, 376, 560},
                                      {kAttackShape, N, 376, 440, 436, 500},
                                      {kReleaseShape, N, 376, 500, 436, 560},
                                      {N, N, 424, 440, 504, 470},
                                      {kACustomShapeMode, N, 424, 452, 504, 482},
                                      {N, N, 424, 500, 504, 530},
                                      {kRCustomShapeMode, N, 424, 512, 504, 542}});
}

TEST_F(EditorPages, ProcPageControls)
{
  // The budget selector is followed by eight look-ahead time knobs, all in one rectangle (16,
  // 480.8)–(96, 560). The page list has 1 + 8 + 6 = 15 entries.
  std::vector<Row> rows = {{kLookAheadBudget, N, 16, 440, 96, 480.8f}};
  for (int p : {kLookAheadTime1_ms, kLookAheadTime3_ms, kLookAheadTime5_ms, kLookAheadTime10_ms,
                kLookAheadTime100_ms, kLookAheadTime1000_ms, kLookAheadTime5000_ms, kLookAheadTimeFree5000_ms})
    rows.push_back({p, N, 16, 480.8f, 96, 560});
  const std::vector<Row> rest = {{kLookAheadReleaseTime, N, 96, 452, 176, 480.8f},
                                 {kOSMode, N, 176, 440, 256, 480.8f},
                                 {kSatmode, N, 256, 440, 336, 480.8f},
                                 {kSatstages, N, 256, 480.8f, 336, 560},
                                 {kSatdriveodd, N, 336, 440, 396, 500},
                                 {kSatdriveeven, N, 336, 500, 396, 560}};
  rows.insert(rows.end(), rest.begin(), rest.end());
  ExpectList(P().mPageProcControls, rows);
}

TEST_F(EditorPages, DynPageControls)
{
  // Entry 17 is read first so that its parameter can fill the expected row. The null check guards
  // the dereference inside the list below.
  const IControl* cl = P().mPageDynControls.Get(17);
  ASSERT_NE(cl, nullptr);
  // Two limiter/clipper sets share the places at x 176 and 256: the first has the limiter on the
  // left, the second has the clipper there. The page list has 22 entries.
  ExpectList(P().mPageDynControls, {{kLoudnessMode, N, 16, 440, 96, 480.8f},
                                    {kLoudnessTarget_LUFS, N, 16, 480.8f, 96, 560},
                                    {N, kCtrlTagSourceReadout, 96, 440, 176, 484.4f},
                                    {kLoudnessGain_LU, N, 106, 480.8f, 166, 540.8f},
                                    {N, N, 96, 542, 176, 566},
                                    {kLimitMode, N, 176, 440, 256, 480.8f},
                                    {kLimitCeiling_dBFS, kCtrlTagLimitCeilingKnob1, 176, 480.8f, 256, 560},
                                    {N, kCtrlTagLimitLED1, 240, 492.8f, 256, 508.64f},
                                    {kClipMode, N, 256, 440, 336, 480.8f},
                                    {kClipCeiling_dBFS, kCtrlTagClipCeilingKnob1, 256, 480.8f, 336, 560},
                                    {N, kCtrlTagClipLED1, 320, 492.8f, 336, 508.64f},
                                    {kClipMode, N, 176, 440, 256, 480.8f},
                                    {kClipCeiling_dBFS, kCtrlTagClipCeilingKnob2, 176, 480.8f, 256, 560},
                                    {N, kCtrlTagClipLED2, 240, 492.8f, 256, 508.64f},
                                    {kLimitMode, N, 256, 440, 336, 480.8f},
                                    {kLimitCeiling_dBFS, kCtrlTagLimitCeilingKnob2, 256, 480.8f, 336, 560},
                                    {N, kCtrlTagLimitLED2, 320, 492.8f, 336, 508.64f},
                                    {cl->GetParamIdx(0), N, 246.5556f, 436, 265.4444f, 449.8889f},
                                    {kVEMOMode, N, 336, 440, 416, 480.8f},
                                    {kVEMOFixedGain_dB, N, 346, 480.8f, 406, 540.8f},
                                    {N, N, 336, 542, 416, 566},
                                    {kDAWSync, N, 416, 452, 496, 480.8f}});
  // Both set arrays hold the limiter's three controls before the clipper's, although the second
  // set's page-list entries start with the clipper. So index 1 is a limit knob in both, and index
  // 5 of set B is the second clip LED.
  EXPECT_EQ(P().mLimitClipSetA[1]->GetTag(), kCtrlTagLimitCeilingKnob1);
  EXPECT_EQ(P().mLimitClipSetA[4]->GetTag(), kCtrlTagClipCeilingKnob1);
  EXPECT_EQ(P().mLimitClipSetB[1]->GetTag(), kCtrlTagLimitCeilingKnob2);
  EXPECT_EQ(P().mLimitClipSetB[5]->GetTag(), kCtrlTagClipLED2);
}

TEST_F(EditorPages, MainStripAndTabBar)
{
  // Threshold/compression and release/TS-release are stacked pairs that share one rectangle.
  EXPECT_EQ(P().mThresholdKnob->GetTag(), kCtrlTagThresholdKnob);
  EXPECT_EQ(P().mThresholdKnob->GetRECT(), P().mComprKnob->GetRECT());
  EXPECT_EQ(P().mReleaseKnob->GetRECT(), P().mTSReleaseKnob->GetRECT());
  const IControl* tabBar = G().GetControlWithTag(kCtrlTagTabBar);
  ASSERT_NE(tabBar, nullptr);
  EXPECT_EQ(tabBar->GetParamIdx(0), kTabNr);
  // There are six tabs, each with an "on" and an "off" panel in the same rectangle.
  ASSERT_EQ(P().mTabPanelsOn.GetSize(), 6);
  ASSERT_EQ(P().mTabPanelsOff.GetSize(), 6);
  for (int i = 0; i < 6; ++i)
  {
    const IRECT& r = P().mTabPanelsOn.Get(i)->GetRECT();
    EXPECT_EQ(r, P().mTabPanelsOff.Get(i)->GetRECT());
    if (i < 5)
    {
      // Each panel's right edge is the next one's left edge. With the tab bar starting at 8 and
      // six cells of 496 / 6, the last edge is 504.
      EXPECT_FLOAT_EQ(r.R, P().mTabPanelsOn.Get(i + 1)->GetRECT().L); // no gaps
  }
  EXPECT_FLOAT_EQ(P().mTabPanelsOn.Get(5)->GetRECT().R, 504.f);
    }
}

// Every page and header control has exactly one placement record naming its own index.
TEST_F(EditorPages, OnePlacementRecordPerControl)
{
  // seen[i] counts the placement records that name control i. The range asserts come before the
  // increment, so a bad index stops the test instead of writing out of bounds.
  std::vector<int> seen(static_cast<size_t>(G().NControls()), 0);
  for (int i = 0; i < P().NRePosRecords(); ++i)
  {
    const int idx = P().GetRePosRecord(i)->controlIndex;
    ASSERT_GE(idx, 0);
    ASSERT_LT(idx, G().NControls());
    ++seen[static_cast<size_t>(idx)];
  }
  for (int i = 8; i < G().NControls(); ++i) // the eight parameter holders have none
    EXPECT_EQ(seen[static_cast<size_t>(i)], 1) << "control " << i;
}

// Only the selected page shows; a host change of the tab shows after one idle tick.
TEST_F(EditorPages, HostTabChangeShowsOnlyThatPageAfterOneTick)
{
  // Counts the entries of a list that are not hidden.
  auto visible = [](const WDL_PtrList<IControl>& list) {
    int n = 0;
    for (int i = 0; i < list.GetSize(); ++i)
      n += list.Get(i)->IsHidden() ? 0 : 1;
    return n;
  };
  // Ordered by tab value: 0 XFER, 1 DETECT, 2 DEQ, 3 IO/PAN, 4 PROC, 5 DYN.
  const WDL_PtrList<IControl>* pages[6] = {&P().mPageXferControls,   &P().mPageDetectControls,
                                           &P().mPageDEQControls,    &P().mPageIOPanControls,
                                           &P().mPageProcControls,   &P().mPageDynControls};
  // The tab order is shuffled and ends back at 0; tab 2 is not selected in this loop.
  for (int tab : {3, 1, 4, 5, 0})
  {
    HostSet(kTabNr, tab);
    for (int p = 0; p < 6; ++p)
      if (p != tab)
      {
        EXPECT_EQ(visible(*pages[p]), 0) << "tab " << tab << " page " << p;
      }
    EXPECT_GT(visible(*pages[tab]), 0) << "tab " << tab;
    for (int i = 0; i < 6; ++i)
    {
      // A tab's "on" panel shows only when it is selected, and its "off" panel only when it is
      // not.
      EXPECT_EQ(P().mTabPanelsOn.Get(i)->IsHidden(), i != tab);
      EXPECT_EQ(P().mTabPanelsOff.Get(i)->IsHidden(), i == tab);
    }
  }
  // DETECT: four band controls of the selected band.
  HostSet(kTabNr, 1);
  HostSet(kEQNr, 2);
  // 7 fixed controls + 4 mode selectors + the 4 controls of band 2 = 15; the other bands' sets
  // stay hidden.
  EXPECT_EQ(visible(P().mPageDetectControls), 7 + 4 + 4);
  EXPECT_EQ(visible(P().mDetectorEQBandControls[2]), 4);
}

// Automation is reflected after one idle tick, not before.
TEST_F(EditorPages, AutomationReachesTheEditorOnTheNextTick)
{
  // Sets the value and sends the change as the host would, without a tick, so the editor must not
  // change yet.
  iplug::IParam* mode = P().GetParam(kXFERMode);
  mode->Set(2);
  P().OnParamChange(kXFERMode, iplug::kHost, 0);
  EXPECT_FALSE(P().mThresholdKnob->IsHidden()) << "the audio thread never touches the editor";
  h.Tick(1);
  // XFER mode 2 hides the threshold knob and shows the compression knob in its place.
  EXPECT_TRUE(P().mThresholdKnob->IsHidden());
  EXPECT_FALSE(P().mComprKnob->IsHidden());
}

// A tab click reaches the page after one tick; the host sees begin, value and end.
TEST_F(EditorPages, TabClickSelectsThePage)
{
  h.ClearHostEdits();
  // 496 / 6 ≈ 82.67, so x = 8 + 82.67 × 3.5 ≈ 297.3, the middle of the fourth cell (tab 3). y =
  // 416 lies on the tab bar.
  const float cellW = 496.f / 6.f;
  h.Click(8.f + cellW * 3.5f, 416.f); // "IO/PAN"
  h.Tick(1);
  EXPECT_EQ(static_cast<int>(P().mTabNr), 3);
  EXPECT_FALSE(P().mPageIOPanControls.Get(0)->IsHidden());
  EXPECT_TRUE(P().mPageXferControls.Get(0)->IsHidden());
  // One click gives exactly one begin, exactly one end and at least one value edit.
  EXPECT_EQ(EditsOf(kTabNr, 'b').size(), 1u);
  EXPECT_EQ(EditsOf(kTabNr, 'e').size(), 1u);
  EXPECT_FALSE(EditsOf(kTabNr, 'p').empty());
}

// Stacked controls: only the visible one of a pair reacts to the mouse.
TEST_F(EditorPages, StackedKnobsReactOnlyWhereVisible)
{
  const double threshold = P().GetParam(kThreshold_dBFS)->Value();
  const double compression = P().GetParam(kCompression_dB)->Value();
  // The drag is 24 pixels upward over the stacked threshold/compression rectangle, and only the
  // visible knob's parameter may change.
  h.Drag(136, 344, 136, 320, IMouseMod());
  EXPECT_NE(P().GetParam(kThreshold_dBFS)->Value(), threshold);
  EXPECT_EQ(P().GetParam(kCompression_dB)->Value(), compression);

  HostSet(kXFERMode, 2); // VARI: the compression knob replaces the threshold knob
  EXPECT_TRUE(P().mThresholdKnob->IsHidden());
  EXPECT_FALSE(P().mComprKnob->IsHidden());
  const double thresholdNow = P().GetParam(kThreshold_dBFS)->Value();
  h.Drag(136, 344, 136, 320, IMouseMod());
  EXPECT_NE(P().GetParam(kCompression_dB)->Value(), compression);
  EXPECT_EQ(P().GetParam(kThreshold_dBFS)->Value(), thresholdNow);

  // Look-ahead: the knob of the chosen budget.
  HostSet(kTabNr, 4);
  HostSet(kLookAheadBudget, 4); // "10ms"
  // Budget value 4 shows knob 3 and hides the other seven.
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(P().mLATimeKnobs[k]->IsHidden(), k != 3) << k;
  const double la1 = P().GetParam(kLookAheadTime1_ms)->Value();
  const double la10 = P().GetParam(kLookAheadTime10_ms)->Value();
  // (56, 525) lies inside the shared rectangle of the look-ahead knobs.
  h.Drag(56, 525, 56, 500, IMouseMod());
  EXPECT_NE(P().GetParam(kLookAheadTime10_ms)->Value(), la10);
  EXPECT_EQ(P().GetParam(kLookAheadTime1_ms)->Value(), la1);

  // Limiter and clipper sets.
  HostSet(kTabNr, 5);
  // With the routing switched on, all six controls of set A hide and all six of set B show.
  HostSet(kEnableCLRouting, 1);
  for (int i = 0; i < 6; ++i)
  {
    EXPECT_TRUE(P().mLimitClipSetA[i]->IsHidden());
    EXPECT_FALSE(P().mLimitClipSetB[i]->IsHidden());
  }
}

TEST_F(EditorPages, KnobDragDoubleClickAndWheelEditTheParameter)
{
  HostSet(kTabNr, 3);
  const iplug::IParam* input = P().GetParam(kInput_dB);
  h.ClearHostEdits();
  // (56, 478) lies inside the input knob's rectangle (16, 440)–(96, 519.2). A 38-pixel upward drag
  // must leave the value above 0.
  h.Drag(56, 478, 56, 440, IMouseMod());
  EXPECT_GT(input->Value(), 0.0);
  EXPECT_EQ(EditsOf(kInput_dB, 'b').size(), 1u);
  EXPECT_EQ(EditsOf(kInput_dB, 'e').size(), 1u);
  EXPECT_FALSE(EditsOf(kInput_dB, 'p').empty());

  // A double click resets the value to the parameter's default, and one wheel step up then raises
  // it above that default.
  h.DoubleClick(56, 478);
  EXPECT_DOUBLE_EQ(input->Value(), input->GetDefault());

  h.Wheel(56, 478, 1.f);
  EXPECT_GT(input->Value(), input->GetDefault());
}

TEST_F(EditorPages, EnableRulesFollowTheParameters)
{
  // Each case names its control through a pointer to a Kelvane3 member, so a single table can
  // check different knobs.
  struct Case
  {
    int param;
    double value;
    IControl* Kelvane3::*control;
    bool enabled;
  };
  HostSet(kTabNr, 0);
  // Cases run in order on one instance, and each HostSet changes the state the next case starts
  // from. The source range slider is enabled in mode 1 and disabled again in mode 0.
  const Case xfer[] = {{kXFERMode, 2, &Kelvane3::mKneeKnob, false},
                       {kXFERMode, 2, &Kelvane3::mTensionKneeKnob, true},
                       {kXFERMode, 3, &Kelvane3::mTensionLowKnob, true},
                       {kXFERMode, 0, &Kelvane3::mTensionHighKnob, false},
                       {kXFERMode, 1, &Kelvane3::mSourceRangeSlider, true},
                       {kXFERMode, 1, &Kelvane3::mThresholdKnob, false},
                       {kXFERMode, 0, &Kelvane3::mSourceRangeSlider, false}};
  for (const Case& c : xfer)
  {
    HostSet(c.param, c.value);
    EXPECT_EQ(!(P().*c.control)->IsDisabled(), c.enabled) << c.param << "=" << c.value;
  }
  HostSet(kTabNr, 1);
  const Case detect[] = {{kDetectorMode, 0, &Kelvane3::mDetLevelKnob, false},
                         {kDetectorMode, 1, &Kelvane3::mDetLevelKnob, true},
                         {kDetectorMeterMode, 1, &Kelvane3::mDetWindowKnob, true},
                         {kDetectorMeterMode, 2, &Kelvane3::mDetWindowKnob, false},
                         {kDetectorProcessingMode, 2, &Kelvane3::mDetLinkKnob, false}};
  for (const Case& c : detect)
  {
    HostSet(c.param, c.value);
    EXPECT_EQ(!(P().*c.control)->IsDisabled(), c.enabled) << c.param << "=" << c.value;
  }
  HostSet(kTabNr, 3);
  HostSet(kACustomShapeMode, 1);
  EXPECT_FALSE(P().mAttackShapeKnob->IsDisabled());
  EXPECT_TRUE(P().mReleaseShapeKnob->IsDisabled());
  HostSet(kTabNr, 4);
  // Budget 0 still shows knob 0, but disables it and the release toggle.
  HostSet(kLookAheadBudget, 0);
  EXPECT_FALSE(P().mLATimeKnobs[0]->IsHidden());
  EXPECT_TRUE(P().mLATimeKnobs[0]->IsDisabled());
  EXPECT_TRUE(P().mLACRelToggle->IsDisabled());
  HostSet(kTabNr, 5);
  HostSet(kLimitMode, 0);
  HostSet(kClipMode, 1);
  // Only the enable state is checked here, not which of the two sets is showing.
  EXPECT_TRUE(G().GetControlWithTag(kCtrlTagLimitCeilingKnob2)->IsDisabled());
  EXPECT_FALSE(G().GetControlWithTag(kCtrlTagClipLED2)->IsDisabled());
  EXPECT_TRUE(P().mVEMOSetButton->IsDisabled());
  // The detector band set is greyed while its band is off.
  HostSet(kTabNr, 1);
  HostSet(kEQNr, 1);
  HostSet(kDetectorEQ2Mode, 0);
  // Entry 2 of band 1's set (the kDetectorEQ2Mode band) is greyed while that band's mode is 0 and
  // enabled again at mode 1.
  EXPECT_TRUE(P().mDetectorEQBandControls[1].Get(2)->IsDisabled());
  HostSet(kDetectorEQ2Mode, 1);
  EXPECT_FALSE(P().mDetectorEQBandControls[1].Get(2)->IsDisabled());
}

TEST_F(EditorPages, UnitsFollowTheMeterModes)
{
  // Meter mode 2 switches threshold and gain units to LUFS and LU, and mode 0 switches them back
  // to dBFS and dB.
  HostSet(kDetectorMeterMode, 2);
  EXPECT_STREQ(P().GetParam(kThreshold_dBFS)->GetCustomUnit(), "LUFS");
  EXPECT_STREQ(P().GetParam(kWetGain_dB)->GetCustomUnit(), "LU");
  HostSet(kDetectorMeterMode, 0);
  EXPECT_STREQ(P().GetParam(kThreshold_dBFS)->GetCustomUnit(), "dBFS");
  EXPECT_STREQ(P().GetParam(kOutGR_dB)->GetCustomUnit(), "dB");
  HostSet(kLimitMode, 2);
  EXPECT_STREQ(P().GetParam(kLimitCeiling_dBFS)->GetCustomUnit(), "dBTP");
}

TEST_F(EditorPages, PageControlsFollowTheBottomEdge)
{
  std::vector<IRECT> before;
  for (int i = 0; i < P().mPageDynControls.GetSize(); ++i)
    before.push_back(P().mPageDynControls.Get(i)->GetRECT());
  const IRECT strip = P().mRatioKnob->GetRECT();
  // The size members are set directly and the layout is rerun, without going through the
  // parameters. 700 − 576 = 124.
  P().mGUIWidth = 1166;
  P().mGUIHeight = 700;
  P().LayoutEditor(&G());
  for (int i = 0; i < P().mPageDynControls.GetSize(); ++i)
  {
    const IRECT& r = P().mPageDynControls.Get(i)->GetRECT();
    // Page controls move down by the full 124 but keep their left edge and height; the width
    // change from 832 to 1166 does not move them sideways.
    EXPECT_FLOAT_EQ(r.L, before[static_cast<size_t>(i)].L);
    EXPECT_NEAR(r.T, before[static_cast<size_t>(i)].T + 124.f, 0.01);
    EXPECT_NEAR(r.H(), before[static_cast<size_t>(i)].H(), 0.01);
  }
  // The main strip's ratio knob moves down by the same 124 and keeps its left edge.
  EXPECT_NEAR(P().mRatioKnob->GetRECT().T, strip.T + 124.f, 0.01);
  EXPECT_FLOAT_EQ(P().mRatioKnob->GetRECT().L, strip.L);
}

// Readout texts: one decimal, "-inf" below -100, "---" when invalid.
TEST_F(EditorPages, ReadoutFormatting)
{
  auto* source = dynamic_cast<IVTextControl1Zx*>(G().GetControlWithTag(kCtrlTagSourceReadout));
  ASSERT_NE(source, nullptr);
  // The readout keeps its initial text until the DYN page is shown. Showing it writes "-inf" for
  // silence.
  EXPECT_EQ(source->mValueText, "-35.0") << "until the DYN page shows";
  HostSet(kTabNr, 5);
  EXPECT_EQ(source->mValueText, "-inf") << "silence, ML Max";
  // -14.04 shows as "-14.0", and -100.2 is below -100, so it shows "-inf".
  P().SetLevelText(kCtrlTagSourceReadout, -14.04);
  EXPECT_EQ(source->mValueText, "-14.0");
  P().SetLevelText(kCtrlTagSourceReadout, -100.2);
  EXPECT_EQ(source->mValueText, "-inf");

  struct Case
  {
    int tag;
    double value;
    bool valid;
    const char* text;
  };
  // -100.0 is not below -100, so its number is kept. 7.25 shows as "7.2". An invalid value shows
  // "---" whatever the number.
  const Case cases[] = {{kCtrlTagIntegrated, -100.2, true, "-inf LUFS"},
                        {kCtrlTagIntegrated, -100.0, true, "-100.0 LUFS"},
                        {kCtrlTagShortTerm, -23.0, true, "-23.0 LUFS"},
                        {kCtrlTagRange, 7.25, true, "7.2 LU"},
                        {kCtrlTagRange, 0.0, false, "---"},
                        {kCtrlTagMaxPeak, -120.0, true, "-inf dBFS"},
                        {kCtrlTagMaxPeak, -0.31, true, "-0.3 dBFS"}};
  // Attaches plain text controls under each tag from kCtrlTagIntegrated to kCtrlTagMaxPeak, which
  // assumes these tags are consecutive. The cases then read back the text that SetLoudnessText
  // left in the control with that tag.
  for (int tag = kCtrlTagIntegrated; tag <= kCtrlTagMaxPeak; ++tag)
    G().AttachControl(new ITextControl(IRECT(0, 0, 10, 10)), tag);
  for (const Case& c : cases)
  {
    P().SetLoudnessText(c.tag, c.value, c.valid);
    auto* field = dynamic_cast<ITextControl*>(G().GetControlWithTag(c.tag));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->GetStr(), c.text) << c.tag << " " << c.value;
  }
}

// Opening the editor again gives the same control list.
TEST_F(EditorPages, ReopenGivesTheSameControls)
{
  std::ostringstream first, second;
  h.PrintControls(first);
  // The listing and the placement record count are taken before closing, and after reopening and
  // one tick both must match.
  const int records = P().NRePosRecords();
  h.Close();
  std::string error;
  ASSERT_TRUE(h.Open(error)) << error;
  h.Tick(1);
  h.PrintControls(second);
  EXPECT_EQ(first.str(), second.str());
  EXPECT_EQ(P().NRePosRecords(), records);
}
