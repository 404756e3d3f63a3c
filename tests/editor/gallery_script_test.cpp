// Scripted mouse and keyboard input on the gallery of every control (k3shot --test-layout), one
// case a row: what each control does to its parameter and to the host (one edit gesture around a
// drag), and which commands the buttons, the click area and the corner resizer send.
#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ControlGallery.h"
#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug::igraphics;

namespace
{

using Harness = k3shot::EditorHarness;

// "X Y" of a point in base-size pixels.
std::string XY(float x, float y)
{
  // Default stream formatting keeps short coordinates short: 144.5 and 30 give "144.5 30", which
  // the script parser reads back as base-size pixels.
  std::ostringstream s;
  s << x << " " << y;
  return s.str();
}
IControl* Tagged(Harness& h, int tag) { return h.UI()->GetControlWithTag(tag); }
std::string Mid(Harness& h, int tag)
{
  // The middle of the control's target rectangle; a target of (8, 8, 32, 32) gives "20 20".
  const IRECT r = Tagged(h, tag)->GetTargetRECT();
  return XY(r.MW(), r.MH());
}
// The middle of button i of a tab switch or radio button group.
std::string Button(Harness& h, int tag, int i)
{
  // The tagged control is cast to IVTabSwitchControl, so this helper serves both the tab switch
  // and the radio group; i counts from 0.
  const IRECT r = dynamic_cast<IVTabSwitchControl*>(Tagged(h, tag))->GetButton(i);
  return XY(r.MW(), r.MH());
}
// A point of a vector control's widget, at fractions of its width and height from the top left.
std::string InWidget(Harness& h, int tag, float fx, float fy)
{
  // Fractions are measured from the widget's top left: fx 0.5 and fy 0.25 on a widget at L 100, T
  // 200, 20 wide and 80 high give "110 220".
  const IRECT r = dynamic_cast<IVectorBase*>(Tagged(h, tag))->GetWidgetBounds();
  return XY(r.L + fx * r.W(), r.T + fy * r.H());
}
// Plain gives the value in the parameter's own units, and Norm gives its 0 to 1 position, which
// drags and clicks map onto.
double Plain(Harness& h, int idx) { return h.Plug()->GetParam(idx)->Value(); }
double Norm(Harness& h, int idx) { return h.Plug()->GetParam(idx)->GetNormalized(); }
// The host's edits of one parameter as letters: "b" begin, "p" perform, "e" end (repeated performs once).
std::string Edits(Harness& h, int idx)
{
  // Only this parameter's edits are kept, and a 'p' that follows another 'p' is dropped, so b p p
  // p e reads "bpe" however many steps a drag took.
  std::string s;
  for (const auto& e : h.HostEdits())
    if (e.id == idx && !(e.kind == 'p' && !s.empty() && s.back() == 'p'))
      s += e.kind;
  return s;
}

// One row of the table below: prepare sets a starting value, script builds the input text once the
// editor is open, and check inspects the result.
struct Case
{
  const char* name;
  std::function<void(Harness&)> prepare; // before the script (may be empty)
  std::function<std::string(Harness&)> script;
  std::function<void(Harness&)> check;
  std::vector<std::string> printed = {}; // texts the script's `param` lines print, in order
};

} // namespace

TEST(GalleryScripts, EachControlMovesItsParameterOrSendsItsCommand)
{
  // Each case runs in a fresh harness (see the loop at the end), so no case sees another's values
  // or host edits.
  const Case cases[] = {
    {"knob: a drag up raises the value in one gesture; a Shift-drag moves a tenth as far",
     [](Harness& h) { h.SetParamPlain(kThreshold_dBFS, -40.0); },
     [](Harness& h) {
       const IRECT w = dynamic_cast<IVectorBase*>(Tagged(h, k3shot::kGalleryKnob))->GetWidgetBounds();
       // The drag starts at the widget's middle and ends 30 pixels higher, so moving up is
       // expected to raise the value.
       return "drag " + XY(w.MW(), w.MH()) + " " + XY(w.MW(), w.MH() - 30.f) + "\n";
     },
     [](Harness& h) {
       // The rise in normalized units from the -40 dBFS start, which the Shift-drag below must
       // match at a tenth.
       const double coarse = Norm(h, kThreshold_dBFS) - h.Plug()->GetParam(kThreshold_dBFS)->ToNormalized(-40.0);
       EXPECT_GT(coarse, 0.02);
       EXPECT_EQ(Edits(h, kThreshold_dBFS), "bpe") << "one automation pass";
       const double before = Norm(h, kThreshold_dBFS);
       const IRECT w = dynamic_cast<IVectorBase*>(Tagged(h, k3shot::kGalleryKnob))->GetWidgetBounds();
       std::vector<k3::ScriptStep> steps;
       std::string error;
       std::ostringstream out;
       // A second, identical drag with Shift held, run inside the check because the first drag's
       // result sets its expectation; with a coarse rise of 0.1, a rise of 0.01 ± 0.01 passes.
       ASSERT_TRUE(k3::ParseEditorScript("drag " + XY(w.MW(), w.MH()) + " " + XY(w.MW(), w.MH() - 30.f) + " shift\n",
                                         steps, error));
       ASSERT_TRUE(h.RunScript(steps, out, error)) << error;
       EXPECT_NEAR(Norm(h, kThreshold_dBFS) - before, coarse / 10.0, 0.01);
     }},
    {"knob: a double click restores the default",
     [](Harness& h) { h.SetParamPlain(kThreshold_dBFS, -40.0); },
     [](Harness& h) { return "dclick " + Mid(h, k3shot::kGalleryKnob) + "\n"; },
     [](Harness& h) {
       EXPECT_DOUBLE_EQ(Plain(h, kThreshold_dBFS), h.Plug()->GetParam(kThreshold_dBFS)->GetDefault());
     }},
    {"knob: a click on its value opens the text entry and a typed value is taken",
     [](Harness& h) { h.SetParamPlain(kThreshold_dBFS, -40.0); },
     [](Harness& h) {
       const IRECT v = dynamic_cast<IVectorBase*>(Tagged(h, k3shot::kGalleryKnob))->GetValueBounds();
       return "click " + XY(v.MW(), v.MH()) + "\ntype -30.5\nkey Return\n";
     },
     [](Harness& h) { EXPECT_DOUBLE_EQ(Plain(h, kThreshold_dBFS), -30.5); }},
    {"a disabled knob takes no drag, click, double click or wheel",
     [](Harness& h) { h.SetParamPlain(kRatio, 4.0); },
     [](Harness& h) {
       const std::string m = Mid(h, k3shot::kGalleryDisabledKnob);
       // All four kinds of input in one script, so the empty edit string proves that none of them
       // reached the host.
       return "drag " + m + " " + XY(144.f, 30.f) + "\nclick " + m + "\ndclick " + m + "\nwheel " + m + " 3\n";
     },
     [](Harness& h) {
       EXPECT_DOUBLE_EQ(Plain(h, kRatio), 4.0);
       EXPECT_EQ(Edits(h, kRatio), "");
     }},
    {"vertical slider: a click on the track jumps there",
     nullptr, [](Harness& h) { return "click " + InWidget(h, k3shot::kGalleryVSlider, 0.5f, 0.25f) + "\n"; },
     [](Harness& h) {
       // fy 0.25 is a quarter of the way down the track, and the top is the maximum, so 1 − 0.25 =
       // 0.75, within 0.03.
       EXPECT_NEAR(Norm(h, kOutput_dB), 0.75, 0.03);
       EXPECT_EQ(Edits(h, kOutput_dB), "bpe");
     }},
    {"horizontal slider: a click near the left end of the track",
     nullptr, [](Harness& h) { return "click " + InWidget(h, k3shot::kGallerySlider, 0.1f, 0.5f) + "\n"; },
     [](Harness& h) { EXPECT_NEAR(Norm(h, kInputLRPan_pct), 0.1, 0.06); }},
    {"switch: each click flips it",
     [](Harness& h) { h.SetParamPlain(kBypass, 0.0); },
     [](Harness& h) {
       // Three clicks from 0 go 1, 0, 1, and each click is a gesture of its own, hence "bpe" three
       // times.
       return "click " + Mid(h, k3shot::kGallerySwitch) + "\nclick " + Mid(h, k3shot::kGallerySwitch) +
              "\nclick " + Mid(h, k3shot::kGallerySwitch) + "\n";
     },
     [](Harness& h) {
       EXPECT_DOUBLE_EQ(Plain(h, kBypass), 1.0);
       EXPECT_EQ(Edits(h, kBypass), "bpebpebpe");
     }},
    {"tab switch: a click on the third button selects it",
     nullptr, [](Harness& h) { return "click " + Button(h, k3shot::kGalleryTabs, 2) + "\n"; },
     [](Harness& h) { EXPECT_DOUBLE_EQ(Plain(h, kMonitorMode), 2.0); }},
    {"radio buttons: a click on the second button selects it, then the first",
     nullptr,
     [](Harness& h) {
       // The second click overrides the first, so the value ends at index 0 and not 1.
       return "click " + Button(h, k3shot::kGalleryRadio, 1) + "\nclick " + Button(h, k3shot::kGalleryRadio, 0) + "\n";
     },
     [](Harness& h) { EXPECT_DOUBLE_EQ(Plain(h, kDetectorMeterMode), 0.0); }},
    {"menu button: its list chooses, the wheel steps back",
     nullptr,
     [](Harness& h) { return "click " + Mid(h, k3shot::kGalleryMenu) + "\nmenu Advanced\nwheel " +
                             Mid(h, k3shot::kGalleryMenu) + " 1\n"; },
     [](Harness& h) { EXPECT_DOUBLE_EQ(Plain(h, kXFERMode), 2.0); }},
    {"text toggle: a click flips it",
     [](Harness& h) { h.SetParamPlain(kAutoRelease, 0.0); },
     [](Harness& h) { return "click " + Mid(h, k3shot::kGalleryToggle) + "\n"; },
     [](Harness& h) { EXPECT_DOUBLE_EQ(Plain(h, kAutoRelease), 1.0); }},
    {"button: a click sends its command (reset meters)",
     [](Harness& h) { h.Plug()->mResetMetersRequest = 0; },
     [](Harness& h) { return "click " + Mid(h, k3shot::kGalleryButton) + "\ntick 10\n"; },
     [](Harness& h) { EXPECT_EQ(static_cast<int>(h.Plug()->mResetMetersRequest), 1); }},
    {"click area: any button sends its command (reset loudness); the picture takes nothing",
     [](Harness& h) { h.Plug()->mResetLoudnessRequest = 0; },
     [](Harness& h) {
       // A right click shows that any mouse button triggers the area; the click and wheel on the
       // picture must change nothing.
       return "rclick " + Mid(h, k3shot::kGalleryClickArea) + "\nclick " + Mid(h, k3shot::kGalleryPicture) +
              "\nwheel " + Mid(h, k3shot::kGalleryPicture) + " 2\n";
     },
     [](Harness& h) {
       EXPECT_EQ(static_cast<int>(h.Plug()->mResetLoudnessRequest), 1);
       // No edits of any parameter at all, not just of one tag.
       EXPECT_TRUE(h.HostEdits().empty());
     }},
    {"message box: opens inside the editor and closes with Return",
     nullptr, [](Harness& h) { return "click " + Mid(h, k3shot::kGalleryMessage) + "\n"; },
     [](Harness& h) {
       EXPECT_TRUE(h.UI()->ShowingMessageBox());
       std::string error;
       ASSERT_TRUE(h.Key("Return", error)) << error;
       EXPECT_FALSE(h.UI()->ShowingMessageBox());
     }},
    {"file dialog: the answer arrives unchanged, a cancel says so",
     nullptr,
     [](Harness& h) { return "answer /tmp/a b;$(x).qvx\nclick " + Mid(h, k3shot::kGalleryFile) + "\n"; },
     [](Harness& h) {
       // The answer holds a space, a semicolon and $( ), and the result text must repeat it byte
       // for byte.
       auto* result = dynamic_cast<ITextControl*>(Tagged(h, k3shot::kGalleryFileResult));
       EXPECT_STREQ(result->GetStr(), "/tmp/a b;$(x).qvx");
       // An empty answer stands for a cancelled dialog; the count of 2 covers the scripted click
       // and this one.
       h.QueueAnswer(std::nullopt);
       const IRECT r = Tagged(h, k3shot::kGalleryFile)->GetRECT();
       h.Click(r.MW(), r.MH());
       EXPECT_EQ(h.DialogsAsked(), 2);
       EXPECT_STREQ(result->GetStr(), "(cancelled)");
     }},
    {"address button: the address goes to the opener unchanged",
     nullptr, [](Harness& h) { return "click " + Mid(h, k3shot::kGalleryURL) + "\n"; },
     [](Harness& h) { EXPECT_EQ(h.OpenedURLs(), (std::vector<std::string>{"https://example.org/a b"})); }},
    {"corner resizer: a drag reports the size, a double click restores it",
     nullptr, [](Harness&) { return "drag 824 568 924 618\ntick 1\nparam GUI width\nparam GUI height\ndclick 924 618\ntick 2\n";
     },
     [](Harness& h) {
       // The printed lines hold 932 by 626 after the drag (824 + 100, 568 + 50), and the double
       // click brings back 832 by 576.
       EXPECT_DOUBLE_EQ(Plain(h, kGUIWidth), 832.0);
       EXPECT_DOUBLE_EQ(Plain(h, kGUIHeight), 576.0);
       EXPECT_EQ(h.UI()->Width(), 832);
     },
     {"GUI width\t932\t", "GUI height\t626\t"}},
    {"corner resizer: a Control-drag reports the scale",
     nullptr, [](Harness&) { return "drag 824 568 1000 700 ctrl\ntick 1\n"; },
     [](Harness& h) {
       // The drag ends at x 1000 from 824, so the expected scale is about 1000 / 824 ≈ 1.21.
       EXPECT_NEAR(Plain(h, kGUIScale), 1000.0 / 824.0, 0.01);
       EXPECT_DOUBLE_EQ(Plain(h, kGUIWidth), 832.0) << "a rescale keeps the size";
     }},
  };

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Harness h(K3_BUNDLE_PATH "/Contents/Resources");
    std::string error;
    ASSERT_TRUE(h.Create(error)) << error;
    // The gallery layout is chosen before Open, so the editor is built with the gallery's controls
    // in place of the plug-in's own.
    h.UseTestLayout();
    ASSERT_TRUE(h.Open(error)) << error;
    if (c.prepare)
      c.prepare(h);
    // One tick lets the editor pick up values set in prepare, and clearing the host edits
    // afterwards leaves only the edits the script causes.
    h.Tick(1);
    h.ClearHostEdits();
    std::vector<k3::ScriptStep> steps;
    ASSERT_TRUE(k3::ParseEditorScript(c.script(h), steps, error)) << error;
    std::ostringstream out;
    ASSERT_TRUE(h.RunScript(steps, out, error)) << error;
    c.check(h);
    size_t at = 0;
    // Each expected text is searched from where the previous one was found, so the texts must
    // appear in the listed order; the start points at the match and not past it.
    for (const std::string& p : c.printed)
    {
      at = out.str().find(p, at);
      EXPECT_NE(at, std::string::npos) << "printed: " << p << "\n" << out.str();
    }
  }
}
