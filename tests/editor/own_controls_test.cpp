// The editor's own small controls on a real Kelvane3: panel, menu button, parameter holder, picture,
// click area and the corner resizer with its size and scale commands.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ControlGallery.h"
#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "editor/ISBCornerResizerControlZx.h"
#include "editor/IVMenuButtonControlZx.h"
#include "editor/IVPanelControlZx.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "platform/support/GraphicsTestSupport.h"

using namespace iplug::igraphics;

namespace
{

// Each test creates its own plug-in in the harness. Open then builds the editor from it, and
// Tagged and Plain read back controls and parameter values.
class OwnControls : public ::testing::Test
{
protected:
  // Create has to succeed before the gallery layout can be chosen, and the layout has to be chosen
  // before Open builds the editor.
  void Open(bool gallery)
  {
    std::string error;
    ASSERT_TRUE(h.Create(error)) << error;
    if (gallery)
      h.UseTestLayout();
    ASSERT_TRUE(h.Open(error)) << error;
  }
  IControl* Tagged(int tag) { return h.UI()->GetControlWithTag(tag); }
  // Reads the value in the parameter's own units, so a choice parameter gives its index and a size
  // gives pixels.
  double Plain(int idx) { return h.Plug()->GetParam(idx)->Value(); }

  // The harness loads the editor's resources from the built bundle's Resources folder.
  k3shot::EditorHarness h{K3_BUNDLE_PATH "/Contents/Resources"};
};

} // namespace

TEST(PanelZx, TransparentFillShowsOnlyTheFrameAndADisabledFrameIsGreyed)
{
  k3test::TestDelegate dlg;
  auto g = k3test::MakeTestGraphics(dlg, 100, 100);
  // A panel with a fully transparent fill and a white frame; it is attached straight to a bare
  // test graphics, with no plug-in around it.
  auto* panel = new IVPanelControlZx(IRECT(10.f, 10.f, 90.f, 90.f), IColor(0, 0, 0, 0), true, COLOR_WHITE, 0.f, 2.f);
  g->AttachControl(panel);
  cairo_surface_t* s = k3test::PaintAll(*g);
  // Pixels read as ARGB. An opaque black middle means the transparent fill drew nothing over the
  // surface.
  EXPECT_EQ(k3test::PixelAt(s, 50, 50), 0xFF000000u) << "inside: nothing drawn";
  EXPECT_EQ(k3test::PixelAt(s, 10, 10), 0xFFFFFFFFu) << "radius 0: the frame reaches into the corner";
  panel->SetDisabled(true);
  cairo_surface_t* d = k3test::PaintAll(*g);
  // Only the low byte, blue, is checked: below 0x50 it is far from the white frame's 0xFF.
  EXPECT_LT(k3test::PixelAt(d, 10, 50) & 0xFF, 0x50u) << "the frame greys with the control";
  panel->SetDisabled(false);
  // A solid red pattern replaces the transparent fill, so the middle turns opaque red.
  panel->SetPattern(IPattern(COLOR_RED));
  cairo_surface_t* f = k3test::PaintAll(*g);
  EXPECT_EQ(k3test::PixelAt(f, 50, 50), 0xFFFF0000u);
  // Each PaintAll returned its own surface, and the test destroys all three.
  for (auto* x : {s, d, f})
    cairo_surface_destroy(x);
}

TEST_F(OwnControls, MenuButtonSteps_WithTheWheelAndChoosesFromItsList)
{
  Open(true);
  auto* menu = dynamic_cast<IVMenuButtonControlZx*>(Tagged(k3shot::kGalleryMenu));
  ASSERT_NE(menu, nullptr);
  const IRECT r = menu->GetRECT();
  // The wheel tests start from the third choice, index 2.
  ASSERT_TRUE(h.SetParamPlain(kXFERMode, 2));
  // One notch up moves to index 1. The control's normalized value is then 1/4 = 0.25, so the
  // parameter has five choices, 0 to 4.
  h.Wheel(r.MW(), r.MH(), 1.f);
  EXPECT_EQ(Plain(kXFERMode), 1.0) << "a step up selects the previous choice";
  EXPECT_DOUBLE_EQ(menu->GetValue(), 0.25);
  // Two more notches go 1 to 0, and then stay at 0.
  h.Wheel(r.MW(), r.MH(), 1.f);
  h.Wheel(r.MW(), r.MH(), 1.f);
  EXPECT_EQ(Plain(kXFERMode), 0.0) << "the first choice stays";
  // Three notches down move three choices at once: 0 to 3.
  h.Wheel(r.MW(), r.MH(), -3.f);
  EXPECT_EQ(Plain(kXFERMode), 3.0);
  h.Wheel(r.MW(), r.MH(), 0.5f);
  EXPECT_EQ(Plain(kXFERMode), 3.0) << "less than a notch keeps the choice";
  h.Wheel(r.MW(), r.MH(), -1.0e30f);
  EXPECT_EQ(Plain(kXFERMode), 4.0) << "a huge distance ends at the last choice";
  h.Wheel(r.MW(), r.MH(), 1.0e30f);
  EXPECT_EQ(Plain(kXFERMode), 0.0) << "and at the first";
  // With the wheel turned off, a turn changes nothing, even one that would still have room to
  // move.
  menu->mWheelEnabled = false;
  h.Wheel(r.MW(), r.MH(), -1.f);
  EXPECT_EQ(Plain(kXFERMode), 0.0) << "wheel off";

  // A click opens the list, and choosing "VARI" by its text selects index 2.
  h.Click(r.MW(), r.MH());
  ASSERT_TRUE(h.UI()->ShowingPopupMenu());
  std::string error;
  ASSERT_TRUE(h.ChooseMenu("VARI", error)) << error;
  EXPECT_EQ(Plain(kXFERMode), 2.0);
}

TEST_F(OwnControls, HoldersPicturesAndClickAreas)
{
  Open(true);
  Kelvane3& plug = *h.Plug();
  IControl* holder = Tagged(k3shot::kGalleryHidden);
  // The plain value 2.0 goes in, and the holder ends up with the parameter's normalized form of
  // it.
  plug.SendParameterValueFromDelegate(kGUIScale, 2.0, false);
  EXPECT_NEAR(holder->GetValue(), plug.GetParam(kGUIScale)->ToNormalized(2.0), 1e-9)
    << "the holder receives its parameter's value";
  EXPECT_TRUE(holder->GetRECT().Empty());
  EXPECT_NE(h.UI()->GetMouseControl(0.f, 0.f), holder) << "an empty rectangle takes no mouse";

  IControl* picture = Tagged(k3shot::kGalleryPicture);
  const IRECT p = picture->GetRECT();
  EXPECT_EQ(h.UI()->GetMouseControl(p.MW(), p.MH()), picture) << "the picture keeps the mouse from what is under it";
  // Host edits are cleared first, so that any edit made by the click, drag or wheel on the picture
  // would show up.
  h.ClearHostEdits();
  h.Click(p.MW(), p.MH());
  h.Drag(p.MW(), p.MH(), p.MW() + 20.f, p.MH(), IMouseMod());
  h.Wheel(p.MW(), p.MH(), 2.f);
  EXPECT_TRUE(h.HostEdits().empty());

  const IRECT area = Tagged(k3shot::kGalleryClickArea)->GetRECT();
  // The counter is zeroed so that exactly one request from this click is counted.
  plug.mResetLoudnessRequest = 0;
  h.Click(area.MW(), area.MH(), true);
  EXPECT_EQ(static_cast<int>(plug.mResetLoudnessRequest), 1) << "any button sends the command";
}

TEST_F(OwnControls, ResizerChoosesByModeInversionAndControl)
{
  // ChooseMode needs no pictures, so empty SVGs are enough.
  const ISVG none;
  struct Case
  {
    int mode;
    bool invert, control;
    bool chooses;
    EUIResizerMode choice;
  } cases[] = {
    {0, false, false, true, EUIResizerMode::Size},  {0, false, true, true, EUIResizerMode::Scale},
    {0, true, false, true, EUIResizerMode::Scale},  {0, true, true, true, EUIResizerMode::Size},
    {1, false, true, true, EUIResizerMode::Size},   {1, true, false, true, EUIResizerMode::Scale},
    {2, false, false, true, EUIResizerMode::Scale}, {2, true, true, true, EUIResizerMode::Size},
    {3, false, false, false, EUIResizerMode::Scale}, {-1, false, false, false, EUIResizerMode::Scale},
  };
  for (const auto& c : cases)
  {
    ISBCornerResizerControlZx r(IRECT(0.f, 0.f, 832.f, 576.f), 16.f, none, none, {123, 124, 127, 128}, c.mode,
                                c.invert);
    EUIResizerMode choice = EUIResizerMode::Scale;
    // The first flag is the left button, and Control is the fourth.
    EXPECT_EQ(r.ChooseMode(IMouseMod(true, false, false, c.control), choice), c.chooses)
      << "mode " << c.mode << " invert " << c.invert << " control " << c.control;
    if (c.chooses)
    {
      EXPECT_EQ(choice, c.choice) << "mode " << c.mode << " invert " << c.invert << " control " << c.control;
    }
  }
}

TEST_F(OwnControls, ResizerDragsAndDoubleClicksLandInTheSizeAndScaleParameters)
{
  Open(false);
  Kelvane3& plug = *h.Plug();
  IGraphics* g = h.UI();

  // A plain drag resizes; every step reports the size, the first one records the restore size.
  h.Drag(824.f, 568.f, 924.f, 618.f, IMouseMod());
  h.Tick(1);
  EXPECT_EQ(g->Width(), 932);
  EXPECT_EQ(g->Height(), 626);
  EXPECT_EQ(Plain(kGUIWidth), 932.0);
  EXPECT_EQ(Plain(kGUIHeight), 626.0);
  // The restore width is the size before the first resize.
  EXPECT_EQ(plug.mRestoreWidth, 832);
  // The resizer stays a 16 x 16 square in the new corner: 932 - 16 = 916 and 626 - 16 = 610.
  EXPECT_EQ(g->GetCornerResizer()->GetRECT(), IRECT(916.f, 610.f, 932.f, 626.f));
  EXPECT_EQ(g->GetControl(plug.mBackgroundControlIndex)->GetRECT(), IRECT(0.f, 0.f, 932.f, 626.f))
    << "the layout placed the controls for the new size";

  // A drag beyond the limits stops at them.
  h.Drag(924.f, 618.f, 300.f, 100.f, IMouseMod());
  // The drag would shrink the window far below its minimum, which is 832 wide and 328 high.
  EXPECT_EQ(g->Width(), 832);
  EXPECT_EQ(g->Height(), 328);

  // A plain double click swaps in the restore size (the size before the first resize), and back.
  h.Tick(1);
  // (824, 320) lies inside the corner of the 832 x 328 window. The double click restores 576, the
  // next one at the 576-high corner returns to 328, and a third restores 576 again.
  h.DoubleClick(824.f, 320.f);
  h.Tick(2);
  EXPECT_EQ(g->Width(), 832);
  EXPECT_EQ(Plain(kGUIHeight), 576.0);
  h.DoubleClick(824.f, 568.f);
  h.Tick(2);
  EXPECT_EQ(Plain(kGUIHeight), 328.0);
  h.DoubleClick(824.f, 320.f);
  h.Tick(2);
  EXPECT_EQ(g->Height(), 576);

  // A Control-drag changes the scale; the scale parameter follows.
  IMouseMod ctrl(true, false, false, true);
  // A Control drag from 824 to 1000 sets the scale to about 1000 / 824 = 1.214.
  h.Drag(824.f, 568.f, 1000.f, 700.f, ctrl);
  h.Tick(1);
  const float scale = g->GetDrawScale();
  EXPECT_GT(scale, 1.05f);
  EXPECT_NEAR(Plain(kGUIScale), scale, 0.01);
  EXPECT_NEAR(scale, 1000.f / 824.f, 0.01f) << "the pointer's distance from the window's corner sets the scale";
  EXPECT_EQ(g->Width(), 832) << "rescaling keeps the size";
  // The logical size stays 832 while the window grows: 832 * 1.214 rounds to about 1010 pixels.
  EXPECT_EQ(g->GetWindowClient()->WindowWidth(), static_cast<int>(std::lround(832 * scale)));

  // A Control double click resets the scale to 1.
  const IRECT corner = g->GetCornerResizer()->GetRECT();
  h.Move(corner.MW(), corner.MH());
  h.Press(corner.MW(), corner.MH(), ctrl);
  h.Release(corner.MW(), corner.MH(), ctrl);
  // The window client takes window pixels, so the corner's centre is multiplied by the total scale
  // before the double click is sent.
  g->GetWindowClient()->OnWindowMouseDblClick(corner.MW() * g->GetTotalScale(), corner.MH() * g->GetTotalScale(),
                                              ctrl);
  h.Tick(2);
  EXPECT_EQ(Plain(kGUIScale), 1.0);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
}

TEST_F(OwnControls, AHostResizeIsAdoptedWithinTheLimitsAndLandsInTheSizeParameters)
{
  Open(false);
  IGraphics* g = h.UI();
  IGraphicsWindowClient* client = g->GetWindowClient();
  int w = 100, hgt = 5000;
  // The constraint raises the width of 100 to the minimum of 832 and lowers the height of 5000 to
  // the maximum of 1728.
  client->ConstrainWindowSize(w, hgt);
  EXPECT_EQ(w, 832);
  EXPECT_EQ(hgt, 1728);
  // A host resize within the limits is taken over as it is and written into both size parameters.
  client->OnWindowResized(1000, 700);
  h.Tick(1);
  EXPECT_EQ(g->Width(), 1000);
  EXPECT_EQ(Plain(kGUIWidth), 1000.0);
  EXPECT_EQ(Plain(kGUIHeight), 700.0);
  EXPECT_EQ(g->GetControl(h.Plug()->mBackgroundControlIndex)->GetRECT(), IRECT(0.f, 0.f, 1000.f, 700.f));
}
