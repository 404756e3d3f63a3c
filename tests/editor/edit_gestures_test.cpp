// Every edit from the editor reaches the host inside a gesture of its parameter, the value before the
// gesture's end: a burst of wheel notches is one gesture, which ends after a quiet time, when
// another control is touched or when the editor closes; a double click's reset is a gesture of its own.
#include <functional>
#include <string>

#include "editor/IVRangeSliderControlZx.h"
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
