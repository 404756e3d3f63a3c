// The VST 3 editor view on a virtual X server, with a small plug-in whose graphics context records
// what its window does: the host's call order, run-loop registrations, real input reaching a
// parameter, the resize handshake, content scale, host keys, and a view opened and closed many times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/iplug/IParam.h"
#include "platform/iplug/IPlugVST3.h"
#include "x11/support/X11TestHost.h"

// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <X11/keysym.h>

using namespace k3test;
using iplug::igraphics::IGraphicsWindowClient;

namespace
{

// The colours the first test expects to read back from the editor's window at x 20 and x 300.
constexpr uint32_t kRed = 0xff0000, kBlue = 0x0000ff;

// The editor's graphics context: a recording window client of 320 x 200 at draw scale 1.
class ViewGraphics final : public iplug::igraphics::IGraphics, public RecordingClient
{
public:
  // Width and height come from the fields the plug-in's make-graphics function sets from nextWidth
  // and nextHeight, so each editor opens at the size the test chose before opening.
  int Width() const override { return width; }
  int Height() const override { return height; }
  float GetDrawScale() const override { return 1.f; }
  int FPS() const override { return 50; }
  // Resize does nothing here; the resize tests read the recorded window events and the X window's
  // size instead.
  void Resize(int, int, float) override {}
  int NControls() const override { return 0; }
  void SetParameterValueFromDelegate(int, double, bool) override {}
  void SendControlMsgFromDelegate(int, int, int, const void*) override {}
  // Follows textEntryOpen, which the click test sets and clears to make the view take and then
  // give back the keyboard focus.
  bool ShowingPopupOrTextEntry() const override { return textEntryOpen; }
  // The context is its own window client, so what the view's window does lands in the record the
  // tests read through events and Clicks().
  IGraphicsWindowClient* GetWindowClient() override { return this; }

  bool textEntryOpen = false;
};

// One parameter, stereo in and out, a 320 x 200 editor; hostResize decides what canResize and
// checkSizeConstraint answer in the content-scale test.
iplug::Config ViewConfig(bool hostResize)
{
  iplug::Config c;
  c.nParams = 1;
  c.channelIOStr = "2-2";
  c.pluginName = "ViewPlug";
  c.productName = "ViewPlug";
  c.mfrName = "Test";
  c.vendorVersion = 0x00010000;
  c.plugHasUI = true;
  c.plugWidth = 320;
  c.plugHeight = 200;
  c.plugHostResize = hostResize;
  return c;
}

// A click at x sets parameter 0 to x / 320 the way a control does: gesture begin, value, gesture end.
class ViewPlug final : public iplug::IPlugVST3
{
public:
  // The parameter runs from 0 to 1, so a click at x 240 gives 240 / 320 = 0.75 and one at x 80
  // gives 0.25.
  explicit ViewPlug(bool hostResize = false) : IPlugVST3(iplug::InstanceInfo(), ViewConfig(hostResize))
  {
    GetParam(0)->InitDouble("Amount", 0.0, 0.0, 1.0, 0.001);
    // Each editor open calls this for a new context, reading nextWidth and nextHeight at that
    // moment; graphics then points at that context until OnUIClose clears it.
    mMakeGraphicsFunc = [this] {
      auto* g = new ViewGraphics();
      g->width = nextWidth;
      g->height = nextHeight;
      // Begin and end around the value give the component handler exactly three calls per click:
      // begin, perform, end.
      g->onDown = [this](float x, float) {
        BeginInformHostOfParamChangeFromUI(0);
        SendParameterValueFromUI(0, x / 320.0);
        EndInformHostOfParamChangeFromUI(0);
      };
      graphics = g;
      return g;
    };
    StartIdleTimer();
    // Counts living instances across the fixture; TearDown expects zero, so a plug-in kept past
    // its last release fails the test.
    ++sLive;
  }
  ~ViewPlug() override { --sLive; }
  void OnUIOpen() override { ++opens; }
  void OnUIClose() override
  {
    ++closes;
    // Cleared on close so no test reaches the closed editor's context; the next open sets it
    // again.
    graphics = nullptr;
  }
  void OnIdle() override { ++idleTicks; }

  ViewGraphics* graphics = nullptr;
  int nextWidth = 320, nextHeight = 200;
  int opens = 0, closes = 0, idleTicks = 0;
  static inline int sLive = 0;
};

class EditorView : public ::testing::Test
{
protected:
  void SetUp() override { host = x.MakeHostWindow(320, 200); }
  void TearDown() override
  {
    // Tests that end the plug-in themselves set plug to null first, so it is not released a second
    // time here.
    if (plug)
    {
      plug->terminate();
      plug->release();
    }
    EXPECT_EQ(ViewPlug::sLive, 0);
  }

  // A new plug-in (the fixture releases it) and the host's frame around the test's window.
  TestFrame& MakePlug(bool hostResize = false)
  {
    // An earlier plug-in is not released here, so a test that makes a second one terminates and
    // releases the first itself; the frame is made once and kept for the test.
    plug = new ViewPlug(hostResize);
    EXPECT_EQ(plug->initialize(&hostApp), kResultOk);
    plug->setComponentHandler(&handler);
    if (!frame)
      frame = std::make_unique<TestFrame>(x, host);
    return *frame;
  }
  // The editor's graphics context with its record emptied.
  ViewGraphics& Graphics()
  {
    // Needs an open editor, since graphics is null otherwise; emptying the record first leaves
    // only what the test's own calls add.
    plug->graphics->events.clear();
    return *plug->graphics;
  }

  // The SDK host's order: create, check the platform, set the frame, attach.
  IPlugView* Open(TestFrame& f)
  {
    IPlugView* v = plug->createView("editor");
    EXPECT_NE(v, nullptr);
    if (!v)
      return nullptr;
    EXPECT_EQ(v->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    ViewRect r{};
    // The size answer is not checked here; the first test checks it.
    v->getSize(&r);
    v->setFrame(&f);
    // The host's X window id goes in as a pointer-sized integer, the form the X11EmbedWindowID
    // platform type takes.
    EXPECT_EQ(v->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(host)), "X11EmbedWindowID"), kResultOk);
    return v;
  }
  // ... and its close: frame first, then removed, then the reference.
  void Close(IPlugView* v)
  {
    v->setFrame(nullptr);
    v->removed();
    // Zero means the view's release took its last reference.
    EXPECT_EQ(v->release(), 0u);
  }
  unsigned long Child()
  {
    const auto c = x.Children(host);
    // The editor's window is the host window's single child; none or several give 0.
    return c.size() == 1 ? c[0] : 0;
  }

  TestDisplay x;
  unsigned long host = 0;
  FakeHostApplication hostApp;
  FakeComponentHandler handler;
  ViewPlug* plug = nullptr;
  std::unique_ptr<TestFrame> frame;
};

} // namespace

TEST_F(EditorView, OpensInTheHostWindowInTheHostsOrderAndLeavesNoRegistrationBehind)
{
  TestFrame& f = MakePlug();
  IPlugView* view = plug->createView("editor");
  ASSERT_NE(view, nullptr);
  // The test's own reference plus the one the view holds.
  EXPECT_EQ(plug->GetRefCount(), 2u) << "the view keeps the plug-in alive";
  ViewRect r{};
  ASSERT_EQ(view->getSize(&r), kResultOk);
  EXPECT_EQ(r.getWidth(), 320);
  EXPECT_EQ(r.getHeight(), 200);

  view->setFrame(&f);
  // setFrame alone, before attached, registers the idle timer with the frame's run loop.
  ASSERT_EQ(f.loop.Timers().size(), 1u) << "the idle timer, from the frame (the host context has no run loop)";
  EXPECT_EQ(f.loop.Timers()[0].ms, 20u);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(host)), "X11EmbedWindowID"), kResultOk);
  // A second attach of the same view is refused and must not open a second editor.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(host)), "X11EmbedWindowID"), kResultFalse)
    << "attached twice";
  IPlugView* second = plug->createView("editor");
  EXPECT_EQ(second->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(host)), "X11EmbedWindowID"), kResultFalse)
    << "a second view while the first shows the editor";
  EXPECT_EQ(second->release(), 0u);
  EXPECT_EQ(plug->opens, 1);
  EXPECT_EQ(f.loop.Handlers(), 1u) << "the X connection's descriptor";
  ASSERT_EQ(f.loop.Timers().size(), 2u);
  EXPECT_EQ(f.loop.Timers()[1].ms, 20u) << "the frame timer at the editor's 50 frames a second";
  EXPECT_TRUE(f.requests.empty()) << "the editor has the size the host was told";

  // PumpUntil runs the loop until the condition holds, so both timers must fire more than twice.
  EXPECT_TRUE(f.loop.PumpUntil([&] { return plug->idleTicks > 2 && plug->graphics->frames > 2; }))
    << "the idle and the frame timer run";
  const unsigned long child = Child();
  ASSERT_NE(child, 0u);
  ASSERT_GE(plug->graphics->paints, 1);
  EXPECT_EQ(x.Pixel(child, 20, 100), kRed);
  EXPECT_EQ(x.Pixel(child, 300, 100), kBlue);

  // Taking the frame away already unregisters the descriptor and both timers, before removed.
  view->setFrame(nullptr);
  EXPECT_EQ(f.loop.Handlers(), 0u);
  EXPECT_TRUE(f.loop.Timers().empty());
  view->removed();
  EXPECT_EQ(plug->closes, 1);
  EXPECT_TRUE(x.Children(host).empty());
  EXPECT_EQ(view->release(), 0u);
  // Back to the test's single reference, which TearDown releases.
  EXPECT_EQ(plug->GetRefCount(), 1u);
  EXPECT_EQ(f.loop.unknownUnregisters, 0);
  EXPECT_EQ(f.loop.Refs(), 1u) << "every reference to the run loop returned";
}

TEST_F(EditorView, RealClickMovesTheParameterWithinOneGesture)
{
  TestFrame& f = MakePlug();
  IPlugView* view = Open(f);
  f.loop.Pump(60);
  // A click at x 240 maps to 240 / 320 = 0.75 through onDown.
  x.MoveTo(Child(), 240, 100);
  x.Button(1, true);
  x.Button(1, false);
  f.loop.Pump(80);
  EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), 0.75);
  const auto calls = handler.Calls();
  // One gesture: exactly begin, perform and end, with no duplicate perform from the release.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].what, "begin");
  EXPECT_EQ(calls[1].what, "perform");
  EXPECT_DOUBLE_EQ(calls[1].value, 0.75);
  EXPECT_EQ(calls[2].what, "end");

  // An open text entry takes the keyboard focus; closing it gives the focus back.
  const unsigned long before = x.Focus();
  plug->graphics->textEntryOpen = true;
  EXPECT_TRUE(f.loop.PumpUntil([&] { return x.Focus() == Child(); }));
  plug->graphics->textEntryOpen = false;
  EXPECT_TRUE(f.loop.PumpUntil([&] { return x.Focus() == before; }));
  Close(view);
}

TEST_F(EditorView, EditorResizesThroughTheHostsFrame)
{
  TestFrame& f = MakePlug();
  IPlugView* view = Open(f);
  ViewGraphics* g = &Graphics();
  ASSERT_NE(g->window, nullptr);
  // The request goes through the host frame, which records "400x260" and resizes the window; the
  // view's own size follows.
  EXPECT_TRUE(g->window->RequestWindowResize(400, 260));
  EXPECT_EQ(f.requests, (std::vector<std::string>{"400x260"}));
  EXPECT_EQ(g->Clicks(), (std::vector<std::string>{"resized 400x260"})) << "heard inside the host's onSize";
  int w = 0, h = 0;
  x.Size(Child(), w, h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 260);
  ViewRect r{};
  view->getSize(&r);
  EXPECT_EQ(r.getWidth(), 400);

  // With refuse set the frame turns the size down, so the request returns false and the window
  // keeps 400 x 260.
  f.refuse = true;
  EXPECT_FALSE(g->window->RequestWindowResize(500, 300));
  x.Size(Child(), w, h);
  EXPECT_EQ(w, 400) << "a refused size is not taken";
  Close(view);

  // The next view starts at the last size; an editor that opens at another size asks the host for it.
  IPlugView* next = plug->createView("editor");
  // A new view reports the last accepted size before any editor exists; the context below opens at
  // 360 x 240, so attaching asks the frame for that size.
  next->getSize(&r);
  EXPECT_EQ(r.getWidth(), 400);
  EXPECT_EQ(r.getHeight(), 260);
  plug->nextWidth = 360;
  plug->nextHeight = 240;
  f.refuse = false;
  f.requests.clear();
  next->setFrame(&f);
  ASSERT_EQ(next->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(host)), "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(f.requests, (std::vector<std::string>{"360x240"}));
  Close(next);

  // A host that ignores the view and calls onSize with a size of its own.
  IPlugView* third = Open(f);
  // A host-chosen size reaches the editor directly; a zero width or a null rectangle is refused
  // with kInvalidArgument.
  ViewRect own{0, 0, 330, 210};
  EXPECT_EQ(third->onSize(&own), kResultOk);
  EXPECT_EQ(plug->graphics->events.back(), "resized 330x210");
  ViewRect bad{0, 0, 0, 210};
  EXPECT_EQ(third->onSize(&bad), kInvalidArgument);
  EXPECT_EQ(third->onSize(nullptr), kInvalidArgument);
  Close(third);
}

TEST_F(EditorView, ContentScaleReachesTheEditorAndSizeConstraintsFollowTheConfiguration)
{
  TestFrame& f = MakePlug();
  IPlugView* view = plug->createView("editor");
  IPlugViewContentScaleSupport* scale = nullptr;
  ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scale)), kResultOk);
  // A factor set before attached is kept and handed over when the editor is made, which is why
  // "scale 2" comes before "window"; zero and NaN are refused.
  EXPECT_EQ(scale->setContentScaleFactor(2.f), kResultOk) << "before the editor exists: kept for it";
  EXPECT_EQ(scale->setContentScaleFactor(0.f), kInvalidArgument);
  EXPECT_EQ(scale->setContentScaleFactor(std::nanf("")), kInvalidArgument);
  view->setFrame(&f);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(host)), "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(plug->graphics->events, (std::vector<std::string>{"scale 2", "window"}));
  EXPECT_EQ(scale->setContentScaleFactor(1.5f), kResultOk);
  EXPECT_EQ(plug->graphics->events.back(), "scale 1.5");
  scale->release();

  // The configuration says the host may not resize: any proposal gets the current size.
  EXPECT_EQ(view->canResize(), kResultFalse);
  // Without host resize the proposal keeps its origin (left stays 10) but takes the current 320 x
  // 200.
  ViewRect r{10, 20, 900, 900};
  EXPECT_EQ(view->checkSizeConstraint(&r), kResultOk);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.getWidth(), 320);
  EXPECT_EQ(r.getHeight(), 200);
  Close(view);
  plug->terminate();
  plug->release();

  // One that lets the host resize: the editor's own constraint decides.
  MakePlug(true);
  view = Open(f);
  EXPECT_EQ(view->canResize(), kResultTrue);
  // The editor's constraint raises a 100 x 50 proposal to 200 x 100 and leaves a 700 x 500 one at
  // width 700.
  ViewRect small{0, 0, 100, 50};
  EXPECT_EQ(view->checkSizeConstraint(&small), kResultOk);
  EXPECT_EQ(small.getWidth(), 200);
  EXPECT_EQ(small.getHeight(), 100);
  ViewRect big{0, 0, 700, 500};
  view->checkSizeConstraint(&big);
  EXPECT_EQ(big.getWidth(), 700);
  EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
  Close(view);
}

TEST_F(EditorView, KeysAndWheelFromTheHostReachTheEditor)
{
  TestFrame& f = MakePlug();
  IPlugView* view = Open(f);
  ViewGraphics* g = &Graphics();
  // Host key codes as passed here; the expected record shows Return, Escape, Left and Space
  // reaching the editor as virtual keys 13, 27, 37 and 32, with S and C for shift and control.
  constexpr int16 kShift = 1, kCtrl = 4, kReturn = 4, kEscape = 6, kLeft = 11, kSpace = 7;
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultTrue);
  EXPECT_EQ(view->onKeyDown(u'\u00e9', 0, kShift), kResultTrue);
  EXPECT_EQ(view->onKeyDown(0, kReturn, 0), kResultTrue);
  EXPECT_EQ(view->onKeyDown(0, kEscape, kCtrl), kResultTrue);
  EXPECT_EQ(view->onKeyDown(0, kLeft, 0), kResultTrue);
  EXPECT_EQ(view->onKeyDown(u' ', kSpace, 0), kResultTrue);
  // A control character without a key code and a lone high surrogate are refused before the editor
  // and leave nothing in the record.
  EXPECT_EQ(view->onKeyDown(0x01, 0, 0), kResultFalse) << "a control character without a key code";
  EXPECT_EQ(view->onKeyDown(0xd800, 0, 0), kResultFalse) << "half a surrogate pair";
  // With keyUsed false the key is still recorded ("text=b" below) but the view answers
  // kResultFalse, leaving it to the host.
  g->keyUsed = false;
  EXPECT_EQ(view->onKeyDown(u'b', 0, 0), kResultFalse) << "a key the editor does not use goes back to the host";
  // Key-up is not taken and adds nothing to the record.
  EXPECT_EQ(view->onKeyUp(u'a', 0, 0), kResultFalse);
  EXPECT_EQ(view->onWheel(2.f), kResultOk);
  // A wheel distance of zero is refused and not recorded.
  EXPECT_EQ(view->onWheel(0.f), kResultFalse);
  const std::vector<std::string> expected = {
    "key vk=0 text=a mods=",   "key vk=0 text=é mods=S", "key vk=13 text= mods=", "key vk=27 text= mods=C",
    "key vk=37 text= mods=", "key vk=32 text=  mods=", "key vk=0 text=b mods=",  "wheel 0,0 +2"};
  EXPECT_EQ(g->Clicks(), expected);
  view->setFrame(nullptr);
  view->removed();
  // After removed there is no editor, so keys and wheel are refused.
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse) << "no editor, no keys";
  EXPECT_EQ(view->onWheel(1.f), kResultFalse);
  view->release();
}

TEST_F(EditorView, OpensAndClosesFiftyTimesInOneProcess)
{
  TestFrame& f = MakePlug();
  for (int i = 0; i < 50; ++i)
  {
    IPlugView* view = Open(f);
    // Every tenth round pumps longer so timers and drawing run before the close.
    f.loop.Pump(i % 10 == 0 ? 40 : 5);
    ASSERT_NE(Child(), 0u) << "round " << i;
    Close(view);
    ASSERT_TRUE(x.Children(host).empty()) << "round " << i;
    ASSERT_EQ(f.loop.Handlers(), 0u);
    ASSERT_TRUE(f.loop.Timers().empty());
  }
  // Each round calls OnUIOpen and OnUIClose once, and no view reference or run-loop reference is
  // left over.
  EXPECT_EQ(plug->opens, 50);
  EXPECT_EQ(plug->closes, 50);
  EXPECT_EQ(plug->GetRefCount(), 1u);
  EXPECT_EQ(f.loop.Refs(), 1u);
  EXPECT_EQ(f.loop.unknownUnregisters, 0);
}

TEST_F(EditorView, OutlivesAComponentReleasedFirstAndAHostWindowDestroyedFirst)
{
  TestFrame& f = MakePlug();
  IPlugView* view = Open(f);
  f.loop.Pump(40);
  // The host lets go of the component while the editor is still open.
  plug->terminate();
  // Two references stay after the component's release: the view's and the idle timer's in the
  // frame's run loop.
  EXPECT_EQ(plug->release(), 2u) << "held by the view and by the idle timer in the frame's run loop";
  // plug is cleared so TearDown does not release again; p stays usable while the view holds the
  // instance.
  ViewPlug* p = plug;
  plug = nullptr;
  EXPECT_EQ(ViewPlug::sLive, 1);
  // A click at x 80 maps to 80 / 320 = 0.25.
  x.MoveTo(Child(), 80, 50);
  x.Button(1, true);
  x.Button(1, false);
  f.loop.Pump(60);
  EXPECT_DOUBLE_EQ(p->GetParam(0)->Value(), 0.25) << "the editor still works";

  // Then it destroys its window before removing the view.
  x.DestroyWindow(host);
  // With the host window gone, removed still returns kResultOk and OnUIClose runs once.
  f.loop.Pump(60);
  view->setFrame(nullptr);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(p->closes, 1);
  EXPECT_EQ(view->release(), 0u);
  // The view's release was the last reference, so the instance count is back to zero.
  EXPECT_EQ(ViewPlug::sLive, 0) << "the last reference was the view's";
}
