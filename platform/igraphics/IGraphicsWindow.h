#pragma once
// The seam between a graphics context and the native window that shows it. The context draws and
// handles input in window pixels; the window (an X11 child of the host's window) owns the surface,
// the event loop and the host's resize handshake. Headless rendering drives the same client calls.
#include <cairo.h>

#include <functional>
#include <string>

#include "platform/igraphics/IGraphicsStructs.h"

namespace iplug
{
namespace igraphics
{

// Implemented by the native window; given to the client while the window exists.
class IGraphicsWindow
{
public:
  virtual ~IGraphicsWindow() = default;
  // Something changed: paint soon (at the next frame).
  virtual void InvalidateWindow() = 0;
  // The editor asks for a new window size in pixels; the window asks the host and, once the host
  // agrees, the client hears it through OnWindowResized. False when the host refused.
  virtual bool RequestWindowResize(int width, int height) = 0;
  // The pointer's shape over the editor; a window that cannot change it ignores this.
  virtual void SetMouseCursor(ECursor cursor) {}
};

// The native window as the embedding side (the VST 3 view) drives it.
class IGraphicsNativeWindow : public IGraphicsWindow
{
public:
  // What the embedding side provides. requestResize asks the host for a new size (true when it
  // agreed; the host then sets it through SetSize). wantsKeyboard tells whether the editor wants the
  // keys now (an open text entry or menu): the window takes the keyboard focus only then.
  struct Host
  {
    std::function<bool(int width, int height)> requestResize;
    std::function<bool()> wantsKeyboard;
  };

  // Creates the window inside `parent` at the client's size; false with a reason when it cannot.
  virtual bool Open(unsigned long parent, std::string& error) = 0;
  // Destroys the window; safe to call more than once.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The file descriptor whose readiness calls for ProcessEvents (-1 while closed), for the host's run loop.
  virtual int ConnectionFd() const = 0;
  virtual unsigned long WindowId() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Handles every event that waits on the connection.
  virtual void ProcessEvents() = 0;
  // Frame timer: pending events, the client's frame work, then a paint when one is due.
  virtual void OnFrame() = 0;
  // The host set a new size: resizes the window and tells the client.
  virtual void SetSize(int width, int height) = 0;
};

// Implemented by the graphics context.
class IGraphicsWindowClient
{
public:
  virtual ~IGraphicsWindowClient() = default;

  // Window size in pixels: the editor's size times its draw scale, rounded.
  virtual int WindowWidth() const = 0;
  virtual int WindowHeight() const = 0;

  // Paints into cr, whose unit is one window pixel: everything with full, else what changed since the
  // last paint. False when nothing needed painting.
  virtual bool PaintWindow(cairo_t* cr, bool full) = 0;
  // The window pixels the last PaintWindow changed (all of them inside x, y, w, h); false when not
  // known, and then the whole window counts as changed.
  virtual bool PaintedArea(int& x, int& y, int& w, int& h) const { return false; }

  // Pointer and key events; coordinates in window pixels. Wheel delta: +1 per notch away from the user.
  virtual void OnWindowMouseDown(float x, float y, const IMouseMod& mod) = 0;
  virtual void OnWindowMouseUp(float x, float y, const IMouseMod& mod) = 0;
  // Pointer motion; a drag while a button is held (mod.L or mod.R).
  virtual void OnWindowMouseMove(float x, float y, const IMouseMod& mod) = 0;
  virtual void OnWindowMouseDblClick(float x, float y, const IMouseMod& mod) = 0;
  virtual void OnWindowMouseWheel(float x, float y, const IMouseMod& mod, float delta) = 0;
  virtual void OnWindowMouseOut() = 0;
  // True when the editor used the key (a host may then skip its own shortcut).
  virtual bool OnWindowKeyDown(float x, float y, const IKeyPress& key) = 0;
  // A file dragged over the window: whether the control at (x, y) takes a drop there, and the drop
  // itself with the file's local path, true when the control took the file.
  virtual bool WindowTakesDrop(float x, float y) { return false; }
  virtual bool OnWindowDrop(const char* path, float x, float y) { return false; }
  // A drop at (x, y) that the window ended before it had a local file's path; why says what was wrong.
  virtual void OnWindowDropRefused(const char* why, float x, float y) {}

  // Frame timer, FPS() times a second: animation and dirty checks. True when a paint is due.
  virtual bool OnWindowFrame() = 0;

  // The host resized the window or changed its content scale; the client adopts what it can.
  virtual void OnWindowResized(int width, int height) = 0;
  virtual void OnWindowContentScale(float scale) {}
  // The nearest size the editor accepts for a proposed window size (host-driven resizing).
  virtual void ConstrainWindowSize(int& width, int& height) const {}

  // The window appeared (non-null) or is going away (null).
  virtual void SetWindow(IGraphicsWindow* window) = 0;
};

} // namespace igraphics
} // namespace iplug
