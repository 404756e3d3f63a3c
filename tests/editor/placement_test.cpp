// Placement records and display-area layouts: where a control goes at other editor sizes, and what
// applying a layout does to the records and the controls.
#include <string>

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "editor/IVPanelControlZx.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"

using iplug::igraphics::IRECT;

namespace
{

::testing::AssertionResult Near(const IRECT& a, const IRECT& b, float eps = 0.05f)
{
  // Each edge has to match within eps, because proportional records give fractional edges such as
  // 233.8.
  if (std::abs(a.L - b.L) < eps && std::abs(a.T - b.T) < eps && std::abs(a.R - b.R) < eps && std::abs(a.B - b.B) < eps)
    return ::testing::AssertionSuccess();
  // The failure prints both rectangles edge by edge, so a miss shows which edge is off.
  return ::testing::AssertionFailure() << "(" << a.L << ", " << a.T << ", " << a.R << ", " << a.B << ") != (" << b.L
                                       << ", " << b.T << ", " << b.R << ", " << b.B << ")";
}

std::string ResourceDir() { return K3_BUNDLE_PATH "/Contents/Resources"; }

} // namespace

TEST(PlacementRecords, RectanglesAtOtherSizes)
{
  struct Case
  {
    const char* name;
    IGuiRePosRecord rec;
    int w, h;
    IRECT expect;
  };
  // The editor's base size is 832 x 576. At 1166 x 700 that gives 334 extra pixels of width and
  // 124 of height.
  const IRECT r(100.f, 200.f, 180.f, 260.f);
  // "R" moves the right edge by the extra width: 180 + 334 = 514. "LR" moves both edges. At height
  // 328 the extra is -248, so 200 becomes -48. A proportional right edge moves by its factor times
  // 334: 176 + 0.173 * 334 = 233.8, and 272 + 0.288 * 334 = 368.3.
  const Case cases[] = {
    {"base size: the rectangle as attached, whatever the anchors", IGuiRePosRecord::ForRect(0, r, "LTRB"), 832, 576,
     r},
    {"right only: stretches by the extra width", IGuiRePosRecord::ForRect(0, r, "R"), 1166, 576,
     IRECT(100.f, 200.f, 514.f, 260.f)},
    {"left and right: moves, same width", IGuiRePosRecord::ForRect(0, r, "LR"), 1166, 576,
     IRECT(434.f, 200.f, 514.f, 260.f)},
    {"top and bottom: follows the bottom edge", IGuiRePosRecord::ForRect(0, r, "TB"), 832, 700,
     IRECT(100.f, 324.f, 180.f, 384.f)},
    {"smaller than the base size moves anchored edges up", IGuiRePosRecord::ForRect(0, r, "TB"), 832, 328,
     IRECT(100.f, -48.f, 180.f, 12.f)},
    {"proportional with factor 1 is an ordinary anchor", IGuiRePosRecord::ForRectProportional(0, r, "RB", 1.f, 1.f),
     1166, 700, IRECT(100.f, 200.f, 514.f, 384.f)},
    {"loudness distribution: 144/832 of the extra width", IGuiRePosRecord::ForRectProportional(
                                                              0, IRECT(32.f, 48.f, 176.f, 288.f), "RB", 0.17307692f,
                                                              1.f),
     1166, 576, IRECT(32.f, 48.f, 233.8f, 288.f)},
    {"transfer curve: 240/832 of the extra width", IGuiRePosRecord::ForRectProportional(
                                                       0, IRECT(32.f, 48.f, 272.f, 288.f), "RB", 0.28846154f, 1.f),
     1166, 700, IRECT(32.f, 48.f, 368.3f, 412.f)},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(Near(RePosRect(c.rec, c.w, c.h), c.expect)) << c.name;

  // The position form is a point. Without anchors it stays at (192, 8); with both anchors it moves
  // by 334 and 124, to (526, 132).
  IGuiRePosRecord pos = IGuiRePosRecord::ForPosition(3, 192.f, 8.f);
  EXPECT_TRUE(Near(RePosRect(pos, 1166, 700), IRECT(192.f, 8.f, 192.f, 8.f))) << "position form without anchors";
  pos.anchorX = 1;
  pos.anchorY = 1;
  EXPECT_TRUE(Near(RePosRect(pos, 1166, 700), IRECT(526.f, 132.f, 526.f, 132.f)));
}

TEST(PlacementRecords, TheEditorPlacesItsControlsAndLayoutsOverrideThem)
{
  k3shot::EditorHarness h(ResourceDir());
  std::string error;
  ASSERT_TRUE(h.Create(error)) << error;
  ASSERT_TRUE(h.Open(error)) << error;
  Kelvane3& plug = *h.Plug();
  auto* g = h.UI();
  // The editor attaches eight parameter holders first, so the background is control 8.
  ASSERT_EQ(plug.mBackgroundControlIndex, 8) << "after the eight parameter holders";
  const int records = plug.NRePosRecords();
  // Each record has to name a control that exists in the editor.
  for (int i = 0; i < records; ++i)
    EXPECT_EQ(plug.GetRePosRecord(i)->controlIndex >= 0 && plug.GetRePosRecord(i)->controlIndex < g->NControls(),
              true);

  // A resize re-enters the layout: the background fills the editor and its gradient ends at the bottom.
  ASSERT_TRUE(h.SetParamPlain(kGUIWidth, 1166));
  ASSERT_TRUE(h.SetParamPlain(kGUIHeight, 700));
  h.Tick(1);
  EXPECT_EQ(g->Width(), 1166);
  auto* background = g->GetControl(plug.mBackgroundControlIndex);
  ASSERT_NE(background, nullptr);
  EXPECT_TRUE(Near(background->GetRECT(), IRECT(0.f, 0.f, 1166.f, 700.f)));
  auto* panel = dynamic_cast<IVPanelControlZx*>(background);
  ASSERT_NE(panel, nullptr);
  // The background's gradient ends at the new height, 700, not at the base height of 576.
  EXPECT_FLOAT_EQ(panel->GetPattern().mY2, 700.f) << "the gradient spans the current height";
  EXPECT_EQ(plug.NRePosRecords(), records) << "a re-layout keeps the records";

  // A layout hides a control and writes its rectangle and anchors into the record it names.
  const int title = plug.mBackgroundControlIndex + 1;
  const IGuiRePosRecord original = *plug.GetRePosRecord(1);
  ASSERT_EQ(original.controlIndex, title);
  // Layout 0 keeps the title shown with anchors RB, and layout 1 hides it with anchors LR. The
  // record with control 9999 names no control.
  plug.AddLayoutRecord(0, IGuiLayoutRecord::Make(1, title, false, IRECT(0.f, 0.f, 832.f, 540.f), "RB"));
  plug.AddLayoutRecord(1, IGuiLayoutRecord::Make(1, title, true, IRECT(10.f, 20.f, 110.f, 60.f), "LR"));
  plug.AddLayoutRecord(1, IGuiLayoutRecord::Make(1, 9999, true, IRECT(), "")); // outside the list: skipped
  plug.ApplyGuiLayout(1);
  EXPECT_TRUE(g->GetControl(title)->IsHidden());
  // The LR record moves by the extra width of 334 at 1166: 10 + 334 = 344.
  EXPECT_TRUE(Near(g->GetControl(title)->GetRECT(), IRECT(344.f, 20.f, 444.f, 60.f)));
  EXPECT_EQ(plug.GetRePosRecord(1)->anchorLeft, 1);
  EXPECT_EQ(plug.GetRePosRecord(1)->anchorBottom, 0);
  // At width 1000 the extra width is 168, so the LR record from layout 1 gives 10 + 168 = 178.
  ASSERT_TRUE(h.SetParamPlain(kGUIWidth, 1000));
  h.Tick(1);
  EXPECT_TRUE(Near(g->GetControl(title)->GetRECT(), IRECT(178.f, 20.f, 278.f, 60.f)))
    << "a resize keeps the last applied layout";
  plug.ApplyGuiLayout(0);
  EXPECT_FALSE(g->GetControl(title)->IsHidden());
  // Layout 0 anchors right and bottom. At 1000 x 700 the edges become 832 + 168 = 1000 and 540 +
  // 124 = 664.
  EXPECT_TRUE(Near(g->GetControl(title)->GetRECT(), IRECT(0.f, 0.f, 1000.f, 664.f)));
  plug.RePosControl(12345); // no such record: nothing happens
}
