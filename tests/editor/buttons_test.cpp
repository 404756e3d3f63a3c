// The SVG switch, click button and update button, and the command text and push buttons, on a
// recording delegate: what each click sends, double clicks, hover looks and the update state.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "editor/IBSVGButtonsZx.h"
#include "editor/IVCommandButtonsZx.h"
#include "platform/support/GraphicsTestSupport.h"

using namespace iplug::igraphics;

namespace k3test
{
namespace
{

// Command ids as the delegate logs them; Commands counts only entries of kind 'c' with value -1.0,
// so a logged value change with the same index is not counted.
constexpr int kCopyCmd = 132, kUpdateCmd = 116, kResetCmd = 134, kMatchCmd = 133;

class ButtonsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Window events go straight to the graphics' window client, as a host window would send them,
    // and every control then reports to the recording delegate.
    g = MakeTestGraphics(dlg, 400, 200);
    client = g->GetWindowClient();
  }
  void Move(float x, float y) { client->OnWindowMouseMove(x, y, IMouseMod()); }
  // The move comes first so that the control is under the mouse before the left-button press and
  // release.
  void Click(float x, float y)
  {
    Move(x, y);
    client->OnWindowMouseDown(x, y, IMouseMod(true));
    client->OnWindowMouseUp(x, y, IMouseMod(true));
  }
  // The second press arrives as a double-click event after a full click, so a control sees a
  // press, a release, a double click and a release.
  void DblClick(float x, float y)
  {
    Click(x, y);
    client->OnWindowMouseDblClick(x, y, IMouseMod(true));
    client->OnWindowMouseUp(x, y, IMouseMod(true));
  }
  int Commands(int id) const
  {
    int n = 0;
    for (const auto& e : dlg.log)
      n += e.kind == 'c' && e.idx == id && e.value == -1.0;
    return n;
  }
  // Pixel at a point with the mouse there and away from the control.
  std::pair<uint32_t, uint32_t> HoverPixels(float x, float y, float awayX, float awayY)
  {
    Move(awayX, awayY);
    // Each surface is painted with the mouse in a different place, and both are destroyed after
    // their pixels are read.
    cairo_surface_t* a = PaintAll(*g);
    Move(x, y);
    cairo_surface_t* b = PaintAll(*g);
    const auto p = std::make_pair(PixelAt(a, static_cast<int>(x), static_cast<int>(y)),
                                  PixelAt(b, static_cast<int>(x), static_cast<int>(y)));
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return p;
  }

  // Members are destroyed in reverse order, so g, which reports to dlg, goes before dlg.
  TestDelegate dlg;
  std::unique_ptr<IGraphicsCairo> g;
  IGraphicsWindowClient* client = nullptr;
};

TEST_F(ButtonsTest, SwitchStepsAndDoubleClickRestoresDefault)
{
  g->AttachControl(new IBSwitchControlZx(IRECT(10, 10, 34, 34), g->LoadSVG("ab_off.svg"), g->LoadSVG("ab_on.svg"),
                                         kTestSwitch, true, true));
  // Each click toggles the switch's parameter between 0 and 1.
  Click(20, 20);
  EXPECT_EQ(dlg.GetParam(kTestSwitch)->Value(), 1.0);
  Click(20, 20);
  EXPECT_EQ(dlg.GetParam(kTestSwitch)->Value(), 0.0);
  Click(20, 20);
  ASSERT_EQ(dlg.GetParam(kTestSwitch)->Value(), 1.0);
  dlg.log.clear();
  DblClick(20, 20); // the first click turns it off, the second sets the default (off)
  EXPECT_EQ(dlg.GetParam(kTestSwitch)->Value(), 0.0);
  // Without a parameter it keeps two states and alternates likewise.
  auto* own = static_cast<IBSwitchControlZx*>(g->AttachControl(new IBSwitchControlZx(
    IRECT(40, 10, 64, 34), g->LoadSVG("ab_off.svg"), g->LoadSVG("ab_on.svg"), iplug::kNoParameter, true, true)));
  // With kNoParameter the control holds its own value, which toggles in the same way.
  Click(50, 20);
  EXPECT_EQ(own->GetValue(), 1.0);
  Click(50, 20);
  EXPECT_EQ(own->GetValue(), 0.0);
}

TEST_F(ButtonsTest, ClickButtonSendsEveryClickUpdateButtonOnlyTheFirst)
{
  auto* copy = new IBClickButtonControlZx(IRECT(10, 10, 34, 34), g->LoadSVG("abcopy1_off.svg"),
                                          g->LoadSVG("abcopy1_on.svg"), kCopyCmd, true, true);
  g->AttachControl(copy);
  g->AttachControl(new IBUpdateControlZx(IRECT(50, 10, 74, 34), g->LoadSVG("downloadicon_off.svg"),
                                         g->LoadSVG("downloadicon_on.svg"), kUpdateCmd, true));
  // A double click on the click button sends its command twice, once per press, while the update
  // button sends only the first press.
  DblClick(20, 20);
  EXPECT_EQ(Commands(kCopyCmd), 2);
  EXPECT_EQ(copy->GetValue(), 0.0); // pressed only while held
  DblClick(60, 20);
  EXPECT_EQ(Commands(kUpdateCmd), 1);
  // A button without a command sends nothing.
  g->AttachControl(new IBClickButtonControlZx(IRECT(90, 10, 114, 34), g->LoadSVG("abcopy1_off.svg"),
                                              g->LoadSVG("abcopy1_on.svg"), -1, true, true));
  // A command of -1 sends nothing, so the log keeps its length.
  const size_t before = dlg.log.size();
  Click(100, 20);
  EXPECT_EQ(dlg.log.size(), before);
}

TEST_F(ButtonsTest, UpdateButtonFollowsItsValueWithoutAClick)
{
  auto* update = new IBUpdateControlZx(IRECT(50, 10, 74, 34), g->LoadSVG("downloadicon_off.svg"),
                                       g->LoadSVG("downloadicon_on.svg"), kUpdateCmd, true);
  g->AttachControl(update);
  // The two paints, before and after SetValueFromDelegate(1.0), show that the update button's
  // image and tooltip change with no click.
  cairo_surface_t* off = PaintAll(*g);
  EXPECT_STREQ(update->GetTooltip(), "Click to check for updates");
  update->SetValueFromDelegate(1.0);
  cairo_surface_t* on = PaintAll(*g);
  EXPECT_STREQ(update->GetTooltip(), "Update available");
  EXPECT_GT(DifferentPixels(off, on), 0);
  cairo_surface_destroy(off);
  cairo_surface_destroy(on);
}

TEST_F(ButtonsTest, SVGButtonsShowWhiteWashUnderTheMouse)
{
  g->AttachControl(new IBSwitchControlZx(IRECT(10, 10, 34, 34), g->LoadSVG("ab_off.svg"), g->LoadSVG("ab_on.svg"),
                                         kTestSwitch, true, true));
  // The last argument is true for the first switch and false for the second, and only the first
  // shows a wash under the mouse.
  g->AttachControl(new IBSwitchControlZx(IRECT(50, 10, 74, 34), g->LoadSVG("ab_off.svg"), g->LoadSVG("ab_on.svg"),
                                         kTestSwitch, true, false));
  // The point (11, 11) lies inside the first switch, and (200, 150) lies outside both switches.
  const auto lit = HoverPixels(11, 11, 200, 150);
  EXPECT_NE(lit.first, lit.second);
  const auto plain = HoverPixels(51, 11, 200, 150);
  EXPECT_EQ(plain.first, plain.second);
}

TEST_F(ButtonsTest, CommandTextButtonSendsOnceAndKeepsItsText)
{
  IVStyle style = DEFAULT_STYLE;
  auto* source = new IVTextControl1Zx(IRECT(10, 50, 110, 100), kResetCmd, "SOURCE", "-35.0", style, true);
  auto* match = new IVPushControlZx(IRECT(150, 50, 250, 100), kMatchCmd, "MATCH", "PRESS", style, true);
  auto* none = new IVPushControlZx(IRECT(280, 50, 380, 100), -1, "NONE", "PRESS", style, true);
  g->AttachControl(source);
  g->AttachControl(match);
  g->AttachControl(none);
  // A double click on the command text button sends the reset only once, keeps its "-35.0" text
  // and returns its value to 0.
  DblClick(60, 85);
  EXPECT_EQ(Commands(kResetCmd), 1);
  EXPECT_EQ(source->mValueText, "-35.0");
  EXPECT_EQ(source->GetValue(), 0.0);
  DblClick(200, 85);
  EXPECT_EQ(Commands(kMatchCmd), 1);
  EXPECT_EQ(match->GetValue(), 0.0);
  const size_t before = dlg.log.size();
  // The push button with command -1 adds nothing to the log.
  Click(330, 85);
  EXPECT_EQ(dlg.log.size(), before);
}

TEST_F(ButtonsTest, PushButtonReactsToHoverReadoutDoesNot)
{
  IVStyle style = DEFAULT_STYLE;
  auto* source = new IVTextControl1Zx(IRECT(10, 50, 110, 100), kResetCmd, "SOURCE", "", style, true);
  auto* match = new IVPushControlZx(IRECT(150, 50, 250, 100), kMatchCmd, "MATCH", "", style, true);
  g->AttachControl(source);
  g->AttachControl(match);
  const IRECT sw = source->GetWidgetBounds(), mw = match->GetWidgetBounds();
  // The hover test reads each widget's centre, moving away to (390, 190) for the second paint: the
  // readout's pixel stays the same and the push button's changes.
  const auto s = HoverPixels(sw.MW(), sw.MH(), 390, 190);
  EXPECT_EQ(s.first, s.second);
  const auto m = HoverPixels(mw.MW(), mw.MH(), 390, 190);
  EXPECT_NE(m.first, m.second);
}

} // namespace
} // namespace k3test
