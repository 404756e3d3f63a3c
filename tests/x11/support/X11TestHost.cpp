/*
 * Implements the X11 test harness, which has four parts. A test-side X connection creates host
 * windows, reads the screen, focus and window tree, and injects pointer and key input through
 * XTest. An XDND drag source sends the drop messages to a target window and answers or holds its
 * data requests. A window client logs each callback as text. A VST 3 run loop and frame complete
 * the harness. Most calls end with XSync, so the server has applied them before the test looks.
 * PumpWindow and TestRunLoop::Pump wait with poll up to a deadline, then make one last pass
 * without waiting to handle what arrived late.
 */
#include "x11/support/X11TestHost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <stdexcept>

using namespace Steinberg;

namespace k3test
{

// Uses the steady clock, so pump deadlines ignore wall-clock changes; its epoch is arbitrary, so
// only differences between two readings mean anything.
double NowMs()
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TestDisplay::TestDisplay()
{
  // A null name lets Xlib take the server from DISPLAY, which the error message shows as "-" when
  // unset.
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay)
    throw std::runtime_error(std::string("no X server (run the test under xvfb-run): ") + std::strerror(errno) +
                             " DISPLAY=" + (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "-"));
  int ev = 0, err = 0, major = 0, minor = 0;
  // MoveTo, Button and Key all inject input through XTest, so a server without it fails here
  // rather than at the first event.
  if (!XTestQueryExtension(mDisplay, &ev, &err, &major, &minor))
    throw std::runtime_error("the X server has no XTest");
}

TestDisplay::~TestDisplay()
{
  // LendKey remapped a spare key code; mapping it back to NoSymbol leaves the server's keymap as
  // it was for later tests.
  if (mLentKey)
  {
    KeySym none[1] = {NoSymbol};
    XChangeKeyboardMapping(mDisplay, mLentKey, 1, none, 1);
  }
  // Only windows still tracked; DestroyWindow drops a window from the list so it is not destroyed
  // twice.
  for (unsigned long w : mWindows)
    XDestroyWindow(mDisplay, w);
  XCloseDisplay(mDisplay);
}

unsigned long TestDisplay::MakeHostWindow(int width, int height)
{
  const int s = DefaultScreen(mDisplay);
  Window w = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, s), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, BlackPixel(mDisplay, s), BlackPixel(mDisplay, s));
  XMapRaised(mDisplay, w);
  XSync(mDisplay, False);
  mWindows.push_back(w);
  return w;
}

DragSource::DragSource(TestDisplay& x) : mX(x)
{
  Display* d = x.display();
  // A 1x1 InputOnly window at (-10,-10) is never seen or hit by the pointer; it only supplies an
  // id to own the selection and receive replies.
  mWindow = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
  auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  mEnter = atom("XdndEnter");
  mPosition = atom("XdndPosition");
  mStatus = atom("XdndStatus");
  mLeave = atom("XdndLeave");
  mDrop = atom("XdndDrop");
  mFinished = atom("XdndFinished");
  mSelection = atom("XdndSelection");
  mCopy = atom("XdndActionCopy");
  mUriList = atom("text/uri-list");
  mAware = atom("XdndAware");
  // Owning XdndSelection makes the target's requests for the data arrive on this connection as
  // SelectionRequest events, which Poll handles.
  XSetSelectionOwner(d, mSelection, mWindow, CurrentTime);
  XSync(d, False);
}

DragSource::~DragSource()
{
  XDestroyWindow(mX.display(), mWindow);
  XSync(mX.display(), False);
}

int DragSource::AwareVersion(unsigned long window)
{
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  int version = 0;
  // Accepts only a single 32-bit XA_ATOM item; any other shape, or no property, leaves the version
  // at 0.
  if (XGetWindowProperty(mX.display(), window, mAware, 0, 1, False, XA_ATOM, &type, &format, &n, &after, &data) ==
          Success &&
      data && type == XA_ATOM && format == 32 && n == 1)
    version = static_cast<int>(*reinterpret_cast<const Atom*>(data));
  if (data)
    XFree(data);
  return version;
}

void DragSource::Send(unsigned long target, unsigned long type, long l1, long l2, long l3, long l4)
{
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = target;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(mWindow);
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  // With an empty event mask, XSendEvent delivers the message to the client that created the
  // target window.
  XSendEvent(mX.display(), target, False, NoEventMask, &ev);
  XSync(mX.display(), False);
}

void DragSource::Enter(unsigned long target)
{
  // Retaken at each Enter, so a previous drag or another client does not hold the selection.
  XSetSelectionOwner(mX.display(), mSelection, mWindow, CurrentTime);
  // Atom 0 is None, so without files the enter message lists only text.
  const long files = offersFiles ? static_cast<long>(mUriList) : 0;
  if (manyTypes)
  {
    Display* d = mX.display();
    const Atom types[] = {XInternAtom(d, "UTF8_STRING", False), XA_STRING, XInternAtom(d, "TEXT", False),
                          XInternAtom(d, "x-special/gnome-copied-files", False), static_cast<Atom>(files)};
    XChangeProperty(d, mWindow, XInternAtom(d, "XdndTypeList", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types), 5);
    // Version 5 in the top byte with bit 0 set tells the target that the full list is in
    // XdndTypeList; the three inline types are text only, and text/uri-list is fifth, so a target
    // reading only the inline types never finds files.
    Send(target, mEnter, (5L << 24) | 1, static_cast<long>(types[0]), static_cast<long>(types[1]),
         static_cast<long>(types[2]));
    return;
  }
  // Bit 0 clear: the types are inline in l[2..4], STRING and, when offered, text/uri-list.
  Send(target, mEnter, 5L << 24, static_cast<long>(XA_STRING), files, 0);
}

void DragSource::Position(unsigned long target, int x, int y)
{
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(mX.display(), target, DefaultRootWindow(mX.display()), x, y, &rx, &ry, &child);
  // XDND packs root coordinates as x in the high 16 bits and y in the low 16; e.g. root (100, 40)
  // gives (100 << 16) | 40 = 6553640.
  Send(target, mPosition, 0, (static_cast<long>(rx) << 16) | ry, CurrentTime, static_cast<long>(mCopy));
}

void DragSource::Leave(unsigned long target) { Send(target, mLeave, 0, 0, 0, 0); }

void DragSource::Drop(unsigned long target, unsigned long time) { Send(target, mDrop, 0, static_cast<long>(time), 0, 0); }

void DragSource::Answer(const Request& r)
{
  Display* d = mX.display();
  // Unlike Poll, nothing is checked: the reply always claims text/uri-list in the property the
  // request named, even for a request that never came.
  XChangeProperty(d, r.requestor, r.property, mUriList, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = mSelection;
  reply.xselection.target = mUriList;
  reply.xselection.time = r.time;
  reply.xselection.property = r.property;
  XSendEvent(d, r.requestor, False, NoEventMask, &reply);
  XSync(d, False);
}

void DragSource::Poll()
{
  Display* d = mX.display();
  // Drains everything queued without blocking; events matching no branch are dropped.
  while (XPending(d))
  {
    XEvent ev;
    XNextEvent(d, &ev);
    // With sendsData off, requests are kept in held and counted but never answered, so a test can
    // answer late through Answer or not at all.
    if (ev.type == SelectionRequest && ev.xselectionrequest.selection == mSelection && !sendsData)
    {
      held.push_back({ev.xselectionrequest.requestor, ev.xselectionrequest.property, ev.xselectionrequest.time});
      ++requests;
    }
    else if (ev.type == SelectionRequest && ev.xselectionrequest.selection == mSelection)
    {
      const XSelectionRequestEvent& r = ev.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      // A SelectionNotify with property None is a refusal; e.g. a request for UTF8_STRING is
      // refused, and only text/uri-list with a property gets data.
      reply.xselection.property = None;
      if (r.target == mUriList && r.property != None)
      {
        XChangeProperty(d, r.requestor, r.property, mUriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
        reply.xselection.property = r.property;
      }
      XSendEvent(d, r.requestor, False, NoEventMask, &reply);
      XSync(d, False);
      ++requests;
    }
    else if (ev.type == ClientMessage && (ev.xclient.message_type == mStatus || ev.xclient.message_type == mFinished))
    {
      const bool status = ev.xclient.message_type == mStatus;
      // XdndStatus carries the action in l[4], XdndFinished in l[2]; bit 0 of l[1] is the accept
      // or success flag, so a status with l[1]=1 and l[4]=XdndActionCopy records "status 1 copy".
      const long action = ev.xclient.data.l[status ? 4 : 2];
      answers.push_back(std::string(status ? "status " : "finished ") + ((ev.xclient.data.l[1] & 1) ? "1 " : "0 ") +
                        (action == static_cast<long>(mCopy) ? "copy" : action == 0 ? "none" : "other"));
    }
  }
}

void TestDisplay::DestroyWindow(unsigned long window)
{
  XDestroyWindow(mDisplay, window);
  XSync(mDisplay, False);
  mWindows.erase(std::remove(mWindows.begin(), mWindows.end(), window), mWindows.end());
}

std::vector<unsigned long> TestDisplay::Children(unsigned long window)
{
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  std::vector<unsigned long> out;
  // A failed query leaves the result empty; a window without children gets a null array, hence the
  // check before XFree.
  if (XQueryTree(mDisplay, window, &root, &parent, &children, &n))
  {
    out.assign(children, children + n);
    if (children)
      XFree(children);
  }
  return out;
}

void TestDisplay::Size(unsigned long window, int& width, int& height)
{
  XWindowAttributes a{};
  XGetWindowAttributes(mDisplay, window, &a);
  width = a.width;
  height = a.height;
}

uint32_t TestDisplay::Pixel(unsigned long window, int x, int y)
{
  int rx = 0, ry = 0;
  Window child = 0;
  // Reads from the root rather than the window, so the result is what the screen shows there,
  // children and overlapping windows included.
  XTranslateCoordinates(mDisplay, window, DefaultRootWindow(mDisplay), x, y, &rx, &ry, &child);
  XImage* image = XGetImage(mDisplay, DefaultRootWindow(mDisplay), rx, ry, 1, 1, AllPlanes, ZPixmap);
  // The sentinel has bits set above the low 24, so it never equals a masked result.
  if (!image)
    return 0xdeadbeef;
  const uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff;
  XDestroyImage(image);
  return p;
}

unsigned long TestDisplay::Focus()
{
  Window w = 0;
  int revert = 0;
  XGetInputFocus(mDisplay, &w, &revert);
  return w;
}

void TestDisplay::MoveTo(unsigned long window, int x, int y)
{
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(mDisplay, window, DefaultRootWindow(mDisplay), x, y, &rx, &ry, &child);
  // Screen -1 means the current screen; the motion is absolute in root coordinates, hence the
  // translation.
  XTestFakeMotionEvent(mDisplay, -1, rx, ry, CurrentTime);
  XSync(mDisplay, False);
}

void TestDisplay::Button(unsigned int button, bool press)
{
  XTestFakeButtonEvent(mDisplay, button, press ? True : False, CurrentTime);
  XSync(mDisplay, False);
}

void TestDisplay::Key(unsigned long keysym, bool press)
{
  // A keysym that no key carries maps to key code 0; LendKey is for such characters.
  XTestFakeKeyEvent(mDisplay, XKeysymToKeycode(mDisplay, keysym), press ? True : False, CurrentTime);
  XSync(mDisplay, False);
}

void TestDisplay::Tap(unsigned long keysym, unsigned long modifier)
{
  if (modifier)
    Key(modifier, true);
  Key(keysym, true);
  Key(keysym, false);
  if (modifier)
    Key(modifier, false);
}

// Scans from the highest key code down for one whose symbols are all NoSymbol and keeps it in
// mLentKey; later calls skip the scan and remap that same key, so each call replaces the previous
// lent keysym.
void TestDisplay::LendKey(unsigned long keysym)
{
  int minCode = 0, maxCode = 0, per = 0;
  XDisplayKeycodes(mDisplay, &minCode, &maxCode);
  if (!mLentKey)
  {
    KeySym* syms = XGetKeyboardMapping(mDisplay, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &per);
    for (int c = maxCode; c >= minCode && !mLentKey; --c)
    {
      bool empty = true;
      for (int k = 0; k < per; ++k)
        empty = empty && syms[(c - minCode) * per + k] == NoSymbol;
      if (empty)
        mLentKey = c;
    }
    XFree(syms);
  }
  KeySym mapped[1] = {keysym};
  XChangeKeyboardMapping(mDisplay, mLentKey, 1, mapped, 1);
  XSync(mDisplay, False);
}

void TestDisplay::Sync() { XSync(mDisplay, False); }

// RecordingClient

namespace
{

// Letters in the fixed order L R S C A; e.g. left button with shift gives "LS", and no modifiers
// give "".
std::string Mods(const iplug::igraphics::IMouseMod& m)
{
  std::string s;
  if (m.L)
    s += "L";
  if (m.R)
    s += "R";
  if (m.S)
    s += "S";
  if (m.C)
    s += "C";
  if (m.A)
    s += "A";
  return s;
}

std::string At(const char* what, float x, float y, const iplug::igraphics::IMouseMod& m)
{
  // Rounds to the nearest integer: 9.6 becomes 10.
  return std::string(what) + " " + std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y)) + " " +
         Mods(m);
}

} // namespace

bool RecordingClient::PaintWindow(cairo_t* cr, bool full)
{
  ++paintCalls;
  // A partial paint with nothing dirty draws nothing; paintCalls counts every call, paints only
  // those that drew, fullPaints those of them with full set.
  if (!full && !dirty)
    return false;
  ++paints;
  fullPaints += full;
  cairo_set_source_rgb(cr, 1, 0, 0);
  // Integer halves: the right rectangle takes width - width / 2, so a width of 321 gives 160 red
  // and 161 blue columns with no gap.
  cairo_rectangle(cr, 0, 0, width / 2, height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, width / 2, 0, width - width / 2, height);
  cairo_fill(cr);
  dirty = false;
  return true;
}

void RecordingClient::OnWindowMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod)
{
  events.push_back(At("down", x, y, mod));
  if (onDown)
    onDown(x, y);
}

void RecordingClient::OnWindowMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod)
{
  events.push_back(At("up", x, y, mod));
}

void RecordingClient::OnWindowMouseMove(float x, float y, const iplug::igraphics::IMouseMod& mod)
{
  events.push_back(At("move", x, y, mod));
}

void RecordingClient::OnWindowMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod)
{
  events.push_back(At("dbl", x, y, mod));
}

void RecordingClient::OnWindowMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float delta)
{
  // Only positive deltas get an explicit "+"; the delta is rounded, so 0.4 records "+0" and -1.2
  // records "-1".
  events.push_back(At("wheel", x, y, mod) + (delta > 0 ? "+" : "") + std::to_string(std::lround(delta)));
}

bool RecordingClient::OnWindowKeyDown(float, float, const iplug::igraphics::IKeyPress& key)
{
  std::string mods = std::string(key.S ? "S" : "") + (key.C ? "C" : "") + (key.A ? "A" : "");
  events.push_back("key vk=" + std::to_string(key.VK) + " text=" + key.utf8 + " mods=" + mods);
  return keyUsed;
}

bool RecordingClient::OnWindowDrop(const char* path, float x, float y)
{
  // Truncates toward zero, unlike the mouse events, which round: 9.6 becomes 9.
  events.push_back("drop " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + " " +
                   path);
  return takesFile;
}

void RecordingClient::OnWindowDropRefused(const char* why, float x, float y)
{
  events.push_back("refused " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) +
                   " " + why);
}

void RecordingClient::OnWindowResized(int w, int h)
{
  // Stored before recording, so WindowWidth, WindowHeight and the next paint use the new size.
  width = w;
  height = h;
  events.push_back("resized " + std::to_string(w) + "x" + std::to_string(h));
  if (onResized)
    onResized(w, h);
}

void RecordingClient::OnWindowContentScale(float scale)
{
  char text[32];
  // %g drops trailing zeros: 2.0 records "scale 2", 1.5 records "scale 1.5".
  std::snprintf(text, sizeof(text), "scale %g", scale);
  events.push_back(text);
}

void RecordingClient::ConstrainWindowSize(int& w, int& h) const
{
  w = std::max(w, minWidth);
  h = std::max(h, minHeight);
}

void RecordingClient::SetWindow(iplug::igraphics::IGraphicsWindow* w)
{
  window = w;
  events.push_back(w ? "window" : "no window");
}

std::vector<std::string> RecordingClient::Clicks() const
{
  std::vector<std::string> out;
  for (const std::string& e : events)
    if (e.rfind("move ", 0) != 0)
      out.push_back(e);
  return out;
}

void PumpWindow(iplug::igraphics::IGraphicsX11Window& window, double ms)
{
  const double end = NowMs() + ms;
  double nextFrame = NowMs();
  do
  {
    pollfd p{window.ConnectionFd(), POLLIN, 0};
    // Waits until the earlier of the deadline and the next frame; ceil turns 0.3 ms into 1 ms
    // rather than a busy 0, and a late frame clamps the wait to 0.
    const double wait = std::max(0.0, std::min(end, nextFrame) - NowMs());
    if (poll(&p, 1, static_cast<int>(std::ceil(wait))) > 0)
      window.ProcessEvents();
    if (NowMs() >= nextFrame)
    {
      window.OnFrame();
      // Scheduled from now, not from the old due time, so a late frame does not set off catch-up
      // frames.
      nextFrame = NowMs() + 1000.0 / 60.0;
    }
  } while (NowMs() < end);
  // Handles events that arrived after the last poll.
  window.ProcessEvents();
}

bool PumpWindowUntil(iplug::igraphics::IGraphicsX11Window& window, const std::function<bool()>& done, double maxMs)
{
  const double end = NowMs() + maxMs;
  // Checks done between 10 ms slices, so the limit can be overrun by about one slice.
  while (!done() && NowMs() < end)
    PumpWindow(window, 10);
  return done();
}

// TestRunLoop

tresult PLUGIN_API TestRunLoop::queryInterface(const TUID iid, void** obj)
{
  if (iidEqual(iid, Linux::IRunLoop::iid) || iidEqual(iid, FUnknown::iid))
  {
    addRef();
    *obj = static_cast<Linux::IRunLoop*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API TestRunLoop::registerEventHandler(Linux::IEventHandler* h, int fd)
{
  if (!h || fd < 0)
    return kInvalidArgument;
  // Each registration holds a reference that unregisterEventHandler releases; one handler
  // registered twice gets two entries, and each unregister removes only the first.
  h->addRef();
  mHandlers.emplace_back(h, fd);
  return kResultOk;
}

tresult PLUGIN_API TestRunLoop::unregisterEventHandler(Linux::IEventHandler* h)
{
  auto it = std::find_if(mHandlers.begin(), mHandlers.end(), [h](const auto& e) { return e.first == h; });
  if (it == mHandlers.end())
  {
    // Counts unregistration of handlers never registered or already removed.
    ++unknownUnregisters;
    return kInvalidArgument;
  }
  mHandlers.erase(it);
  h->release();
  return kResultOk;
}

tresult PLUGIN_API TestRunLoop::registerTimer(Linux::ITimerHandler* h, uint64 ms)
{
  if (!h || ms == 0)
    return kInvalidArgument;
  h->addRef();
  // First due one interval after registration.
  mTimers.push_back({h, ms, NowMs() + static_cast<double>(ms)});
  return kResultOk;
}

tresult PLUGIN_API TestRunLoop::unregisterTimer(Linux::ITimerHandler* h)
{
  auto it = std::find_if(mTimers.begin(), mTimers.end(), [h](const Timer& t) { return t.handler == h; });
  if (it == mTimers.end())
  {
    ++unknownUnregisters;
    return kInvalidArgument;
  }
  mTimers.erase(it);
  h->release();
  return kResultOk;
}

void TestRunLoop::Dispatch(int timeoutMs)
{
  std::vector<pollfd> fds;
  for (const auto& h : mHandlers)
    fds.push_back({h.second, POLLIN, 0});
  // With no handlers, poll watches no descriptors and just sleeps for timeoutMs, which is how Pump
  // waits for timers.
  if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
    return;
  // A copy, because onFDIsSet may register or unregister handlers; fds indices match the copy, and
  // each handler runs only while still registered.
  const auto handlers = mHandlers;
  for (size_t i = 0; i < fds.size(); ++i)
    if (fds[i].revents && std::find(mHandlers.begin(), mHandlers.end(), handlers[i]) != mHandlers.end())
      handlers[i].first->onFDIsSet(handlers[i].second);
}

void TestRunLoop::Pump(double ms)
{
  const double end = NowMs() + ms;
  do
  {
    // Sleeps until the earliest timer comes due, or the end when none is sooner.
    double next = end;
    for (const Timer& t : mTimers)
      next = std::min(next, t.due);
    Dispatch(static_cast<int>(std::ceil(std::max(0.0, next - NowMs()))));
    const double now = NowMs();
    for (size_t i = 0; i < mTimers.size(); ++i)
    {
      if (mTimers[i].due > now)
        continue;
      // Rescheduled from now before onTimer runs, so a slow handler does not make its timer fire
      // repeatedly to catch up.
      mTimers[i].due = now + static_cast<double>(mTimers[i].ms);
      mTimers[i].handler->onTimer(); // may unregister timers: the index is checked again next round
    }
  } while (NowMs() < end);
  Dispatch(0);
}

bool TestRunLoop::PumpUntil(const std::function<bool()>& done, double maxMs)
{
  const double end = NowMs() + maxMs;
  while (!done() && NowMs() < end)
    Pump(10);
  return done();
}

// TestFrame

tresult PLUGIN_API TestFrame::queryInterface(const TUID iid, void** obj)
{
  // The frame hands out its run loop, and the reference is counted on loop.
  if (iidEqual(iid, Linux::IRunLoop::iid))
    return loop.queryInterface(iid, obj);
  if (iidEqual(iid, IPlugFrame::iid) || iidEqual(iid, FUnknown::iid))
  {
    addRef();
    *obj = static_cast<IPlugFrame*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API TestFrame::resizeView(IPlugView* view, ViewRect* r)
{
  // Each request is recorded, refused or not.
  requests.push_back(std::to_string(r->getWidth()) + "x" + std::to_string(r->getHeight()));
  if (refuse)
    return kResultFalse;
  // The host window is resized and synced before onSize, so the view finds its parent at the new
  // size; the view's result becomes the frame's.
  XResizeWindow(mDisplay.display(), mWindow, static_cast<unsigned>(r->getWidth()),
                static_cast<unsigned>(r->getHeight()));
  mDisplay.Sync();
  return view->onSize(r);
}

} // namespace k3test
