// The graphics layer's control handling as a window drives it: drags with gearing and fine mode,
// double clicks, wheel steps, edit gestures, hit testing, mouse-over, disabled controls, switches,
// tab switches, prompts through popup menus and the text entry, message boxes, tooltips, resizing
// and the dirty-rectangle repaint.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphicsCairo.h"
#include "platform/igraphics/IMessageBoxControl.h"
#include "platform/igraphics/IPopupMenuControl.h"
#include "platform/support/GraphicsTestSupport.h"

using namespace iplug::igraphics;
using namespace k3test;

namespace
{

// Records the events it receives.
class Recorder : public IControl
{
public:
  // The log is a reference to a string the test owns, so it must outlive the control; each event
  // appends "name:event " with a trailing space.
  Recorder(const IRECT& r, const char* name, std::string& log) : IControl(r), mName(name), mLog(log) {}
  void Draw(IGraphics& g) override { g.FillRect(COLOR_WHITE, mRECT, &mBlend); }
  void OnMouseDown(float, float, const IMouseMod&) override { mLog += mName + ":down "; }
  void OnMouseUp(float, float, const IMouseMod&) override { mLog += mName + ":up "; }
  void OnMouseDrag(float, float, float, float, const IMouseMod&) override { mLog += mName + ":drag "; }
  // An entry is logged only while GetMouseIsOver is still false, before the base call runs, so
  // moving over the same control again adds no second "over".
  void OnMouseOver(float x, float y, const IMouseMod& m) override
  {
    if (!GetMouseIsOver())
      mLog += mName + ":over ";
    IControl::OnMouseOver(x, y, m);
  }
  void OnMouseOut() override
  {
    mLog += mName + ":out ";
    IControl::OnMouseOut();
  }
  // A dismissed menu arrives as null and is recorded as index -1; the initial -2 shows that no
  // selection was reported at all.
  void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override
  {
    mChosenMenu = menu;
    mChosenIdx = menu ? menu->GetChosenItemIdx() : -1;
    mLog += mName + ":chosen ";
  }

  std::string mName;
  std::string& mLog;
  IPopupMenu* mChosenMenu = nullptr;
  int mChosenIdx = -2;
};

// The clock reads `now`, in milliseconds. Wheel gesture ends, the tooltip delay and button
// animations therefore advance only when a test adds to `now` and calls OnWindowFrame.
class ControlsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g = MakeTestGraphics(dlg, 400, 300);
    g->SetClock([this] { return now; });
    client = g->GetWindowClient();
  }

  // Window events are in window pixels, so every helper multiplies editor coordinates by the total
  // scale. S() is read on each call, so it follows a resize made during a test.
  float S() const { return g->GetTotalScale(); }
  void Move(float x, float y, IMouseMod m = IMouseMod()) { client->OnWindowMouseMove(x * S(), y * S(), m); }
  // IMouseMod(true) holds the left button, while Move defaults to no button: a plain Move is a
  // hover and not a drag.
  void Down(float x, float y, IMouseMod m = IMouseMod(true)) { client->OnWindowMouseDown(x * S(), y * S(), m); }
  void Up(float x, float y, IMouseMod m = IMouseMod(true)) { client->OnWindowMouseUp(x * S(), y * S(), m); }
  void Click(float x, float y)
  {
    Move(x, y);
    Down(x, y);
    Up(x, y);
  }
  // The sequence matches a window's: a full click, then the double-click event, then a second
  // release.
  void DblClick(float x, float y)
  {
    Click(x, y);
    client->OnWindowMouseDblClick(x * S(), y * S(), IMouseMod(true));
    Up(x, y);
  }
  // A vertical drag by dy in one-unit steps.
  void DragBy(float x, float y, float dy, IMouseMod m = IMouseMod(true))
  {
    Move(x, y);
    Down(x, y, m);
    const int steps = static_cast<int>(std::fabs(dy));
    for (int i = 1; i <= steps; ++i)
      Move(x, y + (dy > 0 ? i : -i), m);
    Up(x, y + dy, m);
  }
  void Wheel(float x, float y, float d, IMouseMod m = IMouseMod())
  {
    Move(x, y);
    client->OnWindowMouseWheel(x * S(), y * S(), m, d);
  }
  double Param(int idx) const { return dlg.GetParam(idx)->Value(); }

  TestDelegate dlg;
  std::unique_ptr<IGraphicsCairo> g;
  IGraphicsWindowClient* client = nullptr;
  double now = 0.0;
};

} // namespace

TEST_F(ControlsTest, KnobDragIsGearedAndFineWithShiftAndForms_OneEditGesture)
{
  auto* knob = static_cast<IVKnobControl*>(g->AttachControl(new IVKnobControl(IRECT(20.f, 20.f, 100.f, 130.f),
                                                                              kTestThreshold, "KNOB")));
  const IRECT w = knob->GetWidgetBounds();
  const double start = knob->GetValue();
  // The normalised value is (-18 - -60) / (0 - -60) = 42 / 60 = 0.7.
  EXPECT_NEAR(start, 0.7, 1e-9) << "a linked control starts at its parameter's value (-18 of -60..0)";

  DragBy(w.MW(), w.MH(), -20.f);
  // Dragging up raises the value by 1 / (widget height × DEFAULT_GEARING) per pixel, so 20 pixels
  // add 20 / (H × gearing).
  const double coarse = 20.0 / (w.H() * DEFAULT_GEARING);
  EXPECT_NEAR(knob->GetValue(), start + coarse, 1e-6);
  EXPECT_NEAR(dlg.GetParam(kTestThreshold)->GetNormalized(), start + coarse, 1e-4);
  // At least a begin, one value and an end are needed before front and back mean anything.
  ASSERT_GE(dlg.log.size(), 3u);
  EXPECT_EQ(dlg.log.front().kind, 'b');
  EXPECT_EQ(dlg.log.back().kind, 'e');
  int begins = 0, ends = 0;
  for (const auto& e : dlg.log)
    begins += e.kind == 'b', ends += e.kind == 'e';
  EXPECT_EQ(begins, 1) << "one automation pass per drag";
  EXPECT_EQ(ends, 1);

  const double before = knob->GetValue();
  // The third IMouseMod argument is Shift, held together with the left button.
  DragBy(w.MW(), w.MH(), -20.f, IMouseMod(true, false, true));
  EXPECT_NEAR(knob->GetValue() - before, coarse / 10.0, 1e-6) << "Shift: ten times finer";
}

TEST_F(ControlsTest, DoubleClickResetsToTheDefaultAndWheelSteps_InsideGestures)
{
  auto* knob = static_cast<IVKnobControl*>(g->AttachControl(new IVKnobControl(IRECT(20.f, 20.f, 100.f, 130.f),
                                                                              kTestThreshold, "KNOB")));
  auto* steps = static_cast<IVKnobControl*>(g->AttachControl(new IVKnobControl(IRECT(120.f, 20.f, 200.f, 130.f),
                                                                               kTestSteps, "STEPS")));
  const IRECT w = knob->GetWidgetBounds();
  // Moving the knob away from its default gives the reset something to change. Clearing the log
  // makes the trace start with the double click.
  knob->SetValueFromUserInput(0.2);
  dlg.log.clear();

  DblClick(w.MW(), w.MH());
  EXPECT_NEAR(Param(kTestThreshold), -18.0, 1e-9);
  // In the trace, a letter gives the kind and the number tells the parameters apart. The first
  // click's press and release open and close an empty gesture, while the reset gets a gesture of
  // its own.
  EXPECT_EQ(dlg.Trace(), "b0 e0 b0 v0 e0") << "the first click brackets nothing; the double click's reset has its own";

  // A burst of notches is one gesture: it stays open while they come, a notch on another control
  // ends it, and a quiet time ends the last one.
  dlg.log.clear();
  Wheel(w.MW(), w.MH(), 1.f);
  // A notch adds 0.01 to the normalised 0.7, giving 0.71.
  EXPECT_NEAR(knob->GetValue(), 0.71, 1e-9) << "a notch is 1 % of the range";
  now += 100.0;
  // At 100 ms the frame leaves the gesture open, as the trace below shows.
  client->OnWindowFrame();
  // The fourth IMouseMod argument is Control: -2 notches at 0.001 each give 0.71 - 0.002 = 0.708.
  Wheel(w.MW(), w.MH(), -2.f, IMouseMod(false, false, false, true));
  EXPECT_NEAR(knob->GetValue(), 0.708, 1e-9) << "with Control 0.1 % per notch";
  EXPECT_EQ(dlg.Trace(), "b0 v0 v0");
  const IRECT sw = steps->GetWidgetBounds();
  Wheel(sw.MW(), sw.MH(), 1.f);
  EXPECT_EQ(Param(kTestSteps), 6.0) << "a stepped parameter moves one step";
  // The notch on the steps knob first ends the threshold gesture (e0) and then opens one for its
  // own parameter (b4).
  EXPECT_EQ(dlg.Trace(), "b0 v0 v0 e0 b4 v4");
  // The quiet time counts from the last notch, and one millisecond short of it the gesture stays
  // open.
  now += IGraphics::kWheelGestureQuietMs - 1.0;
  client->OnWindowFrame();
  EXPECT_EQ(dlg.Trace(), "b0 v0 v0 e0 b4 v4");
  // At exactly kWheelGestureQuietMs after the last notch, the gesture ends.
  now += 1.0;
  client->OnWindowFrame();
  EXPECT_EQ(dlg.Trace(), "b0 v0 v0 e0 b4 v4 e4");
}

// With gestures on change, the framework brackets only the parameters whose values actually move,
// even though the control is linked to three.
TEST_F(ControlsTest, AControlWithGesturesOnChangeOpensOnlyThoseOfTheParametersItChanges)
{
  // Three parameters; a drag changes the pan alone (twice), opening its gesture once.
  class PanOnly : public IControl
  {
  public:
    PanOnly(const IRECT& r) : IControl(r, {kTestThreshold, kTestPan, kTestSteps}) { SetGesturesOnChange(true); }
    void Draw(IGraphics&) override {}
    void OnMouseDrag(float, float, float, float dY, const IMouseMod&) override
    {
      // BeginGesture runs on every drag event, two of them here for dy = 2, yet the trace shows
      // one "b5": a second begin on an open gesture adds nothing.
      GetUI()->BeginGesture(GetParamIdx(1));
      SetValue(GetValue(1) + 0.01, 1);
      SetDirty(true, 1);
    }
  };
  g->AttachControl(new PanOnly(IRECT(20.f, 20.f, 100.f, 100.f)));
  DragBy(50.f, 50.f, 2.f);
  EXPECT_EQ(dlg.Trace(), "b5 v5 v5 e5");
  // Two steps of +0.01 take the pan from 0.5 to 0.52.
  EXPECT_NEAR(dlg.GetParam(kTestPan)->GetNormalized(), 0.52, 1e-9);

  // A press that changes nothing tells the host nothing.
  dlg.log.clear();
  // Unlike the knob's bare click earlier (b0 e0), a control with gestures on change sends no empty
  // bracket.
  Click(50.f, 50.f);
  EXPECT_EQ(dlg.Trace(), "");
}

TEST_F(ControlsTest, HitTestingSkipsHiddenDisabledAndMouseIgnoringControls_AndMouseOverFollows)
{
  std::string log;
  g->AttachControl(new Recorder(IRECT(0.f, 0.f, 200.f, 200.f), "A", log));
  // B lies inside A and is attached later, so it is on top wherever the two overlap.
  auto* b = static_cast<Recorder*>(g->AttachControl(new Recorder(IRECT(50.f, 50.f, 150.f, 150.f), "B", log)));
  struct Case
  {
    const char* what;
    bool hide, disable, ignore;
    const char* expect;
  } cases[] = {
    {"shown", false, false, false, "B:down B:up "},
    {"hidden", true, false, false, "A:down A:up "},
    {"disabled", false, true, false, "A:down A:up "},
    {"ignoring the mouse", false, false, true, "A:down A:up "},
  };
  for (const auto& c : cases)
  {
    // All three flags are set in each case, so no state carries over from the previous case.
    b->Hide(c.hide);
    b->SetDisabled(c.disable);
    b->SetIgnoreMouse(c.ignore);
    log.clear();
    Down(100.f, 100.f);
    Up(100.f, 100.f);
    // Only down and up entries are kept, because moving the pointer in with Down may also log over
    // and out entries.
    std::string onlyClicks;
    // Each entry ends with a space, so find never fails while p is inside the log.
    for (size_t p = 0; p < log.size();)
    {
      const size_t e = log.find(' ', p);
      const std::string ev = log.substr(p, e - p + 1);
      if (ev.find("down") != std::string::npos || ev.find("up") != std::string::npos)
        onlyClicks += ev;
      p = e + 1;
    }
    EXPECT_EQ(onlyClicks, c.expect) << c.what;
  }
  // B is restored and the window told the mouse left, so the mouse-over phase starts with no
  // control marked as hovered.
  b->Hide(false);
  b->SetDisabled(false);
  b->SetIgnoreMouse(false);
  client->OnWindowMouseOut();

  log.clear();
  Move(10.f, 10.f);
  Move(100.f, 100.f);
  // This move has the left button held, so it counts as a drag and logs nothing.
  Move(101.f, 100.f, IMouseMod(true)); // a drag: no mouse-over
  client->OnWindowMouseOut();
  // Entering B logs A's out before B's over, and the window's mouse-out ends with B's out.
  EXPECT_EQ(log, "A:over A:out B:over B:out ");
}

TEST_F(ControlsTest, DisabledControlsAreDrawnAtAQuarterAndOneValueParametersStayFinite)
{
  auto* panel = g->AttachControl(new IPanelControl(IRECT(0.f, 0.f, 40.f, 40.f), COLOR_WHITE));
  cairo_surface_t* on = PaintAll(*g);
  panel->SetDisabled(true);
  // A disabled control is drawn at a blend weight of 0.25.
  EXPECT_FLOAT_EQ(panel->GetBlend()->mWeight, 0.25f);
  cairo_surface_t* off = PaintAll(*g);
  EXPECT_EQ(PixelAt(on, 20, 20) & 0xFF, 255u);
  // The low byte is one colour channel: 255 × 0.25 ≈ 64.
  EXPECT_NEAR(static_cast<int>(PixelAt(off, 20, 20) & 0xFF), 64, 1) << "white at 0.25 over black";
  cairo_surface_destroy(on);
  cairo_surface_destroy(off);

  // kTestFixed is a parameter with a single value. Drags, wheel, double click and click on it must
  // leave every control value and every logged value finite, and the parameter at 0.
  auto* knob = static_cast<IVKnobControl*>(
    g->AttachControl(new IVKnobControl(IRECT(100.f, 20.f, 180.f, 130.f), kTestFixed, "FIXED")));
  auto* sw = g->AttachControl(new IVSwitchControl(IRECT(200.f, 20.f, 280.f, 60.f), kTestFixed, "ONE"));
  const IRECT w = knob->GetWidgetBounds();
  DragBy(w.MW(), w.MH(), -30.f);
  Wheel(w.MW(), w.MH(), 3.f);
  DblClick(w.MW(), w.MH());
  Click(240.f, 45.f);
  EXPECT_TRUE(std::isfinite(knob->GetValue()));
  EXPECT_TRUE(std::isfinite(sw->GetValue()));
  EXPECT_EQ(Param(kTestFixed), 0.0);
  for (const auto& e : dlg.log)
    EXPECT_TRUE(std::isfinite(e.value));
}

TEST_F(ControlsTest, SwitchesTabSwitchesRadioButtonsAndTextTogglesSelectTheirStates)
{
  auto* sw = g->AttachControl(new IVSwitchControl(IRECT(10.f, 10.f, 90.f, 50.f), kTestMode, "MODE"));
  // Five states step by 1 / (5 - 1) = 0.25 in normalised terms, and after 1.0 a click wraps back
  // to 0.
  for (double expect : {0.25, 0.5, 0.75, 1.0, 0.0})
  {
    Click(50.f, 40.f);
    EXPECT_DOUBLE_EQ(sw->GetValue(), expect) << "five states cycle";
  }

  // An empty label list still yields one button per state of the parameter.
  auto* tabs = static_cast<IVTabSwitchControl*>(g->AttachControl(
    new IVTabSwitchControl(IRECT(10.f, 60.f, 260.f, 100.f), kTestMode, {}, "", DEFAULT_STYLE.WithShowLabel(false))));
  ASSERT_EQ(tabs->NButtons(), 5) << "one button per state of the parameter";
  const IRECT third = tabs->GetButton(2);
  // Button index 2 sets the plain value 2, whose display text "Vari" becomes the selected label.
  Click(third.MW(), third.MH());
  EXPECT_EQ(Param(kTestMode), 2.0);
  EXPECT_STREQ(tabs->GetSelectedLabelStr(), "Vari") << "labels come from the display texts";

  auto* radio = static_cast<IVRadioButtonControl*>(g->AttachControl(new IVRadioButtonControl(
    IRECT(10.f, 110.f, 110.f, 210.f), kTestMode, {}, "", DEFAULT_STYLE.WithShowLabel(false))));
  const IRECT last = radio->GetButton(4);
  Click(last.MW(), last.MH());
  EXPECT_EQ(Param(kTestMode), 4.0);
  // The radio buttons and the tab switch share kTestMode, so a click on one moves the other.
  EXPECT_EQ(tabs->GetSelectedIdx(), 4) << "a control of the same parameter follows";

  auto* toggle = static_cast<ITextToggleControl*>(
    g->AttachControl(new ITextToggleControl(IRECT(200.f, 110.f, 260.f, 130.f), kTestSwitch, "no", "yes")));
  Click(230.f, 120.f);
  EXPECT_EQ(Param(kTestSwitch), 1.0);
  EXPECT_STREQ(toggle->GetStr(), "yes");
}

TEST_F(ControlsTest, PromptsOfferTheDisplayTextsInAMenuAndTypedValuesThroughTheTextEntry)
{
  std::string log;
  auto* knob = static_cast<IVKnobControl*>(g->AttachControl(
    new IVKnobControl(IRECT(20.f, 20.f, 100.f, 130.f), kTestThreshold, "KNOB", DEFAULT_STYLE, true)));
  auto* mode = g->AttachControl(new IVSwitchControl(IRECT(150.f, 20.f, 250.f, 60.f), kTestMode, "MODE"));
  // Prompting is enabled on the switch so that PromptUserInput opens a menu of its display texts.
  mode->SetPromptDisabled(false);

  mode->PromptUserInput();
  ASSERT_TRUE(g->ShowingPopupMenu());
  IRECT item;
  bool final = false;
  // FindPopupMenuItem gives the item's rectangle and whether it is a final item rather than the
  // entry of a submenu.
  ASSERT_TRUE(g->FindPopupMenuItem("Advanced", item, final));
  EXPECT_TRUE(final);
  dlg.log.clear();
  // The log is cleared just before the click, so the trace holds only the menu choice.
  Click(item.MW(), item.MH());
  EXPECT_FALSE(g->ShowingPopupMenu());
  EXPECT_EQ(Param(kTestMode), 3.0);
  EXPECT_EQ(dlg.Trace(), "b1 v1 e1") << "a menu choice is one bracketed edit";

  // The value text of an editable knob opens the text entry; Return confirms, Escape cancels.
  const IRECT v = knob->GetValueBounds();
  Click(v.MW(), v.MH());
  ASSERT_TRUE(g->ShowingTextEntry());
  // Typing "-30" and pressing Return sets the plain value -30.
  for (const char* key : {"-", "3", "0"})
    client->OnWindowKeyDown(v.MW(), v.MH(), IKeyPress(key));
  client->OnWindowKeyDown(v.MW(), v.MH(), IKeyPress(nullptr, kVK_RETURN));
  EXPECT_FALSE(g->ShowingTextEntry());
  EXPECT_NEAR(Param(kTestThreshold), -30.0, 1e-9);
  // The second entry is cancelled with Escape, so the typed "9" never reaches the parameter.
  Click(v.MW(), v.MH());
  client->OnWindowKeyDown(v.MW(), v.MH(), IKeyPress("9"));
  client->OnWindowKeyDown(v.MW(), v.MH(), IKeyPress(nullptr, kVK_ESCAPE));
  EXPECT_NEAR(Param(kTestThreshold), -30.0, 1e-9) << "Escape leaves the value";

  // A menu with a submenu: the selection names the submenu that holds the item; a click outside
  // dismisses with no menu.
  auto* rec = static_cast<Recorder*>(g->AttachControl(new Recorder(IRECT(300.f, 250.f, 320.f, 270.f), "R", log)));
  IPopupMenu menu;
  menu.AddItem("Top");
  auto* sub = new IPopupMenu;
  sub->AddItem("Inner 1");
  sub->AddItem("Inner 2");
  menu.AddItem("More", sub);
  g->CreatePopupMenu(*rec, menu, rec->GetRECT());
  // A click may only open the submenu, so the loop finds and clicks again until it reaches a final
  // item, with at most three tries.
  for (int guard = 0; guard < 3 && g->FindPopupMenuItem("Inner 2", item, final); ++guard)
  {
    Click(item.MW(), item.MH());
    if (final)
      break;
  }
  EXPECT_EQ(rec->mChosenMenu, sub);
  // The index is the item's position within the submenu, not within the whole menu.
  EXPECT_EQ(rec->mChosenIdx, 1);
  g->CreatePopupMenu(*rec, menu, rec->GetRECT());
  // A click outside the menu dismisses it, and the selection is reported with a null menu.
  Click(5.f, 5.f);
  EXPECT_EQ(rec->mChosenMenu, nullptr);
  EXPECT_FALSE(g->ShowingPopupMenu());
}

TEST_F(ControlsTest, MessageBoxesAnswerThroughTheirHandlersOneAfterAnother)
{
  std::vector<EMsgBoxResult> results;
  // The boxes are queued: the second shows only after the first is answered.
  g->ShowMessageBox("First", "One", kMB_OKCANCEL, [&](EMsgBoxResult r) { results.push_back(r); });
  g->ShowMessageBox("Second", "Two", kMB_YESNO, [&](EMsgBoxResult r) { results.push_back(r); });
  ASSERT_TRUE(g->ShowingMessageBox());
  // Escape answers the OK/Cancel box with kCANCEL.
  client->OnWindowKeyDown(0.f, 0.f, IKeyPress(nullptr, kVK_ESCAPE));
  ASSERT_TRUE(g->ShowingMessageBox()) << "the second box follows";
  std::string log;
  // This recorder is attached while a box is showing and covers the whole window, yet the click
  // below still does not reach it.
  auto* under = g->AttachControl(new Recorder(IRECT(0.f, 0.f, 400.f, 300.f), "U", log));
  Click(10.f, 10.f);
  EXPECT_EQ(log.find("U:down"), std::string::npos) << "the editor under a box takes no clicks";
  (void)under;
  // Return answers the Yes/No box with kYES, leaving no box showing.
  client->OnWindowKeyDown(0.f, 0.f, IKeyPress(nullptr, kVK_RETURN));
  EXPECT_FALSE(g->ShowingMessageBox());
  EXPECT_EQ(results, (std::vector<EMsgBoxResult>{kCANCEL, kYES}));
}

// Wrapping keeps every line within the width: between words, and inside a word wider than a line
// (a long path after its last fitting "/", other text where it stops fitting, never inside a UTF-8
// character); nothing is lost or doubled.
TEST_F(ControlsTest, WrappedLinesFitEvenWhenAWordIsWiderThanALine)
{
  std::string path = "/tmp";
  for (int i = 0; i < 30; ++i)
    path += "/folder" + std::to_string(i);
  std::string accents;
  for (int i = 0; i < 120; ++i)
    accents += "\xC3\xA9"; // é
  const IText text(14.f);
  const float maxW = 220.f;
  struct Case
  {
    std::string str;
    // minLines is only a lower bound; the exact count depends on the font's measurements.
    size_t minLines;
    bool slashEnds; // every line but the last ends with "/"
  };
  const Case cases[] = {
    {"one two three", 1, false},
    {"Could not load the preset: the file \"" + path + "/x.qvx\" could not be read.", 4, false},
    {path + "/", 4, true},
    {accents, 3, false},
    {std::string(300, 'w'), 3, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.str);
    const std::vector<std::string> lines = g->WrapText(text, c.str, maxW);
    EXPECT_GE(lines.size(), c.minLines);
    std::string joined, original;
    for (size_t i = 0; i < lines.size(); ++i)
    {
      IRECT r;
      EXPECT_LE(g->MeasureText(text, lines[i].c_str(), r), maxW) << lines[i];
      ASSERT_FALSE(lines[i].empty());
      // UTF-8 continuation bytes have the form 10xxxxxx, so a masked value of 0x80 would mean the
      // line begins inside a character.
      EXPECT_NE(static_cast<unsigned char>(lines[i][0]) & 0xC0, 0x80) << "a line starts inside a character";
      if (c.slashEnds && i + 1 < lines.size())
      {
        EXPECT_EQ(lines[i].back(), '/') << lines[i];
      }
      joined += lines[i];
    }
    // Spaces are removed from both sides, because a break may drop the space it falls on; the
    // remaining characters must then match in order.
    for (char ch : c.str)
      if (ch != ' ')
        original += ch;
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, original);
  }
}

// A message box draws the lines it was laid out with: the widest reaches the right edge of its text
// area, and no line is wrapped again into the buttons' row.
TEST(MessageBoxText, DrawsTheLinesItWasLaidOutWith)
{
  const std::string sentence = "Could not load the preset: the file \"/tmp/u8/home/fi\xFF\xFE" "fo.qvx\" is not a "
                               "regular file, nor a folder that holds one, nor anything that this editor can open as "
                               "a preset of its own kind.";
  // Each width is tried with its own delegate and graphics, so no box or layout carries over
  // between widths.
  for (const int width : {400, 640, 832})
  {
    TestDelegate dlg;
    auto g = MakeTestGraphics(dlg, width, 328);
    for (size_t n = 20; n <= sentence.size(); ++n)
    {
      // Only prefixes that end a word are kept: the last character is not a space, and it is
      // followed by a space or the end of the sentence.
      if (sentence[n - 1] == ' ' || (n < sentence.size() && sentence[n] != ' '))
        continue; // whole words only
      const std::string message = sentence.substr(0, n);
      g->ShowMessageBox(message.c_str(), "Preset menu", kMB_OK);
      IMessageBoxControl* box = g->GetMessageBoxControl();
      const IRECT text = box->GetTextRect();
      cairo_surface_t* s = PaintAll(*g);
      // The background is sampled just left of the text area, inside the box, and compared against
      // a 4-pixel strip at the text area's right edge.
      const uint32_t background = PixelAt(s, static_cast<int>(text.L) - 4, static_cast<int>(text.T) + 2);
      int rightEdge = 0;
      for (int y = static_cast<int>(text.T); y < static_cast<int>(text.B); ++y)
        for (int x = static_cast<int>(text.R) - 4; x < static_cast<int>(text.R); ++x)
          rightEdge += PixelAt(s, x, y) != background;
      // A box at its least width may hold text narrower than its text area, so only wider boxes
      // are checked.
      if (box->GetBoxRect().W() > 281.f) // wider than the least box: as wide as its widest line
      {
        EXPECT_GT(rightEdge, 0) << width << ": " << message;
      }
      cairo_surface_destroy(s);
      // Closing the box makes each prefix start with no box showing.
      box->Close(kOK);
    }
  }
}

TEST_F(ControlsTest, TooltipsShowAfterTheRestDelayAndButtonsSpringBack)
{
  std::string log;
  auto* r = g->AttachControl(new Recorder(IRECT(10.f, 10.f, 60.f, 60.f), "T", log));
  r->SetTooltip("Help\nsecond line");
  g->EnableTooltips(true);
  auto* button = g->AttachControl(new IVButtonControl(IRECT(100.f, 10.f, 180.f, 50.f)));
  // One full paint gives PaintChanges a surface to update in place.
  cairo_surface_t* s = PaintAll(*g);

  Move(30.f, 30.f);
  PaintChanges(*g, s);
  now += 400.0;
  // OnWindowFrame returns whether a paint is needed; the tooltip shows somewhere between 400 and
  // 600 ms of rest.
  EXPECT_FALSE(client->OnWindowFrame()) << "no tooltip before the delay";
  now += 200.0;
  EXPECT_TRUE(client->OnWindowFrame()) << "the tooltip asks for a paint";
  EXPECT_TRUE(PaintChanges(*g, s));

  Click(140.f, 30.f);
  EXPECT_EQ(button->GetValue(), 1.0);
  // 150 ms after the click, the button's animation has ended and its value is back at 0.
  now += 150.0;
  client->OnWindowFrame();
  EXPECT_EQ(button->GetValue(), 0.0) << "the button springs back when its animation ends";
  cairo_surface_destroy(s);
}

TEST_F(ControlsTest, ResizingToTheSameSizeDoesNothingAndConstraintsHold)
{
  struct Rescaled : IControl
  {
    using IControl::IControl;
    void Draw(IGraphics&) override {}
    void OnRescale() override { ++count; }
    int count = 0;
  };
  auto* c = static_cast<Rescaled*>(g->AttachControl(new Rescaled(IRECT(0.f, 0.f, 10.f, 10.f))));
  g->SetSizeConstraints(300, 800, 200, 600);
  g->SetScaleConstraints(1.f, 3.f);

  // Same size and same scale: OnRescale is not called.
  g->Resize(400, 300, 1.f);
  EXPECT_EQ(c->count, 0) << "same size and scale: nothing";
  // Each request is clamped: width 1000 to 800, height 100 to 200, scale 5 to 3. The window then
  // measures 800 × 3 = 2400 pixels across.
  g->Resize(1000, 100, 5.f);
  EXPECT_EQ(g->Width(), 800);
  EXPECT_EQ(g->Height(), 200);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 3.f);
  EXPECT_EQ(c->count, 1);
  EXPECT_EQ(client->WindowWidth(), 2400);

  // A resizer drag in size mode follows the pointer; coordinates stay in window pixels.
  g->Resize(400, 300, 2.f);
  // At 400 × 300, a 16-pixel corner resizer occupies 384..400 by 284..300.
  g->AttachCornerResizer(new ICornerResizerControl(g->GetBounds(), 16.f), EUIResizerMode::Size);
  const IRECT corner = g->GetCornerResizer()->GetRECT();
  EXPECT_EQ(corner, IRECT(384.f, 284.f, 400.f, 300.f));
  Move(392.f, 292.f);
  Down(392.f, 292.f);
  // The move is given directly in window pixels, twice the editor coordinates at scale 2.
  client->OnWindowMouseMove(500.f * 2.f, 350.f * 2.f, IMouseMod(true));
  Up(500.f, 350.f);
  // The pointer moved from (392, 292) to (500, 350), so the size grows by 108 and 58, giving 508 ×
  // 358.
  EXPECT_EQ(g->Width(), 508) << "the corner keeps its distance to the pointer";
  EXPECT_EQ(g->Height(), 358);
  EXPECT_EQ(g->GetCornerResizer()->GetRECT(), IRECT(492.f, 342.f, 508.f, 358.f)) << "the handle follows the corner";
}

TEST_F(ControlsTest, OnlyWhatChangedIsRepaintedAndTheResultEqualsAFullPaint)
{
  // Four knobs on one parameter are drawn but not changed, so their areas must stay out of the
  // dirty rectangles.
  for (int i = 0; i < 4; ++i)
    g->AttachControl(new IVKnobControl(IRECT(10.f + 90.f * i, 20.f, 90.f + 90.f * i, 130.f), kTestThreshold, "K"));
  auto* sw = g->AttachControl(new IVSwitchControl(IRECT(10.f, 150.f, 110.f, 190.f), kTestSwitch, "S"));
  auto* hide = g->AttachControl(new IPanelControl(IRECT(200.f, 150.f, 300.f, 250.f), COLOR_RED));
  cairo_surface_t* kept = PaintAll(*g);
  EXPECT_FALSE(PaintChanges(*g, kept)) << "nothing changed, nothing painted";

  // A value set from the delegate and a hidden panel are the only changes before the repaint.
  sw->SetValueFromDelegate(1.0);
  hide->Hide(true);
  std::vector<IRECT> rects;
  ASSERT_TRUE(g->IsDirty(rects));
  for (const IRECT& r : rects)
    EXPECT_TRUE(r.Intersects(sw->GetRECT()) || r.Intersects(hide->GetRECT())) << "only the changed controls";
  EXPECT_TRUE(PaintChanges(*g, kept));
  cairo_surface_t* full = PaintAll(*g);
  // A tolerance of 2 per channel allows for small rendering differences between a partial and a
  // full paint.
  EXPECT_LE(MaxChannelDifference(kept, full), 2) << "the repaint of what changed matches a full paint; "
                                                 << FirstDifference(kept, full);
  // 0xFFFF0000 is opaque red in cairo's ARGB32 layout, the hidden panel's colour.
  EXPECT_NE(PixelAt(full, 250, 200), 0xFFFF0000u) << "a hidden control's area is repainted";
  cairo_surface_destroy(kept);
  cairo_surface_destroy(full);
}
