/*
 * Puts the editor in an X11 child window of the host's window, over its own Xlib connection. Open
 * creates the window, the XDND drop atoms, an input method and two cairo surfaces; the client
 * paints into an RGB image back buffer, and Show copies changed rectangles of it to the window.
 * ProcessEvents, driven by the connection's fd, and OnFrame, driven by a timer, turn pending X
 * events into client calls: pointer, keys through the input method, and file drops read as a
 * text/uri-list selection. The keyboard focus is taken only while the host reports that the editor
 * wants keys, and size changes go through the host. X errors on each open connection are counted
 * by one process-wide trap, not fatal.
 */
#include "platform/igraphics/IGraphicsX11Window.h"
#include "platform/igraphics/IGraphicsBackend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include "platform/vst3/vst3_string.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include <strings.h>
#include <unistd.h>

namespace iplug
{
namespace igraphics
{

namespace
{

// ClampSide keeps every window side in 1..16384, so a zero, negative or huge size from the client,
// the host or a ConfigureNotify never reaches XCreateWindow or cairo: 0 becomes 1, 20000 becomes
// 16384.
constexpr int kMaxWindowSide = 16384;

int ClampSide(int v) { return std::clamp(v, 1, kMaxWindowSide); }

// X errors on the editors' own connections (a host that destroyed its window first, a focus change
// the server refuses) are counted and otherwise ignored; errors on any other connection go to the
// handler that was installed before. The handler is in place while at least one window is open.
struct ErrorTrap
{
  // The Xlib error handler is one per process and several editors may open and close their
  // connections from different threads, so every access goes through this lock.
  std::mutex mutex;
  // One entry per open connection, added by TrapErrors and removed by UntrapErrors.
  std::vector<std::pair<Display*, int>> displays; // connection, errors seen
  // The handler that was in place before ours, kept for errors on other connections and put back
  // when the last window closes.
  XErrorHandler previous = nullptr;
  bool installed = false;
};

// Built on first use and shared by every window in the process.
ErrorTrap& Trap()
{
  static ErrorTrap trap;
  return trap;
}

// Returning 0 makes Xlib go on instead of the default handler's exit. The earlier handler is
// called after the lock is released, so it runs without holding it.
int OnXError(Display* display, XErrorEvent* error)
{
  ErrorTrap& t = Trap();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    for (auto& d : t.displays)
      if (d.first == display)
      {
        ++d.second;
        return 0;
      }
    previous = t.previous;
  }
  // With no earlier handler, an error on a foreign connection is ignored too.
  return previous ? previous(display, error) : 0;
}

// Must run before the connection's first request, so that a failed XCreateWindow on a vanished
// parent is counted instead of reaching the default handler.
void TrapErrors(Display* display)
{
  ErrorTrap& t = Trap();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.displays.emplace_back(display, 0);
  if (!t.installed)
  {
    t.previous = XSetErrorHandler(OnXError);
    t.installed = true;
  }
}

// Removes every entry of the connection; the last removal takes our handler out.
void UntrapErrors(Display* display)
{
  ErrorTrap& t = Trap();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.displays.erase(std::remove_if(t.displays.begin(), t.displays.end(),
                                  [display](const auto& d) { return d.first == display; }),
                   t.displays.end());
  if (t.displays.empty() && t.installed)
  {
    // Put the earlier handler back unless someone installed another one after ours.
    XErrorHandler current = XSetErrorHandler(t.previous);
    if (current != OnXError)
      XSetErrorHandler(current);
    // Cleared so the next TrapErrors records a fresh earlier handler.
    t.previous = nullptr;
    t.installed = false;
  }
}

// Errors seen since TrapErrors; 0 for a connection that is not trapped. Meaningful only after
// XSync, since Xlib reports errors asynchronously.
int ErrorCount(Display* display)
{
  ErrorTrap& t = Trap();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (const auto& d : t.displays)
    if (d.first == display)
      return d.second;
  return 0;
}

// Mod1 is taken as Alt. The button flags come from the caller, since the state of a press lists
// only the buttons held before it.
IMouseMod ModFromState(unsigned int state, bool left, bool right)
{
  return IMouseMod(left, right, (state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0);
}

// Keypad and main-keyboard keys map to the same code, and ISO_Left_Tab (Shift+Tab on many layouts)
// is still a tab. Anything else gives kVK_NONE and is treated as text by HandleKey.
int VirtualKeyFor(KeySym ks)
{
  switch (ks)
  {
  case XK_BackSpace: return kVK_BACK;
  case XK_Tab:
  case XK_ISO_Left_Tab:
  case XK_KP_Tab: return kVK_TAB;
  case XK_Return:
  case XK_KP_Enter: return kVK_RETURN;
  case XK_Escape: return kVK_ESCAPE;
  case XK_space:
  case XK_KP_Space: return kVK_SPACE;
  case XK_Left:
  case XK_KP_Left: return kVK_LEFT;
  case XK_Up:
  case XK_KP_Up: return kVK_UP;
  case XK_Right:
  case XK_KP_Right: return kVK_RIGHT;
  case XK_Down:
  case XK_KP_Down: return kVK_DOWN;
  case XK_Delete:
  case XK_KP_Delete: return kVK_DELETE;
  case XK_Home:
  case XK_KP_Home: return kVK_HOME;
  case XK_End:
  case XK_KP_End: return kVK_END;
  default: return kVK_NONE;
  }
}

// The character a keysym stands for (Latin-1 and Unicode keysyms), 0 for none.
uint32_t CodepointFor(KeySym ks)
{
  // Latin-1 keysyms are equal to their code points.
  if ((ks >= 0x20 && ks <= 0x7e) || (ks >= 0xa0 && ks <= 0xff))
    return static_cast<uint32_t>(ks);
  // Unicode keysyms carry the code point in the low 24 bits under the 0x01000000 flag: 0x010020AC
  // gives U+20AC.
  if (ks >= 0x01000100 && ks <= 0x0110ffff)
    return static_cast<uint32_t>(ks & 0x00ffffff);
  return 0;
}

// Text a key can carry: no control characters.
bool Printable(uint32_t cp) { return cp >= 0x20 && cp != 0x7f && !(cp >= 0x80 && cp < 0xa0); }

// -1 for anything that is not a hex digit; LocalPathFromUriList refuses the URI then.
int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The whole of a (a NUL inside it included) against b, in any letter case.
bool SameNoCase(const std::string& a, const char* b)
{
  // The size check comes first because strcasecmp stops at a NUL: "ab\0c" would otherwise match
  // "ab".
  return a.size() == std::strlen(b) && ::strcasecmp(a.c_str(), b) == 0;
}

bool IsLocalHost(const std::string& host)
{
  if (host.empty() || SameNoCase(host, "localhost"))
    return true;
  char name[256] = {};
  // Reading at most 255 bytes into the zeroed buffer keeps the name NUL-terminated even when
  // gethostname truncates it.
  return ::gethostname(name, sizeof(name) - 1) == 0 && SameNoCase(host, name);
}

// A uri-list larger than this is not a list of files a user dragged.
constexpr long kMaxUriListBytes = 1 << 20;

// Why a drop ended before a control saw a file.
constexpr const char* kDropNoData = "the program it was dragged from sent no file name";
// These texts reach the client through OnWindowDropRefused, for the user to read.
constexpr const char* kDropTooLong = "the program it was dragged from sent too long a list of files";
constexpr const char* kDropNotLocal = "the dropped item is not a file on this computer";
constexpr const char* kDropTimedOut = "the program it was dragged from did not send the file name in time";

// Monotonic milliseconds, so a change of the wall clock cannot end or stretch a pending drop.
double SteadyMs()
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool IGraphicsX11Window::LocalPathFromUriList(const std::string& list, std::string& path)
{
  path.clear();
  // The first line that is not a comment.
  std::string uri;
  size_t start = 0;
  while (start < list.size())
  {
    size_t end = list.find('\n', start);
    if (end == std::string::npos)
      end = list.size();
    std::string line = list.substr(start, end - start);
    // After the last line start becomes size + 1, which ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty() && line[0] != '#')
    {
      uri = line;
      break;
    }
  }
  // A line shorter than 7 characters cannot hold the scheme.
  if (uri.size() < 7 || !SameNoCase(uri.substr(0, 7), "file://"))
    return false;
  const size_t slash = uri.find('/', 7);
  if (slash == std::string::npos || !IsLocalHost(uri.substr(7, slash - 7)))
    return false;
  std::string decoded;
  for (size_t i = slash; i < uri.size(); ++i)
  {
    char c = uri[i];
    if (c == '%')
    {
      // An escape needs two characters after the %: a trailing "%4" gives -1 and the URI is
      // refused.
      const int hi = i + 2 < uri.size() ? HexDigit(uri[i + 1]) : -1;
      const int lo = hi >= 0 ? HexDigit(uri[i + 2]) : -1;
      if (lo < 0)
        return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // A %00 or a raw NUL would cut the path short once it is passed on as a C string, so it is
    // refused.
    if (c == '\0')
      return false;
    decoded += c;
  }
  path = decoded;
  return true;
}

// No X resources exist until Open.
IGraphicsX11Window::IGraphicsX11Window(IGraphicsWindowClient& client, Host host) : mClient(client), mHost(std::move(host))
{
}

IGraphicsX11Window::~IGraphicsX11Window() { Close(); }

// Each window opens its own connection to the display named by DISPLAY. Close comes first, so a
// second Open starts from a clean state.
bool IGraphicsX11Window::Open(unsigned long parent, std::string& error)
{
  Close();
  if (!parent)
  {
    error = "no parent window";
    return false;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display)
  {
    const char* name = std::getenv("DISPLAY");
    // Adds a hint only when DISPLAY is unset or empty.
    error = std::string("cannot connect to the X server") + (name && *name ? "" : " (DISPLAY is not set)");
    return false;
  }
  TrapErrors(display);
  mDisplay = display;
  mParent = parent;
  mWidth = ClampSide(mClient.WindowWidth());
  mHeight = ClampSide(mClient.WindowHeight());

  XSetWindowAttributes attrs{};
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                     LeaveWindowMask | KeyPressMask | StructureNotifyMask | FocusChangeMask;
  attrs.background_pixmap = None; // no clearing before a paint: no flicker
  // NorthWest bit gravity keeps the contents at the top left on a resize instead of discarding
  // them.
  attrs.bit_gravity = NorthWestGravity;
  mWindow = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixmap | CWBitGravity,
                          &attrs);
  XWindowAttributes wa{};
  // The round trip makes the server carry out XCreateWindow, so an error against a missing parent
  // is counted before the check.
  XSync(display, False);
  if (ErrorCount(display) > 0 || !XGetWindowAttributes(display, mWindow, &wa))
  {
    error = "the host's window does not exist";
    // Zeroed so that Close does not destroy an id that was never created.
    mWindow = 0;
    Close();
    return false;
  }
  // The visual is needed for the cairo xlib surface, the root for translating drop positions.
  mVisual = wa.visual;
  mRoot = wa.root;

  // A drop target for files (XDND).
  const char* names[] = {"XdndAware",   "XdndEnter",      "XdndPosition", "XdndStatus",    "XdndLeave",
                         "XdndDrop",    "XdndFinished",   "XdndSelection", "XdndActionCopy", "XdndTypeList",
                         "text/uri-list", "K3_XDND_DATA0", "K3_XDND_DATA1", "K3_XDND_DATA2", "K3_XDND_DATA3"};
  // The first 11 names are the fixed XDND atoms, in the order of mXdnd's members; the rest are the
  // properties that drop data is read into.
  static_assert(sizeof(names) / sizeof(names[0]) == 11 + kDropProperties, "one name per atom");
  Atom atoms[11 + kDropProperties] = {};
  XInternAtoms(display, const_cast<char**>(names), 11 + kDropProperties, False, atoms);
  mXdnd = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7], atoms[8], atoms[9], atoms[10]};
  for (int i = 0; i < kDropProperties; ++i)
    mDropProperties[i] = atoms[11 + i];
  // XdndAware holds the highest protocol version this window speaks.
  const Atom version = kXdndVersion;
  XChangeProperty(display, mWindow, mXdnd.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);

  // An input method without preedit or status windows: composed text arrives only at lookup.
  // Without one, HandleKey falls back to XLookupString.
  mIM = XOpenIM(display, nullptr, nullptr, nullptr);
  if (mIM)
    mIC = XCreateIC(mIM, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, mWindow, XNFocusWindow,
                    mWindow, nullptr);

  // The back buffer exists before mapping, so the first Expose has something to copy.
  if (!MakeBackBuffer(mWidth, mHeight))
  {
    error = "cannot create the drawing surface";
    Close();
    return false;
  }
  XMapWindow(display, mWindow);
  XSync(display, False); // mapped before the host goes on
  return true;
}

// Returns at once when closed, so repeated calls do nothing. The focus goes back while the window
// still exists, and the surfaces go before the window they draw into.
void IGraphicsX11Window::Close()
{
  if (!mDisplay)
    return;
  SetFocus(false);
  FreeSurfaces();
  if (mIC)
    XDestroyIC(mIC);
  if (mIM)
    XCloseIM(mIM);
  mIC = nullptr;
  mIM = nullptr;
  // A window that went away with the host's window is not destroyed again.
  XSync(mDisplay, False);
  // Draining the queue lets a DestroyNotify already sent, because the host destroyed its window
  // with ours, set mGone; other events are dropped.
  while (XPending(mDisplay))
  {
    XEvent ev;
    XNextEvent(mDisplay, &ev);
    if (ev.type == DestroyNotify && ev.xdestroywindow.window == mWindow)
      mGone = true;
  }
  if (mWindow && !mGone)
    XDestroyWindow(mDisplay, mWindow);
  // The round trip comes before UntrapErrors, so an error from XDestroyWindow is still counted by
  // our trap.
  XSync(mDisplay, False);
  UntrapErrors(mDisplay);
  XCloseDisplay(mDisplay);
  mDisplay = nullptr;
  mWindow = 0;
  mVisual = nullptr;
  mGone = false;
  mHasFocus = false;
  mButtonsDown = 0;
  mNeedFull = true;
  mRoot = 0;
  // Only clears the drag state: with the connection closed nothing can be sent to a drag source.
  EndDrag();
}

// The host's run loop watches this fd and calls ProcessEvents when it is readable.
int IGraphicsX11Window::ConnectionFd() const { return mDisplay ? ConnectionNumber(mDisplay) : -1; }

// Both surfaces have the window's size. All drawing goes to mBack and Show copies from it. On
// failure both are null and Paint and Show do nothing.
bool IGraphicsX11Window::MakeBackBuffer(int width, int height)
{
  FreeSurfaces();
  mBack = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  mWindowSurface = cairo_xlib_surface_create(mDisplay, mWindow, static_cast<Visual*>(mVisual), width, height);
  if (cairo_surface_status(mBack) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(mWindowSurface) != CAIRO_STATUS_SUCCESS)
  {
    FreeSurfaces();
    return false;
  }
  // Until the editor paints: a neutral dark grey rather than whatever was on screen.
  cairo_t* cr = cairo_create(mBack);
  cairo_set_source_rgb(cr, 0.16, 0.16, 0.16);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The new buffer holds only grey, so the next paint must be full.
  mNeedFull = true;
  return true;
}

void IGraphicsX11Window::FreeSurfaces()
{
  if (mWindowSurface)
  {
    // Finishing ends the surface's use of the X window at once, even if another reference to the
    // surface remains.
    cairo_surface_finish(mWindowSurface);
    cairo_surface_destroy(mWindowSurface);
  }
  if (mBack)
    cairo_surface_destroy(mBack);
  mWindowSurface = nullptr;
  mBack = nullptr;
}

void IGraphicsX11Window::ProcessEvents()
{
  if (!mDisplay)
    return;
  // mDisplay is rechecked on each turn, so the loop stops if the window is closed while an event
  // is handled.
  while (mDisplay && XPending(mDisplay))
  {
    XEvent ev;
    XNextEvent(mDisplay, &ev);
    HandleEvent(ev);
  }
  CheckDropTimeout();
  // Exposed areas are gathered over the whole batch and shown once. A stale buffer needs a full
  // client paint; otherwise the exposed rectangle is copied from the back buffer without asking
  // the client.
  if (mDisplay && mExposeX1 > mExposeX0 && mExposeY1 > mExposeY0)
  {
    if (mNeedFull)
      Paint(true);
    else
      Show(mExposeX0, mExposeY0, mExposeX1 - mExposeX0, mExposeY1 - mExposeY0);
    // Back to the empty rectangle.
    mExposeX0 = mExposeY0 = mExposeX1 = mExposeY1 = 0;
  }
}

// Events first, so the frame's work and the paint see the newest input. mGone means the host
// destroyed the window, and nothing more is drawn. Focus is checked every frame, so it follows the
// editor's wishes also when a text entry opens without a click.
void IGraphicsX11Window::OnFrame()
{
  if (!mDisplay)
    return;
  ProcessEvents();
  if (!mDisplay || mGone)
    return;
  const bool due = mClient.OnWindowFrame();
  if (due || mInvalid || mNeedFull)
    Paint(mNeedFull);
  UpdateFocus();
}

void IGraphicsX11Window::HandleEvent(XEvent& ev)
{
  // The input method may take a key event for a composition; it must see every event before the
  // window does.
  if (XFilterEvent(&ev, None))
    return;
  if (ev.xany.window != mWindow)
    return;
  switch (ev.type)
  {
  case Expose:
  {
    const int x0 = ev.xexpose.x, y0 = ev.xexpose.y;
    const int x1 = x0 + ev.xexpose.width, y1 = y0 + ev.xexpose.height;
    // An empty rectangle starts afresh, anything else grows to the union: (0,0)-(10,10) and then a
    // 5×5 area at (20,5) give (0,0)-(25,10).
    if (mExposeX1 <= mExposeX0 || mExposeY1 <= mExposeY0)
    {
      mExposeX0 = x0;
      mExposeY0 = y0;
      mExposeX1 = x1;
      mExposeY1 = y1;
    }
    else
    {
      mExposeX0 = std::min(mExposeX0, x0);
      mExposeY0 = std::min(mExposeY0, y0);
      mExposeX1 = std::max(mExposeX1, x1);
      mExposeY1 = std::max(mExposeY1, y1);
    }
    break;
  }
  case ButtonPress: HandleButton(ev, true); break;
  case ButtonRelease: HandleButton(ev, false); break;
  case MotionNotify:
  {
    // Only the newest position of a burst matters.
    while (XCheckTypedWindowEvent(mDisplay, mWindow, MotionNotify, &ev))
    {
    }
    const unsigned int s = ev.xmotion.state;
    const bool inside = ev.xmotion.x >= 0 && ev.xmotion.y >= 0 && ev.xmotion.x < mWidth && ev.xmotion.y < mHeight;
    // During a drag it tracks whether the pointer is outside, so that OnWindowMouseOut can follow
    // the release.
    if (mButtonsDown)
      mOutsideWhileDown = !inside;
    mClient.OnWindowMouseMove(static_cast<float>(ev.xmotion.x), static_cast<float>(ev.xmotion.y),
                              ModFromState(s, (s & Button1Mask) != 0, (s & Button3Mask) != 0));
    break;
  }
  case LeaveNotify:
    // Crossings caused by grabs and ungrabs are not real entries or exits.
    if (ev.xcrossing.mode != NotifyNormal)
      break;
    if (mButtonsDown)
      mOutsideWhileDown = true; // told when the drag ends
    else
      mClient.OnWindowMouseOut();
    break;
  case EnterNotify:
    if (ev.xcrossing.mode == NotifyNormal)
      mOutsideWhileDown = false;
    break;
  case KeyPress: HandleKey(ev); break;
  case FocusIn:
    // The input context composes only for the focused window.
    if (mIC)
      XSetICFocus(mIC);
    break;
  case FocusOut:
    if (mIC)
      XUnsetICFocus(mIC);
    break;
  case ConfigureNotify:
    // A host that sizes the child window itself rather than through the view; the newest size counts.
    while (XCheckTypedWindowEvent(mDisplay, mWindow, ConfigureNotify, &ev))
    {
    }
    // SetSize also tells the client and repaints.
    if (ev.xconfigure.width != mWidth || ev.xconfigure.height != mHeight)
      SetSize(ev.xconfigure.width, ev.xconfigure.height);
    break;
  case DestroyNotify:
    if (ev.xdestroywindow.window == mWindow)
      mGone = true;
    break;
  // Keeps keysym lookups right after the keyboard layout changes.
  case MappingNotify: XRefreshKeyboardMapping(&ev.xmapping); break;
  case ClientMessage: HandleXdnd(ev); break;
  case SelectionNotify: HandleDropData(ev); break;
  default: break;
  }
}

// Buttons 4 and 5 are the wheel, 1 left, 3 right; any other button is ignored.
void IGraphicsX11Window::HandleButton(XEvent& ev, bool press)
{
  const XButtonEvent& b = ev.xbutton;
  const float x = static_cast<float>(b.x), y = static_cast<float>(b.y);
  if (b.button == Button4 || b.button == Button5)
  {
    if (press) // a notch is one press; its release carries nothing
      mClient.OnWindowMouseWheel(x, y, ModFromState(b.state, false, false), b.button == Button4 ? 1.f : -1.f);
    return;
  }
  if (b.button != Button1 && b.button != Button3)
    return;
  const bool left = b.button == Button1;
  const IMouseMod mod = ModFromState(b.state, left, !left);
  // mButtonsDown keeps bit 1 for left and bit 2 for right.
  const int bit = left ? 1 : 2;
  if (press)
  {
    mButtonsDown |= bit;
    bool dbl = false;
    if (left)
    {
      // A third quick press is not double because mLastPressWasDouble is set: fast triple clicks
      // give down, double, down.
      dbl = !mLastPressWasDouble && b.time - mLastPressTime <= kDoubleClickMs &&
            std::abs(b.x - mLastPressX) <= kDoubleClickDistance && std::abs(b.y - mLastPressY) <= kDoubleClickDistance;
      mLastPressTime = b.time;
      mLastPressX = b.x;
      mLastPressY = b.y;
      mLastPressWasDouble = dbl; // a third press starts a new pair
    }
    if (dbl)
      mClient.OnWindowMouseDblClick(x, y, mod);
    else
      mClient.OnWindowMouseDown(x, y, mod);
  }
  else
  {
    if (!(mButtonsDown & bit))
      return; // the press happened elsewhere
    mButtonsDown &= ~bit;
    mClient.OnWindowMouseUp(x, y, mod);
    if (!mButtonsDown && mOutsideWhileDown)
    {
      mOutsideWhileDown = false;
      mClient.OnWindowMouseOut();
    }
  }
  // A click may open a text entry, and the focus follows at once.
  UpdateFocus();
}

// With an input context, Xutf8LookupString gives composed UTF-8 text and a keysym, and the status
// says which of them is valid. A missing keysym is taken from the key's first, unshifted level.
void IGraphicsX11Window::HandleKey(XEvent& ev)
{
  XKeyEvent& k = ev.xkey;
  char buf[64] = {};
  KeySym ks = NoSymbol;
  int len = 0;
  if (mIC)
  {
    Status status = XLookupNone;
    len = Xutf8LookupString(mIC, &k, buf, sizeof(buf) - 1, &ks, &status);
    if (status != XLookupChars && status != XLookupBoth)
      len = 0;
    if (status != XLookupKeySym && status != XLookupBoth)
      ks = XLookupKeysym(&k, 0);
  }
  else
  {
    XLookupString(&k, nullptr, 0, &ks, nullptr);
  }
  // Keeps len within buf whatever the lookup returned.
  len = std::clamp(len, 0, static_cast<int>(sizeof(buf)) - 1);

  const bool s = k.state & ShiftMask, c = k.state & ControlMask, a = k.state & Mod1Mask;
  const float x = static_cast<float>(k.x), y = static_cast<float>(k.y);
  const int vk = VirtualKeyFor(ks);
  // Named keys go as a virtual key without text, except space, which carries " " so that a text
  // entry inserts it.
  if (vk != kVK_NONE)
  {
    mClient.OnWindowKeyDown(x, y, IKeyPress(vk == kVK_SPACE ? " " : nullptr, vk, s, c, a));
    return;
  }
  // Text: what the input method composed; with Control held (a shortcut) the key's own character.
  std::u32string cps;
  if (!c)
    for (uint32_t cp : k3::vst3::utf8ToCodepoints(buf, static_cast<size_t>(len)))
      if (Printable(cp))
        cps.push_back(cp);
  // When the input method gave no text (no input context, Control held, or nothing composed), the
  // keysym's own character is used, upper-cased for Shift without Control: Shift+a from a keysym a
  // gives "A", Control+Shift+a stays "a".
  if (cps.empty())
  {
    KeySym lower = ks, upper = ks;
    XConvertCase(ks, &lower, &upper);
    const uint32_t cp = CodepointFor(s && !c ? upper : ks);
    if (Printable(cp))
      cps.push_back(cp);
  }
  // One key event per code point, so a composition of several characters arrives as several keys.
  for (uint32_t cp : cps)
  {
    std::string utf8;
    k3::vst3::appendUtf8(utf8, cp);
    mClient.OnWindowKeyDown(x, y, IKeyPress(utf8.c_str(), kVK_NONE, s, c, a));
  }
}

// Only 32-bit messages are XDND; data.l[0] is always the source's window.
void IGraphicsX11Window::HandleXdnd(XEvent& ev)
{
  const XClientMessageEvent& m = ev.xclient;
  if (m.format != 32)
    return;
  const Window source = static_cast<Window>(m.data.l[0]);
  if (m.message_type == mXdnd.enter)
  {
    // A drop still waiting for its data ends here: its source hears that it was not taken.
    if (mDropPending)
      FinishDrop(false);
    EndDrag();
    mDragSource = source;
    // The source's version is in the top byte of l[1], capped at our own; bit 0 of l[1] says the
    // types are in XdndTypeList instead of the message.
    mDragVersion = std::min(static_cast<int>((static_cast<unsigned long>(m.data.l[1]) >> 24) & 0xff), kXdndVersion);
    // Up to three types in the message; more in the source's XdndTypeList.
    std::vector<Atom> types;
    if (m.data.l[1] & 1)
    {
      Atom type = None;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(mDisplay, source, mXdnd.typeList, 0, 1024, False, XA_ATOM, &type, &format, &n, &after,
                             &data) == Success &&
          data && type == XA_ATOM && format == 32)
      {
        const auto* list = reinterpret_cast<const Atom*>(data);
        types.assign(list, list + n);
      }
      if (data)
        XFree(data);
    }
    else
      for (int i = 2; i < 5; ++i)
        types.push_back(static_cast<Atom>(m.data.l[i]));
    // Only a drag that offers text/uri-list can ever be accepted.
    mDragHasFiles = std::find(types.begin(), types.end(), static_cast<Atom>(mXdnd.uriList)) != types.end();
    return;
  }
  if (!mDragSource || source != mDragSource)
    return; // a message of no drag we know
  if (m.message_type == mXdnd.position)
  {
    // Root coordinates packed as x in the high 16 bits and y in the low 16. A failed translation
    // gives -1, which counts as outside.
    const int rootX = static_cast<int>((static_cast<unsigned long>(m.data.l[2]) >> 16) & 0xffff);
    const int rootY = static_cast<int>(static_cast<unsigned long>(m.data.l[2]) & 0xffff);
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(mDisplay, mRoot, mWindow, rootX, rootY, &x, &y, &child))
      x = y = -1;
    mDragX = static_cast<float>(x);
    mDragY = static_cast<float>(y);
    // Accepted only over the window, while no earlier drop waits for its data, and where the
    // client takes it.
    mDragAccepted = mDragHasFiles && !mDropPending && x >= 0 && y >= 0 && x < mWidth && y < mHeight &&
                    mClient.WindowTakesDrop(mDragX, mDragY);
    // Accepted or not, the source keeps sending positions (bit 1): the answer changes from control
    // to control.
    SendXdnd(mXdnd.status, (mDragAccepted ? 1 : 0) | 2, 0, 0,
             mDragAccepted ? static_cast<long>(mXdnd.actionCopy) : static_cast<long>(None));
  }
  else if (m.message_type == mXdnd.leave)
    EndDrag();
  else if (m.message_type == mXdnd.drop)
  {
    // A drop that was not accepted, or that comes while another waits, is answered at once as not
    // taken.
    if (!mDragAccepted || mDropPending)
    {
      FinishDrop(false);
      return;
    }
    mDropPending = true;
    mDropStartMs = SteadyMs();
    // Version 1 and later sends a timestamp in l[2]; it is used for the request and to match its
    // answer.
    const Time time = mDragVersion >= 1 ? static_cast<Time>(m.data.l[2]) : CurrentTime;
    // The property rotates through the kDropProperties atoms, so a late answer to an earlier drop
    // lands in a different property: with 4 atoms, requests 0 to 4 use properties 0, 1, 2, 3, 0.
    mDropProperty = mDropProperties[mDropRequests++ % kDropProperties];
    mDropTime = time;
    XDeleteProperty(mDisplay, mWindow, mDropProperty);
    // The answer comes back as a SelectionNotify, handled by HandleDropData.
    XConvertSelection(mDisplay, mXdnd.selection, mXdnd.uriList, mDropProperty, mWindow, time);
    XFlush(mDisplay);
  }
}

void IGraphicsX11Window::HandleDropData(XEvent& ev)
{
  const XSelectionEvent& s = ev.xselection;
  if (s.requestor != mWindow || s.selection != mXdnd.selection)
    return;
  // Only the answer to the waiting drop's own request (its property, or a refusal, at its time).
  const bool ours = mDropPending && s.time == mDropTime && (s.property == mDropProperty || s.property == None);
  if (!ours)
  {
    // A late answer to an ended drop: its data is thrown away unread.
    const bool dropProperty = std::find(std::begin(mDropProperties), std::end(mDropProperties), s.property) !=
                              std::end(mDropProperties);
    // Stray drop properties are deleted, except the one the waiting drop still expects.
    if (dropProperty && !(mDropPending && s.property == mDropProperty))
      XDeleteProperty(mDisplay, mWindow, s.property);
    return;
  }
  std::string list;
  const char* refused = kDropNoData;
  if (s.property != None)
  {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, hence the /4. Deleting on read removes the property
    // once it has been read in full; only 8-bit data can be text.
    if (XGetWindowProperty(mDisplay, mWindow, s.property, 0, kMaxUriListBytes / 4, True, AnyPropertyType, &type,
                           &format, &n, &after, &data) == Success &&
        data && format == 8)
    {
      if (after == 0)
        list.assign(reinterpret_cast<const char*>(data), n);
      else
      {
        refused = kDropTooLong;
        XDeleteProperty(mDisplay, mWindow, s.property); // read only in part, so not deleted by the read
      }
    }
    if (data)
      XFree(data);
  }
  std::string path;
  // An empty list keeps kDropNoData; a list without a usable local path becomes kDropNotLocal.
  const bool ok = !list.empty() && LocalPathFromUriList(list, path);
  if (!list.empty() && !ok)
    refused = kDropNotLocal;
  if (!ok)
  {
    // The source hears first; the control then tells why (a message box does not call back here).
    const float x = mDragX, y = mDragY;
    FinishDrop(false);
    mClient.OnWindowDropRefused(refused, x, y);
    return;
  }
  // The source hears whether the control took the file (its load has ended by then).
  FinishDrop(mClient.OnWindowDrop(path.c_str(), mDragX, mDragY));
}

// Tells the source the result and clears the drag state, so nothing more is sent to it.
void IGraphicsX11Window::FinishDrop(bool taken)
{
  SendXdnd(mXdnd.finished, taken ? 1 : 0, taken ? static_cast<long>(mXdnd.actionCopy) : static_cast<long>(None), 0,
           0);
  EndDrag();
}

// Called from ProcessEvents; ends a drop whose source never sends its data.
void IGraphicsX11Window::CheckDropTimeout()
{
  if (mDisplay && mDropPending && SteadyMs() - mDropStartMs >= kDropDataTimeoutMs)
  {
    const float x = mDragX, y = mDragY;
    FinishDrop(false);
    mClient.OnWindowDropRefused(kDropTimedOut, x, y);
  }
}

// Sends nothing once EndDrag has cleared the source. l[0] names our window, as every XDND reply
// does.
void IGraphicsX11Window::SendXdnd(unsigned long messageType, long l1, long l2, long l3, long l4)
{
  if (!mDisplay || !mDragSource)
    return;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.display = mDisplay;
  ev.xclient.window = mDragSource;
  ev.xclient.message_type = messageType;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(mWindow);
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(mDisplay, mDragSource, False, NoEventMask, &ev);
  XFlush(mDisplay);
}

void IGraphicsX11Window::EndDrag()
{
  mDragSource = 0;
  mDragVersion = 0;
  mDragHasFiles = mDragAccepted = mDropPending = false;
}

// Without a wantsKeyboard callback the window never takes the focus.
void IGraphicsX11Window::UpdateFocus() { SetFocus(mHost.wantsKeyboard && mHost.wantsKeyboard()); }

// Acts only on a change of mHasFocus.
void IGraphicsX11Window::SetFocus(bool want)
{
  if (!mDisplay || mGone || want == mHasFocus)
    return;
  Window current = None;
  int revert = 0;
  XGetInputFocus(mDisplay, &current, &revert);
  if (want)
  {
    // Hand the focus back later only to where it can safely go: PointerRoot, None or an ancestor.
    mFocusBefore = mParent;
    if (current == PointerRoot || current == None)
      mFocusBefore = current;
    else
    {
      Window w = mWindow;
      while (w)
      {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(mDisplay, w, &root, &parent, &children, &n))
          break;
        if (children)
          XFree(children);
        if (parent == current)
        {
          mFocusBefore = current;
          break;
        }
        w = parent == root ? 0 : parent;
      }
    }
    // If the window is destroyed while it has the focus, the focus passes to its parent.
    XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
    mHasFocus = true;
  }
  else
  {
    // Given back only while still ours; if it moved elsewhere in between, it stays there.
    if (current == mWindow)
      XSetInputFocus(mDisplay, mFocusBefore, RevertToParent, CurrentTime);
    mHasFocus = false;
  }
  XFlush(mDisplay);
}

// The client paints into the back buffer, then only the area it reports is copied: a 40×20 change
// at (10,10) copies just that rectangle. When nothing was painted and no full paint was asked for,
// nothing is copied.
void IGraphicsX11Window::Paint(bool full)
{
  if (!mBack || mGone)
    return;
  cairo_t* cr = cairo_create(mBack);
  const bool painted = mClient.PaintWindow(cr, full);
  cairo_destroy(cr);
  // Completes cairo's drawing into the image before it is used as a source.
  cairo_surface_flush(mBack);
  mInvalid = false;
  mNeedFull = false;
  // Only what changed goes to the window.
  int x = 0, y = 0, w = mWidth, h = mHeight;
  // An unknown area counts as the whole window.
  if (painted && !full && !mClient.PaintedArea(x, y, w, h))
    x = y = 0, w = mWidth, h = mHeight;
  if (painted || full)
    Show(x, y, w, h);
}

void IGraphicsX11Window::Show(int x, int y, int w, int h)
{
  if (!mWindowSurface || mGone)
    return;
  cairo_t* cr = cairo_create(mWindowSurface);
  // SOURCE copies the pixels as they are, with no blending; the rectangle limits the copy.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, mBack, 0, 0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mWindowSurface);
  // A round trip, so that what a screenshot or the next event sees is on screen.
  XSync(mDisplay, False);
}

// Order matters: the window is resized, a new grey buffer is made, the client adopts the size, and
// a full paint fills the buffer. A window already destroyed is not resized, but the buffer and the
// client still follow.
void IGraphicsX11Window::SetSize(int width, int height)
{
  if (!mDisplay)
    return;
  width = ClampSide(width);
  height = ClampSide(height);
  if (width == mWidth && height == mHeight)
    return;
  mWidth = width;
  mHeight = height;
  if (!mGone)
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
  MakeBackBuffer(width, height);
  mClient.OnWindowResized(width, height);
  Paint(true);
}

bool IGraphicsX11Window::RequestWindowResize(int width, int height)
{
  if (!mDisplay)
    return false;
  width = ClampSide(width);
  height = ClampSide(height);
  // The size it has (also when the client asks again while it hears of the size it asked for).
  if (width == mWidth && height == mHeight)
    return true;
  // The host may set the size from inside requestResize, and the client may ask again while it
  // hears of it: such a nested request is refused instead of reaching the host twice.
  if (mInResizeRequest || !mHost.requestResize)
    return false;
  mInResizeRequest = true;
  const bool agreed = mHost.requestResize(width, height);
  mInResizeRequest = false;
  return agreed;
}

// The X11 window is the native window on this platform.
std::unique_ptr<IGraphicsNativeWindow> MakeNativeWindow(IGraphicsWindowClient& client, IGraphicsNativeWindow::Host host)
{
  return std::make_unique<IGraphicsX11Window>(client, std::move(host));
}

} // namespace igraphics
} // namespace iplug
