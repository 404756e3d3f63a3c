// The editor as a host opens it: stored size and scale, reopening a hundred times, the idle work's
// resize and tooltip switch, same input same pixels, and the looks of every control (normal, hovered, pressed,
// disabled) on the gallery layout.
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

#include <gtest/gtest.h>

#include "ControlGallery.h"
#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/support/GraphicsTestSupport.h"

using namespace iplug::igraphics;

namespace
{

// Resource folder inside the bundle path fixed at build time; every harness in this file loads
// from it.
const char* kResources = K3_BUNDLE_PATH "/Contents/Resources";

// Writes the harness's control listing into a string, so that two opens can be compared with a
// plain string equality.
std::string Controls(const k3shot::EditorHarness& h)
{
  std::ostringstream out;
  h.PrintControls(out);
  return out.str();
}

// The index of every control of every control list, list by list.
std::string ControlLists(const Kelvane3& p)
{
  // For each list entry, finds the position of the same pointer in the graphics' control array and
  // prints that index rather than an address, so the text can match across opens even if controls
  // are rebuilt elsewhere in memory; -1 means the entry is not attached.
  IGraphics* g = p.GetUI();
  std::ostringstream out;
  auto list = [&](const char* name, const WDL_PtrList<IControl>& l) {
    out << name << ":";
    for (int i = 0; i < l.GetSize(); ++i)
    {
      int index = -1;
      // The `index < 0` condition stops the search at the first match.
      for (int c = 0; c < g->NControls() && index < 0; ++c)
        if (g->GetControl(c) == l.Get(i))
          index = c;
      out << " " << index;
    }
    out << "\n";
  };
  list("tabs off", p.mTabPanelsOff);
  list("tabs on", p.mTabPanelsOn);
  list("io/pan", p.mPageIOPanControls);
  list("proc", p.mPageProcControls);
  list("detect", p.mPageDetectControls);
  list("dyn", p.mPageDynControls);
  for (const auto& band : p.mDetectorEQBandControls)
    list("band", band);
  list("xfer", p.mPageXferControls);
  list("deq", p.mPageDEQControls);
  list("deq bands", p.mDEQBandControls);
  list("level menus", p.mLevelDisplayMenus);
  list("measurement", p.mMeasurementControls);
  // The A/B copy buttons are printed by their left edge, or -1 when the pointer is null.
  for (IControl* c : {p.mABCopyAToB, p.mABCopyBToA})
    out << (c ? c->GetRECT().L : -1.f) << "\n";
  out << p.mBackgroundControlIndex << " " << p.mUpdateControlIndex << "\n";
  return out.str();
}

// Counts the entries of /proc/self/fd, which exists only on Linux. The count includes "." and ".."
// and the descriptor that opendir holds, but every call adds the same extras, so two counts stay
// comparable. It returns 0 if the folder cannot be opened.
int OpenFiles()
{
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd"))
  {
    while (::readdir(d))
      ++n;
    ::closedir(d);
  }
  return n;
}

// A fresh instance with the gallery of controls open.
void OpenGallery(k3shot::EditorHarness& h)
{
  // The helper returns void because gtest's ASSERT macros return from the enclosing function. The
  // test layout is chosen between Create and Open, so the editor opens on the gallery.
  std::string error;
  ASSERT_TRUE(h.Create(error)) << error;
  h.UseTestLayout();
  ASSERT_TRUE(h.Open(error)) << error;
}

} // namespace

TEST(EditorOpen, OpensAtTheStoredSizeAndScaleAndReopensTheSame)
{
  k3shot::EditorHarness h(kResources);
  std::string error;
  ASSERT_TRUE(h.Create(error)) << error;
  // These names are written in mixed case and still accepted, so parameter names are matched
  // whatever their case.
  ASSERT_TRUE(h.SetParam("GUI width=1000", error)) << error;
  ASSERT_TRUE(h.SetParam("gui HEIGHT=700", error)) << error;
  ASSERT_TRUE(h.SetParam("GUI scale=1.5", error)) << error;
  // An unknown parameter name and a value that is not a display text must both be rejected.
  EXPECT_FALSE(h.SetParam("No such title=1", error));
  EXPECT_FALSE(h.SetParam("Bypass=maybe", error));
  ASSERT_TRUE(h.SetParam("Bypass=ON", error)) << "display texts in any case";
  ASSERT_TRUE(h.Open(error)) << error;
  IGraphics* g = h.UI();
  EXPECT_EQ(g->Width(), 1000);
  EXPECT_EQ(g->Height(), 700);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f);
  // The surface is sized in device pixels: 1000 × 1.5 = 1500.
  EXPECT_EQ(cairo_image_surface_get_width(h.Surface()), 1500);
  EXPECT_EQ(h.Plug()->mUIOpen, 1);
  // Control 0 must already carry the normalized GUI-scale value when the editor opens.
  EXPECT_EQ(g->GetControl(0)->GetValue(), h.Plug()->GetParam(kGUIScale)->GetNormalized())
    << "the holders received their values";

  // A hundred opens and closes: the same controls in the same lists each time, and no file or
  // memory kept from a closed editor (the sanitizer build checks the memory). Each after a tick, which
  // fills the readouts.
  h.Tick(1);
  // Baselines are taken after the first open's tick, and the editor is closed before the file
  // count, so every later comparison starts from a closed editor.
  const std::string first = Controls(h), firstLists = ControlLists(*h.Plug());
  const int records = h.Plug()->NRePosRecords();
  h.Close();
  const int files = OpenFiles();
  for (int i = 0; i < 100; ++i)
  {
    ASSERT_TRUE(h.Open(error)) << error;
    h.Tick(1);
    ASSERT_EQ(Controls(h), first) << "open " << i;
    ASSERT_EQ(ControlLists(*h.Plug()), firstLists) << "open " << i;
    ASSERT_EQ(h.Plug()->NRePosRecords(), records);
    h.Close();
  }
  // After 100 open/close cycles, the descriptor count must equal the count taken after the first
  // close.
  EXPECT_EQ(OpenFiles(), files);
  ASSERT_TRUE(h.Open(error)) << error;
}

TEST(EditorOpen, IdleWorkResizesOnlyWithoutAPopupAndSwitchesTooltips)
{
  k3shot::EditorHarness h(kResources);
  OpenGallery(h);
  std::string error;
  IGraphics* g = h.UI();
  const IRECT menu = g->GetControlWithTag(k3shot::kGalleryMenu)->GetRECT();
  // A click in the middle of the gallery menu opens its popup.
  h.Click(menu.MW(), menu.MH());
  ASSERT_TRUE(g->ShowingPopupMenu());
  h.SetParamPlain(kGUIWidth, 900);
  h.Tick(2);
  // 832 is the width before the change. Even two ticks leave it unchanged while the popup is open.
  EXPECT_EQ(g->Width(), 832) << "a size change waits while a popup menu is open";
  ASSERT_TRUE(h.Key("Escape", error));
  h.Tick(1);
  // Once Escape closes the popup, a single tick applies the pending width of 900.
  EXPECT_EQ(g->Width(), 900);

  h.SetParamPlain(kToggleTooltips, 0);
  h.Tick(1);
  EXPECT_FALSE(g->TooltipsEnabled());
  h.SetParamPlain(kToggleTooltips, 1);
  h.Tick(1);
  EXPECT_TRUE(g->TooltipsEnabled());
}

TEST(EditorOpen, SameInputSamePixelsAndRepaintsMatchAFullPaint)
{
  // Each call builds its own harness, which is destroyed when the lambda returns. The incremental
  // result is kept alive by taking a reference on the harness surface, and the full paint goes to
  // a surface the caller owns.
  auto session = [](cairo_surface_t*& incremental, cairo_surface_t*& full) {
    k3shot::EditorHarness h(kResources);
    OpenGallery(h);
    std::string error;
    std::vector<k3::ScriptStep> steps;
    // Drags, a wheel turn, clicks, hovers and ticks in gallery coordinates. The same text is
    // parsed on both runs, so any pixel difference comes from the editor.
    ASSERT_TRUE(k3::ParseEditorScript("drag 60 75 60 40\nwheel 352 40 3\nclick 500 40\nclick 60 188\nhover 70 230\n"
                                      "tick 3\nclick 350 100\nhover 40 75\ntick 30\n",
                                      steps, error))
      << error;
    std::ostringstream out;
    ASSERT_TRUE(h.RunScript(steps, out, error)) << error;
    // This repaint is the one the final check compares against a full paint of the same state.
    h.Paint(false);
    incremental = cairo_surface_reference(h.Surface());
    // 832 × 576 is the gallery size at draw scale 1.
    cairo_t* cr = cairo_create(full = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 832, 576));
    h.UI()->GetWindowClient()->PaintWindow(cr, true);
    cairo_destroy(cr);
    cairo_surface_flush(full);
  };
  cairo_surface_t *a = nullptr, *fullA = nullptr, *b = nullptr, *fullB = nullptr;
  session(a, fullA);
  session(b, fullB);
  ASSERT_TRUE(a && b);
  // The two runs must agree exactly. The incremental and full paints may differ by at most 2 in
  // any channel.
  EXPECT_EQ(k3test::DifferentPixels(a, b), 0) << "two runs of one script give the same pixels";
  EXPECT_LE(k3test::MaxChannelDifference(a, fullA), 2) << "repainting what changed gives what a full paint gives; "
                                                << k3test::FirstDifference(a, fullA);
  // Each of the four surfaces came from a reference or a create, so each needs its own destroy.
  for (auto* s : {a, fullA, b, fullB})
    cairo_surface_destroy(s);
}

// Each control of the gallery normal, hovered, pressed and disabled (what `k3shot render
// --control-states` shows); the sheet is written to the build folder for people to look at.
TEST(EditorOpen, EveryControlShowsItsStates)
{
  k3shot::EditorHarness h(kResources);
  OpenGallery(h);
  std::vector<k3shot::ControlLooks> looks = k3shot::CaptureControlLooks(h);
  // The gallery holds 13 controls.
  EXPECT_EQ(looks.size(), 13u);
  for (const k3shot::ControlLooks& l : looks)
  {
    // looks holds four pictures: 0 normal, 1 hovered, 2 pressed, 3 disabled. Hover is compared
    // with normal, and press with hover.
    if (l.hovers)
    {
      EXPECT_GT(k3test::DifferentPixels(l.looks[0], l.looks[1]), 0) << "hover shows: " << l.name;
    }
    if (l.presses)
    {
      EXPECT_GT(k3test::DifferentPixels(l.looks[1], l.looks[2]), 0) << "press shows: " << l.name;
    }
    // A control that does not grey out must look identical when disabled.
    if (l.greys)
      EXPECT_GT(k3test::DifferentPixels(l.looks[0], l.looks[3]), 0) << "disabled shows: " << l.name;
    else
      EXPECT_EQ(k3test::DifferentPixels(l.looks[0], l.looks[3]), 0) << "drawn opaque whatever its state: " << l.name;
  }
  EXPECT_FALSE(h.UI()->ShowingPopupMenu());
  EXPECT_DOUBLE_EQ(h.Plug()->GetParam(kBypass)->Value(), 0.0) << "the presses left the parameters as they were";
  cairo_surface_t* sheet = k3shot::ControlLooksSheet(looks);
  cairo_surface_write_to_png(sheet, K3_BUILD_DIR "/editor-control-states.png");
  cairo_surface_destroy(sheet);
  // Frees the captured surfaces once the sheet has been written.
  k3shot::FreeControlLooks(looks);
}
