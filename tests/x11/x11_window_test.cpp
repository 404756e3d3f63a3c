// The editor's X11 window on a virtual X server: placement inside the host's window, painting, real
// pointer and key input through XTest, resizing, keyboard focus and a host window that goes first.
#include <gtest/gtest.h>

// The graphics headers before Xlib: its macros (None, Bool) would clash with their names.
#include "x11/support/X11TestHost.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <memory>

#include <unistd.h>

using iplug::igraphics::IGraphicsX11Window;
using namespace k3test;

namespace
{

constexpr uint32_t kRed = 0xff0000, kBlue = 0x0000ff;

class X11Window : public ::testing::Test
{
protected:
  void SetUp() override
  {
    host = x.MakeHostWindow(400, 300);
    hooks.requestResize = [this](int w, int h) {
      requests.push_back(std::to_string(w) + "x" + std::to_string(h));
      if (refuse)
        return false;
      window->SetSize(w, h);
      return true;
    };
    hooks.wantsKeyboard = [this] { return wantsKeys; };
    window = std::make_unique<IGraphicsX11Window>(client, hooks);
    std::string error;
    ASSERT_TRUE(window->Open(host, error)) << error;
    client.SetWindow(window.get());
    ASSERT_TRUE(PumpUntil([this] { return client.paints >= 1; }));
    Pump(30);
    client.events.clear();
  }

  void Pump(double ms) { PumpWindow(*window, ms); }
  bool PumpUntil(const std::function<bool()>& done) { return PumpWindowUntil(*window, done); }
  // A drag from outside entering at (40, 60) and dropping there; true once the window has answered
  // the position and the drop.
  bool DropAndWaitForTheReply(DragSource& source, unsigned long w)
  {
    source.Enter(w);
    source.Position(w, 40, 60);
    source.Drop(w);
    return PumpUntil([&] {
      source.Poll();
      return source.answers.size() >= 2;
    });
  }
  void Click(int px, int py, unsigned int button = 1)
  {
    x.MoveTo(window->WindowId(), px, py);
    x.Button(button, true);
    x.Button(button, false);
    Pump(60);
  }

  TestDisplay x;
  unsigned long host = 0;
  RecordingClient client;
  IGraphicsX11Window::Host hooks;
  std::unique_ptr<IGraphicsX11Window> window;
  std::vector<std::string> requests;
  bool refuse = false;
  bool wantsKeys = false;
};

} // namespace

TEST_F(X11Window, OpensInsideTheHostWindowAtTheClientSizeAndShowsWhatItPaints)
{
  const auto children = x.Children(host);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0], window->WindowId());
  int w = 0, h = 0;
  x.Size(window->WindowId(), w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_GE(client.fullPaints, 1);
  EXPECT_EQ(x.Pixel(window->WindowId(), 10, 100), kRed);
  EXPECT_EQ(x.Pixel(window->WindowId(), 310, 100), kBlue);

  // Nothing to paint: the frame timer leaves the window alone; a dirty client paints at the next frame.
  const int calls = client.paintCalls, paints = client.paints, frames = client.frames;
  ASSERT_TRUE(PumpUntil([&] { return client.frames >= frames + 3; }));
  EXPECT_EQ(client.paintCalls, calls);
  client.dirty = true;
  ASSERT_TRUE(PumpUntil([&] { return client.paintCalls == calls + 1; }));
  EXPECT_EQ(client.paints, paints + 1);
  window->InvalidateWindow(); // the client is asked (and paints only what changed: here nothing)
  ASSERT_TRUE(PumpUntil([&] { return client.paintCalls == calls + 2; }));
  EXPECT_EQ(client.paints, paints + 1);
}

TEST_F(X11Window, PointerInputReachesTheClientInWindowPixels)
{
  struct Case
  {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> expected;
  };
  const unsigned long win = window->WindowId();
  const std::vector<Case> cases = {
    {"left click", [&] { Click(30, 40); }, {"down 30,40 L", "up 30,40 L"}},
    {"right click", [&] { Click(50, 60, 3); }, {"down 50,60 R", "up 50,60 R"}},
    {"shift click",
     [&] {
       x.Key(XK_Shift_L, true);
       Click(70, 80);
       x.Key(XK_Shift_L, false);
     },
     {"down 70,80 LS", "up 70,80 LS"}},
    {"wheel away and towards the user",
     [&] {
       x.MoveTo(win, 90, 100);
       x.Button(4, true);
       x.Button(4, false);
       x.Button(5, true);
       x.Button(5, false);
       Pump(60);
     },
     {"wheel 90,100 +1", "wheel 90,100 -1"}},
    {"double click, then a third press",
     [&] {
       x.MoveTo(win, 110, 120);
       for (int i = 0; i < 3; ++i)
       {
         x.Button(1, true);
         x.Button(1, false);
       }
       Pump(60);
     },
     {"down 110,120 L", "up 110,120 L", "dbl 110,120 L", "up 110,120 L", "down 110,120 L", "up 110,120 L"}},
    {"leaving the window", [&] {
       x.MoveTo(win, 200, 100);
       Pump(30);
       x.MoveTo(host, 390, 290);
       Pump(60);
     },
     {"out"}},
  };
  for (const Case& c : cases)
  {
    Pump(450); // no double click across cases
    client.events.clear();
    c.act();
    EXPECT_EQ(client.Clicks(), c.expected) << c.what;
  }
}

TEST_F(X11Window, DragReportsHeldButtonAndEndsWithMouseOutWhenReleasedOutside)
{
  const unsigned long win = window->WindowId();
  x.MoveTo(win, 100, 100);
  x.Button(1, true);
  x.MoveTo(win, 150, 120);
  Pump(40);
  x.MoveTo(host, 380, 280); // outside the editor, inside the host window
  Pump(40);
  EXPECT_EQ(client.Clicks(), (std::vector<std::string>{"down 100,100 L"})) << "no mouse-out while dragging";
  EXPECT_EQ(client.events.back(), "move 380,280 L") << "the drag follows the pointer outside";
  x.Button(1, false);
  Pump(60);
  EXPECT_EQ(client.Clicks(), (std::vector<std::string>{"down 100,100 L", "up 380,280 L", "out"}));
  bool sawDragMove = false;
  for (const auto& e : client.events)
    sawDragMove |= e == "move 150,120 L";
  EXPECT_TRUE(sawDragMove);
}

TEST_F(X11Window, KeysBecomeKeyPressesWithVirtualCodesOrUtf8Text)
{
  x.MoveTo(window->WindowId(), 20, 20); // focus follows the pointer on a bare server
  Pump(30);
  client.events.clear();
  x.Tap(XK_Return);
  x.Tap(XK_Escape);
  x.Tap(XK_Tab);
  x.Tap(XK_Left);
  x.Tap(XK_Down);
  x.Tap(XK_BackSpace);
  x.Tap(XK_Delete);
  x.Tap(XK_space);
  x.Tap(XK_a);
  x.Tap(XK_a, XK_Shift_L);
  x.Tap(XK_a, XK_Control_L);
  x.Tap(XK_5);
  Pump(80);
  x.LendKey(XK_eacute);
  x.Tap(XK_eacute);
  Pump(60);
  x.LendKey(0x010020ac); // the euro sign as a Unicode keysym
  x.Tap(0x010020ac);
  Pump(60);
  const std::vector<std::string> expected = {
    "key vk=13 text= mods=", "key vk=27 text= mods=", "key vk=9 text= mods=",  "key vk=37 text= mods=",
    "key vk=40 text= mods=", "key vk=8 text= mods=",  "key vk=46 text= mods=", "key vk=32 text=  mods=",
    "key vk=0 text=a mods=", "key vk=0 text=A mods=S", "key vk=0 text=a mods=C", "key vk=0 text=5 mods=",
    "key vk=0 text=é mods=", "key vk=0 text=€ mods="};
  EXPECT_EQ(client.Clicks(), expected);
}

TEST_F(X11Window, ResizeRequestsGoThroughTheHostAndTheClientHearsTheAgreedSize)
{
  EXPECT_TRUE(window->RequestWindowResize(500, 260));
  EXPECT_EQ(requests, (std::vector<std::string>{"500x260"}));
  int w = 0, h = 0;
  x.Size(window->WindowId(), w, h);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 260);
  EXPECT_EQ(client.Clicks(), (std::vector<std::string>{"resized 500x260"}));
  Pump(60);
  EXPECT_EQ(x.Pixel(window->WindowId(), 240, 250), kRed) << "repainted at the new size";
  EXPECT_EQ(x.Pixel(window->WindowId(), 260, 250), kBlue);

  EXPECT_TRUE(window->RequestWindowResize(500, 260)) << "the size it has";
  EXPECT_EQ(requests.size(), 1u) << "no request for the same size";

  // A client that asks again for the size it is being told of, from inside that notice.
  std::vector<bool> answers;
  client.onResized = [&](int w, int h) { answers.push_back(window->RequestWindowResize(w, h)); };
  EXPECT_TRUE(window->RequestWindowResize(520, 270));
  EXPECT_EQ(answers, (std::vector<bool>{true}));
  client.onResized = nullptr;

  refuse = true;
  EXPECT_FALSE(window->RequestWindowResize(300, 200));
  x.Size(window->WindowId(), w, h);
  EXPECT_EQ(w, 520);

  // A host that sizes the child window itself.
  client.events.clear();
  XResizeWindow(x.display(), window->WindowId(), 360, 240);
  x.Sync();
  Pump(60);
  EXPECT_EQ(client.Clicks(), (std::vector<std::string>{"resized 360x240"}));
  EXPECT_EQ(window->Width(), 360);
}

TEST_F(X11Window, TakesTheKeyboardFocusOnlyWhileTheEditorWantsKeysAndGivesItBack)
{
  const unsigned long before = x.Focus();
  Click(20, 20);
  EXPECT_EQ(x.Focus(), before);
  wantsKeys = true; // e.g. a text entry opened by the click
  Click(20, 20);
  EXPECT_EQ(x.Focus(), window->WindowId());
  // Keys now reach the editor wherever the pointer is.
  x.MoveTo(host, 390, 290);
  client.events.clear();
  x.Tap(XK_x);
  Pump(60);
  EXPECT_EQ(client.Clicks(), (std::vector<std::string>{"out", "key vk=0 text=x mods="}));
  wantsKeys = false;
  EXPECT_TRUE(PumpUntil([&] { return x.Focus() == before; })) << "given back at the next frame";
}

TEST_F(X11Window, SurvivesTheHostDestroyingItsWindowFirst)
{
  bool otherErrorsSeen = false;
  static bool* seen = nullptr;
  seen = &otherErrorsSeen;
  XSetErrorHandler([](Display*, XErrorEvent*) {
    *seen = true;
    return 0;
  });
  // Reopen so that the window's error trap sits on top of this test's handler.
  window->Close();
  std::string error;
  ASSERT_TRUE(window->Open(host, error)) << error;
  x.DestroyWindow(host);
  client.dirty = true;
  Pump(60); // painting into a window that is gone
  window->Close();
  EXPECT_FALSE(otherErrorsSeen) << "the window's own errors stay with it";
  // Errors of other connections still reach the handler that was there before.
  ASSERT_TRUE(window->Open(x.MakeHostWindow(100, 100), error)) << error;
  XMapWindow(x.display(), 0x7fffffff);
  x.Sync();
  EXPECT_TRUE(otherErrorsSeen);
  window->Close();
  XSetErrorHandler(nullptr);
}

TEST(X11WindowOpen, FailsCleanlyWithoutServerOrParent)
{
  RecordingClient client;
  IGraphicsX11Window window(client, {});
  std::string error;
  EXPECT_FALSE(window.Open(0, error));
  EXPECT_FALSE(window.IsOpen());

  TestDisplay x;
  error.clear();
  EXPECT_FALSE(window.Open(0x7ffffff0, error)) << "no such window";
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  EXPECT_FALSE(window.IsOpen());
  EXPECT_EQ(window.ConnectionFd(), -1);

  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  error.clear();
  EXPECT_FALSE(window.Open(x.MakeHostWindow(50, 50), error));
  EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_TRUE(window.Open(x.MakeHostWindow(50, 50), error)) << error;
}

TEST(XdndUriList, OnlyALocalFileUriGivesAPath)
{
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
  struct Case
  {
    std::string list;
    const char* path; // nullptr: rejected
  };
  const Case cases[] = {
    {"file:///tmp/a.qvx\r\n", "/tmp/a.qvx"},
    {"file:///tmp/a.qvx", "/tmp/a.qvx"},                               // no line end
    {"file:///tmp/100%25%20s.qvx\r\n", "/tmp/100% s.qvx"},             // percent-decoded
    {"file:///tmp/%C3%A9t%c3%a9.qvx\r\n", "/tmp/\xc3\xa9t\xc3\xa9.qvx"}, // UTF-8 bytes, either case
    {"file://localhost/tmp/a.qvx\r\n", "/tmp/a.qvx"},
    {"FILE:///tmp/a.qvx\r\n", "/tmp/a.qvx"},
    {"file://" + std::string(name) + "/tmp/a.qvx\r\n", "/tmp/a.qvx"},  // this machine by name
    {"# dragged\r\nfile:///tmp/a.qvx\r\nfile:///tmp/b.qvx\r\n", "/tmp/a.qvx"}, // comment, then the first
    {"file:///tmp/a.qvx\nfile:///tmp/b.qvx\n", "/tmp/a.qvx"},
    {"https://example.org/a.qvx\r\nfile:///tmp/a.qvx\r\n", nullptr},  // the first URI counts
    {"file://other-host.example/tmp/a.qvx\r\n", nullptr},
    {"file://localhost\r\n", nullptr},
    {"file:/tmp/a.qvx\r\n", nullptr},
    {"/tmp/a.qvx\r\n", nullptr},
    {"file:///tmp/a%2\r\n", nullptr},  // cut escape
    {"file:///tmp/a%zz.qvx\r\n", nullptr},
    {"file:///tmp/a%00.qvx\r\n", nullptr}, // a NUL would cut the path short
    {"", nullptr},
    {"# only a comment\r\n", nullptr},
  };
  for (const Case& c : cases)
  {
    std::string path = "unchanged";
    const bool ok = IGraphicsX11Window::LocalPathFromUriList(c.list, path);
    EXPECT_EQ(ok, c.path != nullptr) << c.list;
    if (c.path)
      EXPECT_EQ(path, c.path) << c.list;
    else
      EXPECT_EQ(path, "") << c.list;
  }
}

TEST_F(X11Window, FileDragAnsweredByTheControlUnderThePointerAndDroppedThere)
{
  client.dropEdge = 160.f; // the left half takes drops
  DragSource source(x);
  const unsigned long w = window->WindowId();
  EXPECT_EQ(source.AwareVersion(w), IGraphicsX11Window::kXdndVersion);
  auto answer = [&](size_t n) {
    return PumpUntil([&] {
      source.Poll();
      return source.answers.size() >= n;
    });
  };

  source.uriList = "file:///tmp/dropped%20here.qvx\r\n";
  source.Enter(w);
  source.Position(w, 250, 100);
  ASSERT_TRUE(answer(1));
  source.Position(w, 40, 60);
  ASSERT_TRUE(answer(2));
  source.Drop(w);
  ASSERT_TRUE(answer(3));
  EXPECT_EQ(source.answers, (std::vector<std::string>{"status 0 none", "status 1 copy", "finished 1 copy"}));
  EXPECT_EQ(source.requests, 1);
  EXPECT_EQ(client.Clicks(), (std::vector<std::string>{"drop 40,60 /tmp/dropped here.qvx"}));

  // Dropped where nothing takes it: refused at once, the data never asked for.
  client.events.clear();
  source.answers.clear();
  source.Enter(w);
  source.Position(w, 250, 100);
  ASSERT_TRUE(answer(1));
  source.Drop(w);
  ASSERT_TRUE(answer(2));
  EXPECT_EQ(source.answers, (std::vector<std::string>{"status 0 none", "finished 0 none"}));
  EXPECT_EQ(source.requests, 1);

  // A drag that offers no files is refused over a control that takes them.
  source.answers.clear();
  source.offersFiles = false;
  source.Enter(w);
  source.Position(w, 40, 60);
  ASSERT_TRUE(answer(1));
  EXPECT_EQ(source.answers.back(), "status 0 none");
  source.Leave(w);

  // A source with more types than a message holds lists them in XdndTypeList.
  for (bool files : {true, false})
  {
    source.answers.clear();
    source.manyTypes = true;
    source.offersFiles = files;
    source.Enter(w);
    source.Position(w, 40, 60);
    ASSERT_TRUE(answer(1));
    EXPECT_EQ(source.answers.back(), files ? "status 1 copy" : "status 0 none");
    source.Leave(w);
  }
  source.manyTypes = false;

  // After a leave the window knows no drag: a drop then is not answered.
  source.answers.clear();
  source.offersFiles = true;
  source.Enter(w);
  source.Position(w, 40, 60);
  ASSERT_TRUE(answer(1));
  source.Leave(w);
  Pump(30);
  source.Drop(w);
  Pump(60);
  source.Poll();
  EXPECT_EQ(source.answers, (std::vector<std::string>{"status 1 copy"}));
  EXPECT_EQ(source.requests, 1);

  // A remote file is refused after its data came.
  client.events.clear();
  source.answers.clear();
  source.uriList = "file://far-away.example/tmp/x.qvx\r\n";
  source.Enter(w);
  source.Position(w, 40, 60);
  ASSERT_TRUE(answer(1));
  source.Drop(w);
  ASSERT_TRUE(answer(2));
  EXPECT_EQ(source.answers, (std::vector<std::string>{"status 1 copy", "finished 0 none"}));
  EXPECT_EQ(client.Clicks(),
            (std::vector<std::string>{"refused 40,60 the dropped item is not a file on this computer"}));
}

// XdndFinished says "accepted and performed" (bit 0, with the copy action) only for a file the
// control took; a file it refused after its data came gets a plain refusal.
TEST_F(X11Window, DropIsReportedPerformedOnlyWhenTheControlTookTheFile)
{
  client.dropEdge = 160.f;
  DragSource source(x);
  const unsigned long w = window->WindowId();
  source.uriList = "file:///tmp/some.qvx\r\n";
  for (bool takes : {true, false, true})
  {
    SCOPED_TRACE(takes);
    client.takesFile = takes;
    client.events.clear();
    source.answers.clear();
    ASSERT_TRUE(DropAndWaitForTheReply(source, w));
    EXPECT_EQ(source.answers,
              (std::vector<std::string>{"status 1 copy", takes ? "finished 1 copy" : "finished 0 none"}));
    EXPECT_EQ(client.Clicks(), (std::vector<std::string>{"drop 40,60 /tmp/some.qvx"}));
  }
}

// A source that never sends the data after XdndDrop: the drop ends after the timeout with a
// refusal, not at the next drag; the next drag works as usual.
TEST_F(X11Window, DropWhoseDataNeverComesIsRefusedAfterATimeout)
{
  client.dropEdge = 160.f;
  DragSource source(x);
  const unsigned long w = window->WindowId();
  source.uriList = "file:///tmp/late.qvx\r\n";
  source.sendsData = false;
  const double start = NowMs();
  ASSERT_TRUE(DropAndWaitForTheReply(source, w)) << "no reply to the drop";
  const double waited = NowMs() - start;
  EXPECT_EQ(source.answers, (std::vector<std::string>{"status 1 copy", "finished 0 none"}));
  EXPECT_EQ(source.requests, 1);
  EXPECT_GE(waited, IGraphicsX11Window::kDropDataTimeoutMs - 50.0);
  EXPECT_LT(waited, IGraphicsX11Window::kDropDataTimeoutMs + 1500.0);
  EXPECT_EQ(client.Clicks(), (std::vector<std::string>{
                               "refused 40,60 the program it was dragged from did not send the file name in time"}));

  source.sendsData = true;
  source.answers.clear();
  client.events.clear();
  ASSERT_TRUE(DropAndWaitForTheReply(source, w));
  EXPECT_EQ(source.answers, (std::vector<std::string>{"status 1 copy", "finished 1 copy"}));
  EXPECT_EQ(client.Clicks(), (std::vector<std::string>{"drop 40,60 /tmp/late.qvx"}));
}

// A source whose drop ended unanswered may still answer that old request later, while another
// drop waits for its data: the window takes only the answer to the waiting drop's own request,
// matched by its property and its time.
TEST_F(X11Window, ALateAnswerToAnEndedDropIsNotTheDataOfTheNextDrop)
{
  client.dropEdge = 160.f;
  const unsigned long w = window->WindowId();
  TestDisplay otherConnection; // each source reads its own events
  DragSource first(x), second(otherConnection);
  first.uriList = "file:///tmp/first.qvx\r\n";
  second.uriList = "file:///tmp/second.qvx\r\n";
  first.sendsData = second.sendsData = false;
  auto poll = [&](size_t firstAnswers, size_t secondHeld) {
    return PumpUntil([&] {
      first.Poll();
      second.Poll();
      return first.answers.size() >= firstAnswers && second.held.size() >= secondHeld;
    });
  };

  first.Enter(w);
  first.Position(w, 40, 60);
  first.Drop(w, 1000);
  ASSERT_TRUE(poll(2, 0)) << "the first drop ends after the timeout";
  EXPECT_EQ(first.answers, (std::vector<std::string>{"status 1 copy", "finished 0 none"}));
  ASSERT_EQ(first.held.size(), 1u);
  client.events.clear();

  second.Enter(w);
  second.Position(w, 40, 60);
  second.Drop(w, 2000);
  ASSERT_TRUE(poll(2, 1));
  const DragSource::Request request = second.held[0];
  EXPECT_EQ(request.time, 2000u);

  // The first source's late answer, then answers that match the waiting request in one of the two only.
  first.Answer(first.held[0]);
  second.Answer({request.requestor, request.property, request.time + 1});
  second.Answer({request.requestor, first.held[0].property, request.time});
  Pump(150);
  second.Poll();
  EXPECT_EQ(second.answers, (std::vector<std::string>{"status 1 copy"})) << "the drop still waits";
  EXPECT_TRUE(client.Clicks().empty()) << "no file was dropped";

  second.Answer(request);
  ASSERT_TRUE(PumpUntil([&] {
    second.Poll();
    return second.answers.size() >= 2;
  }));
  EXPECT_EQ(second.answers, (std::vector<std::string>{"status 1 copy", "finished 1 copy"}));
  EXPECT_EQ(client.Clicks(), (std::vector<std::string>{"drop 40,60 /tmp/second.qvx"}));
  EXPECT_EQ(first.answers.size(), 2u) << "the first source heard nothing more";
}

// A new drag that starts while a drop still waits for its data ends that drop: its source hears
// at once that the drop was not taken, and its answer after that is not taken either.
TEST_F(X11Window, ANewDragEndsTheDropThatWaitsForItsData)
{
  client.dropEdge = 160.f;
  const unsigned long w = window->WindowId();
  TestDisplay otherConnection;
  DragSource first(x), second(otherConnection);
  first.uriList = "file:///tmp/first.qvx\r\n";
  second.uriList = "file:///tmp/second.qvx\r\n";
  first.sendsData = false;

  first.Enter(w);
  first.Position(w, 40, 60);
  first.Drop(w, 1000);
  ASSERT_TRUE(PumpUntil([&] {
    first.Poll();
    return first.held.size() == 1;
  }));
  EXPECT_EQ(first.answers, (std::vector<std::string>{"status 1 copy"}));

  second.Enter(w);
  Pump(60);
  first.Poll();
  EXPECT_EQ(first.answers, (std::vector<std::string>{"status 1 copy", "finished 0 none"}))
    << "the waiting source was answered when the new drag came";
  first.Answer(first.held[0]);

  second.Position(w, 40, 60);
  second.Drop(w, 2000);
  ASSERT_TRUE(PumpUntil([&] {
    second.Poll();
    return second.answers.size() >= 2;
  }));
  EXPECT_EQ(second.answers, (std::vector<std::string>{"status 1 copy", "finished 1 copy"}));
  EXPECT_EQ(client.Clicks(), (std::vector<std::string>{"drop 40,60 /tmp/second.qvx"}))
    << "the drop the user left for a new drag ends without a message";
  first.Poll();
  EXPECT_EQ(first.answers.size(), 2u);
}
