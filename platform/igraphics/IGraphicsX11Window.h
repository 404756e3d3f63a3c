#pragma once
// The editor's native window on Linux: an X11 child of the host's window on a connection of its own,
// drawn with cairo from a back buffer, turning X events into the client's calls. The embedding side
// (the VST 3 view) makes and owns it and hands it the connection's events and the frame timer from
// the host's run loop; a graphics context only draws and handles input through its window client.
#include "platform/igraphics/IGraphicsWindow.h"

struct _XDisplay;
union _XEvent;
struct _XIM;
struct _XIC;

namespace iplug
{
namespace igraphics
{

class IGraphicsX11Window final : public IGraphicsNativeWindow
{
public:
  // Two presses of the left button closer than this in time and distance make a double click.
  static constexpr unsigned long kDoubleClickMs = 400;
  static constexpr int kDoubleClickDistance = 4;

  IGraphicsX11Window(IGraphicsWindowClient& client, Host host);
  ~IGraphicsX11Window() override;
  IGraphicsX11Window(const IGraphicsX11Window&) = delete;
  IGraphicsX11Window& operator=(const IGraphicsX11Window&) = delete;

  // Connects to the X server named by DISPLAY and creates the window inside `parent` at the client's
  // size. False with a reason when there is no server or no such parent window.
  bool Open(unsigned long parent, std::string& error) override;
  // Destroys the window and closes the connection; safe to call more than once.
  void Close() override;
  bool IsOpen() const override { return mDisplay != nullptr; }

  // The connection's file descriptor (-1 while closed), for the host's run loop.
  int ConnectionFd() const override;
  unsigned long WindowId() const override { return mWindow; }
  int Width() const override { return mWidth; }
  int Height() const override { return mHeight; }

  void ProcessEvents() override;
  void OnFrame() override;
  // Also resizes the back buffer.
  void SetSize(int width, int height) override;

  // IGraphicsWindow
  void InvalidateWindow() override { mInvalid = true; }
  bool RequestWindowResize(int width, int height) override;

  // The version of the drag-and-drop protocol (XDND) the window speaks as a drop target.
  static constexpr int kXdndVersion = 5;
  // A drop whose data has not come this long after the source's XdndDrop is ended, not taken.
  static constexpr double kDropDataTimeoutMs = 1000.0;
  // The local path of the first URI of a text/uri-list: a file URI with no host, "localhost" or
  // this machine's name, percent-decoded. False for other schemes, other hosts and malformed text.
  static bool LocalPathFromUriList(const std::string& list, std::string& path);

private:
  void HandleEvent(_XEvent& ev);
  void HandleButton(_XEvent& ev, bool press);
  void HandleKey(_XEvent& ev);
  // XDND as a drop target: the source's client messages, and the dropped data.
  void HandleXdnd(_XEvent& ev);
  void HandleDropData(_XEvent& ev);
  void SendXdnd(unsigned long messageType, long l1, long l2, long l3, long l4);
  // XdndFinished (bit 0 and the copy action only when the file was taken), then the drag ends.
  void FinishDrop(bool taken);
  // Ends a drop whose data is overdue.
  void CheckDropTimeout();
  void EndDrag();
  // Takes the keyboard focus while the editor wants keys and hands it back after.
  void UpdateFocus();
  void SetFocus(bool want);
  // Paints into the back buffer (all of it with `full`) and shows what changed.
  void Paint(bool full);
  // Copies the back buffer's rectangle to the window.
  void Show(int x, int y, int w, int h);
  bool MakeBackBuffer(int width, int height);
  void FreeSurfaces();

  IGraphicsWindowClient& mClient;
  Host mHost;
  _XDisplay* mDisplay = nullptr;
  unsigned long mWindow = 0;
  unsigned long mParent = 0;
  void* mVisual = nullptr;
  _XIM* mIM = nullptr;
  _XIC* mIC = nullptr;
  cairo_surface_t* mBack = nullptr;
  cairo_surface_t* mWindowSurface = nullptr;
  int mWidth = 0;
  int mHeight = 0;
  bool mInvalid = false;
  bool mNeedFull = true;
  bool mGone = false; // the window went away with the host's window
  bool mInResizeRequest = false;

  // Pointer state for double clicks, drags and leaving.
  unsigned long mLastPressTime = 0;
  int mLastPressX = -1000, mLastPressY = -1000;
  bool mLastPressWasDouble = false;
  int mButtonsDown = 0;
  bool mOutsideWhileDown = false;

  // Keyboard focus taken while the editor wants keys, and where to hand it back.
  bool mHasFocus = false;
  unsigned long mFocusBefore = 0;

  // XDND: the atoms, and the drag in progress (its source, whether it offers files, the last
  // position in window pixels, whether the window accepts a drop there, a drop waiting for its data).
  struct XdndAtoms
  {
    unsigned long aware, enter, position, status, leave, drop, finished, selection, actionCopy, typeList, uriList;
  } mXdnd{};
  // Each drop asks for its data into the next of these properties: a source that answers an ended
  // drop late writes into another property than the one the waiting drop reads.
  static constexpr int kDropProperties = 4;
  unsigned long mDropProperties[kDropProperties] = {};
  unsigned mDropRequests = 0;
  unsigned long mRoot = 0;
  unsigned long mDragSource = 0;
  int mDragVersion = 0;
  bool mDragHasFiles = false;
  bool mDragAccepted = false;
  bool mDropPending = false;
  double mDropStartMs = 0.0; // steady clock
  // The waiting drop's request: only an answer naming this property and time is its data.
  unsigned long mDropProperty = 0;
  unsigned long mDropTime = 0;
  float mDragX = 0.f, mDragY = 0.f;

  // Exposed area waiting to be shown.
  int mExposeX0 = 0, mExposeY0 = 0, mExposeX1 = 0, mExposeY1 = 0;
};

} // namespace igraphics
} // namespace iplug
