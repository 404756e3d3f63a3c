// What the X11 tests share: the test's own connection to the virtual X server with a window that
// stands for the host's and real input through XTest, a window client that records every call, and a
// VST 3 host's run loop and frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/igraphics/IGraphicsX11Window.h"
#include "platform/support/FakeVST3Host.h"
#include "platform/vst3/vst3.h"

struct _XDisplay;

namespace k3test
{

class TestDisplay
{
public:
  TestDisplay(); // throws std::runtime_error without an X server
  ~TestDisplay();
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  _XDisplay* display() const { return mDisplay; }

  // A mapped top-level window (the host's window); destroyed with the object unless destroyed before.
  unsigned long MakeHostWindow(int width, int height);
  void DestroyWindow(unsigned long window);
  std::vector<unsigned long> Children(unsigned long window);
  void Size(unsigned long window, int& width, int& height);
  // What the screen shows at a point of a window, as 0xRRGGBB.
  uint32_t Pixel(unsigned long window, int x, int y);
  unsigned long Focus();

  // Real input: pointer at window coordinates, buttons, keys by keysym.
  void MoveTo(unsigned long window, int x, int y);
  void Button(unsigned int button, bool press);
  void Key(unsigned long keysym, bool press);
  // Press and release, with a modifier key held around it when given.
  void Tap(unsigned long keysym, unsigned long modifier = 0);
  // Maps keysym to a key code that had no symbols (for characters the keyboard lacks).
  void LendKey(unsigned long keysym);
  void Sync();

private:
  _XDisplay* mDisplay = nullptr;
  std::vector<unsigned long> mWindows;
  int mLentKey = 0;
};

// The source of an XDND drag (a file manager's part) on the test's connection: a window of its own
// that owns the XdndSelection, sends the client messages to a target window, and answers the
// target's request for text/uri-list with `uriList`.
class DragSource
{
public:
  explicit DragSource(TestDisplay& x);
  ~DragSource();
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  // The XdndAware version a window advertises (0 without).
  int AwareVersion(unsigned long window);
  // Takes the XdndSelection first, as a source starting a drag does.
  void Enter(unsigned long target);
  // The pointer at (x, y) of the target window, asking for a copy.
  void Position(unsigned long target, int x, int y);
  void Leave(unsigned long target);
  // time: the drop's timestamp, which the target's request for the data carries.
  void Drop(unsigned long target, unsigned long time = 0);
  // Handles what reached the source: the selection request and the target's answers.
  void Poll();

  // A request for the data: the target window, the property to write and the request's time.
  struct Request
  {
    unsigned long requestor = 0, property = 0, time = 0;
  };
  // Writes uriList into the request's property and tells the requestor, as an answer does (also
  // late, after the drop ended, or made up).
  void Answer(const Request& r);

  std::string uriList;
  bool offersFiles = true; // else the drag offers only text
  bool manyTypes = false;  // more than three types: the list in XdndTypeList, the files last
  // The target's answers in order: "status 1 copy", "status 0 none", "finished 1 copy", "finished 0 none".
  std::vector<std::string> answers;
  int requests = 0; // selection requests answered (or left unanswered)
  bool sendsData = true; // else selection requests are never answered
  std::vector<Request> held; // the requests left unanswered, in order

private:
  void Send(unsigned long target, unsigned long type, long l1, long l2, long l3, long l4);
  TestDisplay& mX;
  unsigned long mWindow = 0;
  unsigned long mEnter, mPosition, mStatus, mLeave, mDrop, mFinished, mSelection, mCopy, mUriList, mAware;
};

// One recorded call of the window client, e.g. "down 10,20 L", "dbl 10,20 L", "wheel 5,6 +1",
// "key vk=13 text= mods=", "key vk=0 text=é mods=S", "resized 500x350", "out", "scale 2".
class RecordingClient : public iplug::igraphics::IGraphicsWindowClient
{
public:
  int width = 320, height = 200;
  int minWidth = 200, minHeight = 100; // what ConstrainWindowSize keeps to
  bool dirty = false;
  int paintCalls = 0, paints = 0, fullPaints = 0, frames = 0;
  bool keyUsed = true;
  std::vector<std::string> events;
  iplug::igraphics::IGraphicsWindow* window = nullptr;
  std::function<void(float x, float y)> onDown; // runs after a press is recorded
  std::function<void(int w, int h)> onResized;  // runs after a new size is recorded

  int WindowWidth() const override { return width; }
  int WindowHeight() const override { return height; }
  // Left half red, right half blue.
  bool PaintWindow(cairo_t* cr, bool full) override;
  void OnWindowMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnWindowMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnWindowMouseMove(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnWindowMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnWindowMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float delta) override;
  void OnWindowMouseOut() override { events.push_back("out"); }
  bool OnWindowKeyDown(float x, float y, const iplug::igraphics::IKeyPress& key) override;
  // Takes drops left of dropEdge: "drop 10,20 /path"; the file counts as taken with takesFile.
  float dropEdge = 0.f;
  bool takesFile = true;
  bool WindowTakesDrop(float x, float y) override { return x < dropEdge; }
  bool OnWindowDrop(const char* path, float x, float y) override;
  // "refused 10,20 why"
  void OnWindowDropRefused(const char* why, float x, float y) override;
  bool OnWindowFrame() override
  {
    ++frames;
    return dirty;
  }
  void OnWindowResized(int w, int h) override;
  void OnWindowContentScale(float scale) override;
  void ConstrainWindowSize(int& w, int& h) const override;
  void SetWindow(iplug::igraphics::IGraphicsWindow* w) override;

  // The events other than pointer motion.
  std::vector<std::string> Clicks() const;
};

// Runs a window on its own (no VST 3 between): its events as they come and a 60 Hz frame timer;
// what arrived by the end is handled even when the test process was held up meanwhile.
void PumpWindow(iplug::igraphics::IGraphicsX11Window& window, double ms);
// Pumps until `done` holds, at most maxMs; returns whether it holds.
bool PumpWindowUntil(iplug::igraphics::IGraphicsX11Window& window, const std::function<bool()>& done,
                     double maxMs = 5000);

// A host's run loop: descriptors are polled and timers fired by Pump; registrations are checked.
class TestRunLoop : public TestUnknown<Steinberg::Linux::IRunLoop>
{
public:
  struct Timer
  {
    Steinberg::Linux::ITimerHandler* handler;
    Steinberg::uint64 ms;
    double due;
  };

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* h, int fd) override;
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* h) override;
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* h, Steinberg::uint64 ms) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* h) override;

  // Runs descriptors and timers for ms; what arrived by the end is handled.
  void Pump(double ms);
  bool PumpUntil(const std::function<bool()>& done, double maxMs = 5000);
  size_t Handlers() const { return mHandlers.size(); }
  const std::vector<Timer>& Timers() const { return mTimers; }
  int unknownUnregisters = 0; // unregistering what was never registered

private:
  void Dispatch(int timeoutMs);

  std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> mHandlers;
  std::vector<Timer> mTimers;
};

// A host's frame: it accepts a resize request by resizing its window and calling onSize, unless refusing.
class TestFrame : public TestUnknown<Steinberg::IPlugFrame>
{
public:
  TestFrame(TestDisplay& display, unsigned long window) : mDisplay(display), mWindow(window) {}
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* r) override;

  TestRunLoop loop;
  bool refuse = false;
  std::vector<std::string> requests; // "500x350"

private:
  TestDisplay& mDisplay;
  unsigned long mWindow;
};

double NowMs();

} // namespace k3test
