// Every edit from the editor reaches the host inside a gesture of its parameter, the value before the
// gesture's end: a burst of wheel notches is one gesture, which ends after a quiet time, when
// another control is touched or when the editor closes; a double click's reset is a gesture of its own.
// A host that sets the parameter back to its own value inside beginEdit (Touch automation) still
// gets the user's value.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "displays/IVXFERControlZx.h"
#include "editor/IVMenuButtonControlZx.h"
#include "editor/IVRangeSliderControlZx.h"
#include "editor/SpectrumAnalysers.h"
#include "platform/igraphics/IControls.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;
using k3shot::kOwnKnobLevel;
using k3shot::kOwnRangeSource;

namespace k3test
{

namespace
{

// Whether every perform lies between a begin and its end, every begin is ended and none nests.
::testing::AssertionResult InsideGestures(const std::string& edits)
{
  bool open = false;
  for (size_t i = 0; i < edits.size(); ++i)
  {
    const char c = edits[i];
    if ((c == 'b') == open || (c != 'b' && !open))
      return ::testing::AssertionFailure() << "\"" << edits << "\": '" << c << "' at " << i;
    open = c != 'e';
  }
  if (open)
    return ::testing::AssertionFailure() << "\"" << edits << "\": a gesture is still open";
  return ::testing::AssertionSuccess();
}

IRECT WidgetOf(IControl* c) { return dynamic_cast<IVectorBase*>(c)->GetWidgetBounds(); }

} // namespace

class EditGestures : public OpenEditorTest
{
protected:
  // Wheel notches on a control's widget, one idle tick apart.
  void Notches(IControl* c, int n, float delta = 1.f)
  {
    const IRECT w = WidgetOf(c);
    for (int i = 0; i < n; ++i)
    {
      h->Wheel(w.MW(), w.MH(), delta);
      h->Tick(1);
    }
  }
  // Longer than the quiet time that ends a wheel burst.
  void Quiet() { h->Tick(static_cast<int>(IGraphics::kWheelGestureQuietMs / 20.0) + 2); }
  Kelvane3& P() const { return *h->Plug(); }

  // A fresh instance with its editor open, in the same data folder.
  void Reopen()
  {
    h.reset();
    SetUp();
  }
  // The first control of class T linked to the parameter.
  template <class T>
  T* ControlOf(int param) const
  {
    T* found = nullptr;
    h->UI()->ForControlWithParam(param, [&](IControl* c, int) {
      if (!found)
        found = dynamic_cast<T*>(c);
    });
    return found;
  }
  double Norm(int param) const { return P().GetParam(param)->GetNormalized(); }
  void Set(const char* assignment)
  {
    std::string error;
    ASSERT_TRUE(h->SetParam(assignment, error)) << error;
  }
  void Choose(const char* item)
  {
    std::string error;
    ASSERT_TRUE(h->ChooseMenu(item, error)) << error;
  }
  void Enter(const IRECT& field, const char* text)
  {
    std::string error;
    h->Click(field.MW(), field.MH());
    ASSERT_TRUE(h->UI()->ShowingTextEntry());
    h->Type(text);
    ASSERT_TRUE(h->Key("Return", error)) << error;
  }
};

TEST_F(EditGestures, ABurstOfWheelNotchesIsOneGestureThatEndsAfterAQuietTime)
{
  const double before = Plain(kRatio);
  Notches(P().mRatioKnob, 3);
  EXPECT_GT(Plain(kRatio), before);
  EXPECT_EQ(EditsOf(kRatio), "bppp") << "the gesture stays open while the notches come";
  Quiet();
  EXPECT_EQ(EditsOf(kRatio), "bpppe");
  // The host got the last value inside the gesture.
  const auto& last = h->HostEdits()[h->HostEdits().size() - 2];
  EXPECT_EQ(last.kind, 'p');
  EXPECT_DOUBLE_EQ(last.value, P().GetParam(kRatio)->GetNormalized());

  // The next burst is a gesture of its own.
  Notches(P().mRatioKnob, 2, -1.f);
  Quiet();
  EXPECT_EQ(EditsOf(kRatio), "bpppebppe");
}

TEST_F(EditGestures, AWheelBurstEndsWhenAnotherInputComesOrTheEditorCloses)
{
  struct Case
  {
    const char* name;
    std::function<void()> next;
  };
  const Case cases[] = {
    {"a press on another knob",
     [&] {
       const IRECT w = WidgetOf(P().mThresholdKnob);
       h->Click(w.MW(), w.MH());
     }},
    {"a notch on another knob", [&] { Notches(P().mThresholdKnob, 1); }},
    {"a double click on another knob",
     [&] {
       const IRECT w = WidgetOf(P().mThresholdKnob);
       h->DoubleClick(w.MW(), w.MH());
     }},
    {"a press on the same knob",
     [&] {
       const IRECT w = WidgetOf(P().mRatioKnob);
       h->Click(w.MW(), w.MH());
     }},
    {"the editor closing", [&] { h->Close(); }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Notches(P().mRatioKnob, 2);
    h->ClearHostEdits();
    c.next();
    // The burst's end comes first, before whatever the next input tells the host.
    ASSERT_FALSE(h->HostEdits().empty());
    EXPECT_EQ(h->HostEdits()[0].kind, 'e');
    EXPECT_EQ(h->HostEdits()[0].id, kRatio);
    EXPECT_EQ(EditsOf(kRatio).substr(0, 1), "e");
  }
}

TEST_F(EditGestures, ADoubleClickResetsTheKnobInsideAGestureOfItsOwn)
{
  std::string error;
  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  h->ClearHostEdits();
  const IRECT w = WidgetOf(P().mThresholdKnob);
  h->DoubleClick(w.MW(), w.MH());
  const iplug::IParam& threshold = *P().GetParam(kThreshold_dBFS);
  EXPECT_DOUBLE_EQ(threshold.Value(), threshold.GetDefault());
  const std::string edits = EditsOf(kThreshold_dBFS);
  EXPECT_TRUE(InsideGestures(edits));
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits.substr(edits.size() - 3), "bpe") << "the reset's value goes before the end";
  const auto& reset = h->HostEdits()[h->HostEdits().size() - 2];
  EXPECT_EQ(reset.kind, 'p');
  EXPECT_DOUBLE_EQ(reset.value, threshold.GetNormalized());
}

// A host in Touch automation (Ardour) sets the parameter back to its own value through the
// controller inside beginEdit, which reaches the editor. Every route by which the editor sends a
// value still sends, inside its gesture, what it sends to a host that leaves beginEdit alone, and
// its controls then show that value.
TEST_F(EditGestures, EveryRouteSendsTheUsersValueWhenTheHostSetsItsOwnInsideBeginEdit)
{
  using k3editor::DetectorSpectrumControl;
  auto xfer = [&] { return Ctrl<IVXFERControlZx>(kCtrlTagXFER); };
  auto threshold = [&] {
    const XferHandle& hd = xfer()->mXfer.mHandles[kXferSlotThreshold];
    return IVec2(hd.cx, hd.cy);
  };
  auto source = [&] { return ControlOf<IVRangeSliderControlZx>(kSTsourcemin_dBFS); };
  // The detector EQ's second band: its handle, hovered, and its parameters (mode, type, frequency, Q, gain).
  auto band = [&] {
    float x = 0.f, y = 0.f;
    Ctrl<DetectorSpectrumControl>(kCtrlTagDetectorSpectrum)->GetHandleCentre(1, x, y);
    h->Move(x, y);
    return IVec2(x, y);
  };
  auto eq = [](int field) { return kDetectorEQ1Mode + 5 + field; };
  auto knob = [&](int param) { return WidgetOf(ControlOf<IVKnobControl>(param)); };

  struct Route
  {
    const char* name;
    std::vector<int> params; // whose edits and values are compared
    std::function<void()> prepare;
    std::function<void()> act;
  };
  const Route routes[] = {
    {"a double click on a knob", {kThreshold_dBFS}, [&] { Set("Threshold=-25"); },
     [&] { h->DoubleClick(knob(kThreshold_dBFS).MW(), knob(kThreshold_dBFS).MH()); }},
    {"the first wheel notch on a knob", {kRatio}, nullptr, [&] { Notches(ControlOf<IVKnobControl>(kRatio), 1); }},
    {"a burst of wheel notches on a knob", {kRatio}, nullptr,
     [&] { Notches(ControlOf<IVKnobControl>(kRatio), 3); }},
    {"a value typed into a knob", {kAttack_ms}, nullptr,
     [&] { Enter(ControlOf<IVKnobControl>(kAttack_ms)->GetValueBounds(), "21"); }},
    {"a menu button's choice", {kMainProcessingMode}, nullptr,
     [&] {
       const IRECT r = ControlOf<IVMenuButtonControlZx>(kMainProcessingMode)->GetRECT();
       h->Click(r.MW(), r.MH());
       Choose("Mid");
     }},
    {"the plug-in menu's switch", {kWriteGainAutomation}, nullptr,
     [&] {
       h->Click(20, 20);
       Choose("Write automation");
     }},
    {"the meter's wheel", {kLevelDisplayMeterScale}, nullptr,
     [&] {
       const IRECT r = Ctrl<IControl>(kCtrlTagMeter)->GetRECT();
       h->Wheel(r.MW(), r.MH(), -1.f);
     }},
    {"a value typed into the range slider", {kSTsourcemin_dBFS, kSTsourcemax_dBFS},
     [&] { Set("XFER Mode=SRC/TRGT"); }, [&] { Enter(source()->mLowBox, "-40"); }},
    {"a double click on a range slider's handle", {kSTsourcemin_dBFS, kSTsourcemax_dBFS},
     [&] {
       Set("XFER Mode=SRC/TRGT");
       Set("ST source min=-40");
     },
     [&] { h->DoubleClick(source()->mLowCentre.x, source()->mLowCentre.y); }},
    {"a wheel notch on a range slider's value box", {kSTsourcemin_dBFS, kSTsourcemax_dBFS},
     [&] { Set("XFER Mode=SRC/TRGT"); },
     [&] { h->Wheel(source()->mLowBox.MW(), source()->mLowBox.MH(), 1.f); }},
    {"a drag of a transfer-curve handle", {kThreshold_dBFS, kWetGain_dB}, [&] { Set("Add scope view=Xfer"); },
     [&] {
       const IVec2 t = threshold();
       h->Drag(t.x, t.y, t.x - 30.f, t.y + 10.f, IMouseMod());
     }},
    {"a double click on a transfer-curve handle", {kThreshold_dBFS, kWetGain_dB},
     [&] {
       Set("Add scope view=Xfer");
       Set("Threshold=-30");
       Set("Wet gain=3");
     },
     [&] {
       const IVec2 t = threshold();
       h->DoubleClick(t.x, t.y);
     }},
    {"a wheel notch on a transfer-curve handle", {kKnee_dB}, [&] { Set("Add scope view=Xfer"); },
     [&] {
       const IVec2 t = threshold();
       h->Move(t.x, t.y);
       h->Wheel(t.x, t.y, 1.f);
     }},
    {"a press on an analyser's band handle", {kEQNr}, nullptr,
     [&] {
       const IVec2 b = band();
       h->Click(b.x, b.y);
     }},
    {"a drag of an analyser's band handle", {eq(2), eq(4)}, nullptr,
     [&] {
       const IVec2 b = band();
       h->Drag(b.x, b.y, b.x + 40.f, b.y - 20.f, IMouseMod());
     }},
    {"a double click on an analyser's band handle", {eq(0)}, nullptr,
     [&] {
       const IVec2 b = band();
       h->DoubleClick(b.x, b.y);
     }},
    {"a wheel notch on an analyser's band handle", {eq(3)}, nullptr,
     [&] {
       const IVec2 b = band();
       h->Wheel(b.x, b.y, 1.f);
     }},
    {"the A/B switch", {kParameterAB, kThreshold_dBFS}, [&] { Set("Threshold=-10"); }, [&] { h->Click(209, 20); }},
    {"the preset bar's next preset", {kThreshold_dBFS, kRatio, kAttack_ms, kRelease_ms}, nullptr,
     [&] { h->Click(508, 20); }},
  };

  struct Outcome
  {
    std::vector<k3shot::EditorHarness::HostEdit> edits; // of the route's parameters
    std::vector<double> before, after;                  // their values
  };
  auto run = [&](const Route& r, bool touch) {
    Outcome o;
    Reopen();
    if (r.prepare)
      r.prepare();
    h->Tick(1);
    h->Paint(true); // the displays place their handles
    for (int p : r.params)
      o.before.push_back(Norm(p));
    h->AnswerBeginEditAsTouch(touch);
    h->ClearHostEdits();
    r.act();
    Quiet();
    const auto ours = [&](int id) { return std::find(r.params.begin(), r.params.end(), id) != r.params.end(); };
    for (const auto& e : h->HostEdits())
    {
      EXPECT_FALSE(e.insideHostCall) << "'" << e.kind << "' of " << e.id << " told inside a call of the host";
      if (ours(e.id))
        o.edits.push_back(e);
    }
    for (int p : r.params)
    {
      o.after.push_back(Norm(p));
      // The plug-in's own writes (the A/B swap) go without gestures.
      if (EditsOf(p).find('b') != std::string::npos)
      {
        EXPECT_TRUE(InsideGestures(EditsOf(p))) << "parameter " << p;
      }
      h->UI()->ForControlWithParam(p, [&](IControl* c, int v) {
        EXPECT_DOUBLE_EQ(c->GetValue(v), Norm(p)) << "a control of parameter " << p << " shows another value";
      });
    }
    return o;
  };

  for (const Route& r : routes)
  {
    SCOPED_TRACE(r.name);
    const Outcome plain = run(r, false);
    EXPECT_NE(plain.after, plain.before) << "the route changes a value";
    const Outcome touch = run(r, true);
    EXPECT_EQ(touch.before, plain.before);
    EXPECT_EQ(touch.after, plain.after) << "the values the user gave";
    EXPECT_EQ(touch.edits.size(), plain.edits.size());
    for (size_t i = 0; i < std::min(plain.edits.size(), touch.edits.size()); ++i)
    {
      const auto &t = touch.edits[i], &p = plain.edits[i];
      EXPECT_EQ(std::string(1, t.kind) + std::to_string(t.id), std::string(1, p.kind) + std::to_string(p.id)) << i;
      EXPECT_DOUBLE_EQ(t.value, p.value) << "edit " << i << " '" << p.kind << "' of " << p.id;
    }
    // Each gesture that carried a value met the host's answer: its own, other value.
    std::map<int, int> begun;
    for (size_t i = 0; i < plain.edits.size(); ++i)
    {
      const auto& b = plain.edits[i];
      if (b.kind != 'b')
        continue;
      const int k = begun[b.id]++;
      const auto next = std::find_if(plain.edits.begin() + static_cast<long>(i) + 1, plain.edits.end(),
                                     [&](const auto& e) { return e.id == b.id; });
      if (next == plain.edits.end() || next->kind != 'p')
        continue;
      std::vector<double> resets;
      for (const auto& t : h->TouchResets())
        if (t.id == b.id)
          resets.push_back(t.value);
      if (resets.size() <= static_cast<size_t>(k))
      {
        ADD_FAILURE() << "the host did not set " << b.id << " back";
        continue;
      }
      EXPECT_NE(resets[static_cast<size_t>(k)], next->value) << "the host's value of " << b.id;
    }
  }
}

// The editor's own controls: whatever the wheel or a double click sets is sent inside gestures.
TEST_F(OwnControlsTest, WheelAndDoubleClickEditsOfEveryOwnControlGoInsideGestures)
{
  auto* source = Ctrl<IVRangeSliderControlZx>(kOwnRangeSource);
  ASSERT_NE(source, nullptr);
  struct Case
  {
    const char* name;
    std::function<void()> act;
    std::vector<int> params;
  };
  const Case cases[] = {
    {"the range slider's wheel on a value box",
     [&] {
       h->Wheel(source->mLowBox.MW(), source->mLowBox.MH(), 1.f);
       h->Tick(1);
       h->Wheel(source->mLowBox.MW(), source->mLowBox.MH(), 1.f);
     },
     {source->GetParamIdx(0)}},
    {"the range slider's double click on a handle", [&] { h->DoubleClick(source->mLowCentre.x, source->mLowCentre.y); },
     {source->GetParamIdx(0)}},
    {"the level knob's wheel",
     [&] {
       const IRECT w = WidgetOf(Ctrl<IControl>(kOwnKnobLevel));
       h->Wheel(w.MW(), w.MH(), -1.f);
     },
     {Ctrl<IControl>(kOwnKnobLevel)->GetParamIdx()}},
    {"the level knob's double click",
     [&] {
       const IRECT w = WidgetOf(Ctrl<IControl>(kOwnKnobLevel));
       h->DoubleClick(w.MW(), w.MH());
     },
     {Ctrl<IControl>(kOwnKnobLevel)->GetParamIdx()}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    h->ClearHostEdits();
    c.act();
    h->Tick(static_cast<int>(IGraphics::kWheelGestureQuietMs / 20.0) + 2);
    for (int p : c.params)
    {
      EXPECT_NE(EditsOf(p).find('p'), std::string::npos) << "parameter " << p << " was sent";
      EXPECT_TRUE(InsideGestures(EditsOf(p))) << "parameter " << p;
    }
  }
}

} // namespace k3test
