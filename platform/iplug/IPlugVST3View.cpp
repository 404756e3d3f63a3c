/*
 * Embeds the plug-in editor's X11 window inside the host's window, forwards the host's wheel and
 * key events to the graphics client, and negotiates sizes with the host's frame. The host calls
 * setFrame, which hands over the frame's run loop, and attached, which claims and opens the editor
 * and creates the native window. A private LoopHandler is registered on that run loop for the
 * window's connection descriptor and a frame timer, and it calls back into the view's window.
 * removed and the destructor undo these steps in reverse. The registration flags make each
 * register and unregister step run only once, whatever order the host calls in.
 */
#include "platform/iplug/IPlugVST3View.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/igraphics/IGraphicsBackend.h"
#include "platform/iplug/IPlugVST3.h"

using namespace Steinberg;

namespace iplug
{

using igraphics::IGraphicsWindowClient;
using igraphics::IGraphicsNativeWindow;
using igraphics::IKeyPress;
using igraphics::IMouseMod;

namespace
{

// The host's virtual key codes and modifier bits of onKeyDown.
enum EHostKey
{
  kHostKeyBack = 1,
  kHostKeyTab = 2,
  kHostKeyReturn = 4,
  kHostKeyEscape = 6,
  kHostKeySpace = 7,
  kHostKeyEnd = 9,
  kHostKeyHome = 10,
  kHostKeyLeft = 11,
  kHostKeyUp = 12,
  kHostKeyRight = 13,
  kHostKeyDown = 14,
  kHostKeyEnter = 19,
  kHostKeyDelete = 22
};
enum EHostModifier
{
  kHostShift = 1 << 0,
  kHostAlt = 1 << 1,
  kHostCtrl = 1 << 2 // the "command" bit: Control on Linux
};

// Return and Enter both become kVK_RETURN. Any other code gives kVK_NONE, which onKeyDown treats
// as a plain character.
int VirtualKeyFromHost(int16 code)
{
  switch (code)
  {
  case kHostKeyBack: return igraphics::kVK_BACK;
  case kHostKeyTab: return igraphics::kVK_TAB;
  case kHostKeyReturn:
  case kHostKeyEnter: return igraphics::kVK_RETURN;
  case kHostKeyEscape: return igraphics::kVK_ESCAPE;
  case kHostKeySpace: return igraphics::kVK_SPACE;
  case kHostKeyEnd: return igraphics::kVK_END;
  case kHostKeyHome: return igraphics::kVK_HOME;
  case kHostKeyLeft: return igraphics::kVK_LEFT;
  case kHostKeyUp: return igraphics::kVK_UP;
  case kHostKeyRight: return igraphics::kVK_RIGHT;
  case kHostKeyDown: return igraphics::kVK_DOWN;
  case kHostKeyDelete: return igraphics::kVK_DELETE;
  default: return igraphics::kVK_NONE;
  }
}

// Largest accepted side in pixels: onSize rejects anything above it, while checkSizeConstraint
// clamps to it.
constexpr int kMaxViewSide = 16384;

} // namespace

// The view's entries in the host's run loop: the X connection's events and the frame timer. It
// outlives the view when a host holds on to it; it then does nothing.
class IPlugVST3View::LoopHandler final : public Linux::ITimerHandler,
                                         public Linux::IEventHandler,
                                         public k3::vst3::RefCounted
{
public:
  explicit LoopHandler(IPlugVST3View* view) : mView(view) {}

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (!obj)
      return kInvalidArgument;
    void* found = nullptr;
    // FUnknown resolves to the ITimerHandler base, so both queries return the same pointer; *obj
    // is null on failure.
    if (iidEqual(iid, Linux::ITimerHandler::iid) || iidEqual(iid, FUnknown::iid))
      found = static_cast<Linux::ITimerHandler*>(this);
    else if (iidEqual(iid, Linux::IEventHandler::iid))
      found = static_cast<Linux::IEventHandler*>(this);
    *obj = found;
    if (!found)
      return kNoInterface;
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return retain(); }
  uint32 PLUGIN_API release() override { return drop(); }

  void PLUGIN_API onTimer() override
  {
    Run([](IGraphicsNativeWindow& w) { w.OnFrame(); });
  }
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
  {
    Run([](IGraphicsNativeWindow& w) { w.ProcessEvents(); });
  }

  // Called by the view's destructor before it drops its reference, so callbacks from a host still
  // holding the handler return early.
  void Detach() { mView = nullptr; }

private:
  template <class F>
  void Run(F f)
  {
    if (!mView)
      return;
    IPlugVST3View* view = mView;
    view->addRef(); // the editor's work may lead the host to let go of the view
    // The window is null between removed and a later attached, so each callback checks it.
    if (view->mWindow)
      f(*view->mWindow);
    view->release();
  }

  IPlugVST3View* mView;
};

// Seeds the reported size from the owner's hint so getSize can answer before any window exists.
IPlugVST3View::IPlugVST3View(IPlugVST3& plug) : mOwner(plug), mHandler(new LoopHandler(this))
{
  mOwner.addRef();
  mOwner.GetEditorSizeHint(mReportedWidth, mReportedHeight);
}

// removed closes the window, and UseRunLoop(nullptr) then drops the idle timer and the run-loop
// reference. The handler is detached before its release because the host may still hold it. The
// owner goes last because every step before calls into it.
IPlugVST3View::~IPlugVST3View()
{
  removed();
  UseRunLoop(nullptr, true);
  mHandler->Detach();
  mHandler->release();
  mOwner.release();
}

tresult PLUGIN_API IPlugVST3View::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  void* found = nullptr;
  if (iidEqual(iid, IPlugView::iid) || iidEqual(iid, FUnknown::iid))
    found = static_cast<IPlugView*>(this);
  else if (iidEqual(iid, IPlugViewContentScaleSupport::iid))
    found = static_cast<IPlugViewContentScaleSupport*>(this);
  *obj = found;
  if (!found)
    return kNoInterface;
  addRef();
  return kResultOk;
}

IGraphicsWindowClient* IPlugVST3View::Client() const
{
  auto* ui = mOwner.GetUI();
  return ui ? ui->GetWindowClient() : nullptr;
}

tresult PLUGIN_API IPlugVST3View::isPlatformTypeSupported(FIDString type)
{
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::attached(void* parent, FIDString type)
{
  HostCallScope scope;
  if (isPlatformTypeSupported(type) != kResultTrue || mAttached)
    return kResultFalse;
  // The parent carries the X window id as a pointer-sized integer; zero is rejected.
  const auto parentWindow = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent));
  if (!parentWindow)
    return kInvalidArgument;
  // The editor has one graphics context: a second view cannot show it while the first one does.
  if (!mOwner.ClaimEditor(this))
    return kResultFalse;

  mOwner.OpenWindow(parent);
  // The client exists only after OpenWindow, so a null one undoes both OpenWindow and ClaimEditor.
  IGraphicsWindowClient* client = Client();
  if (!client)
  {
    mOwner.CloseWindow();
    mOwner.ReleaseEditor(this);
    return kResultFalse;
  }
  // A scale the host set before attaching was stored in mContentScale and is replayed here.
  if (mContentScale > 0.f)
    client->OnWindowContentScale(mContentScale);

  IGraphicsNativeWindow::Host host;
  host.requestResize = [this](int w, int h) { return AskHostForSize(w, h); };
  host.wantsKeyboard = [this] {
    auto* ui = mOwner.GetUI();
    return ui && ui->ShowingPopupOrTextEntry();
  };
  mWindow = MakeNativeWindow(*client, std::move(host));
  std::string error;
  if (!mWindow || !mWindow->Open(parentWindow, error))
  {
    mWindow.reset();
    mOwner.CloseWindow();
    mOwner.ReleaseEditor(this);
    return kResultFalse;
  }
  // The client gets the window only after Open succeeds; removed clears it again before closing.
  client->SetWindow(mWindow.get());
  mAttached = true;
  if (!mRunLoop && mOwner.GetHostRunLoop())
    UseRunLoop(mOwner.GetHostRunLoop(), false); // a host whose frame has no run loop
  // If setFrame came first, the run loop already existed but mWindow was null, so registration
  // first happens here.
  RegisterWindow();

  // The host sized its window from getSize before the editor existed; tell it the editor's size.
  if (mWindow->Width() != mReportedWidth || mWindow->Height() != mReportedHeight)
    AskHostForSize(mWindow->Width(), mWindow->Height());
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::removed()
{
  HostCallScope scope;
  UnregisterWindow();
  if (mWindow)
  {
    if (auto* client = Client())
      client->SetWindow(nullptr);
    // Saves the size as the owner's hint, so a later view starts at it.
    mOwner.SetEditorSizeHint(mWindow->Width(), mWindow->Height());
    mWindow->Close();
    mWindow.reset();
  }
  // removed also runs from the destructor, so mAttached stops a second CloseWindow and
  // ReleaseEditor.
  if (mAttached)
  {
    mOwner.CloseWindow();
    mOwner.ReleaseEditor(this);
  }
  mAttached = false;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::onWheel(float distance)
{
  HostCallScope scope;
  IGraphicsWindowClient* client = mWindow ? Client() : nullptr;
  // Zero or non-finite distances are refused; position and modifiers are not supplied by the host.
  if (!client || !std::isfinite(distance) || distance == 0.f)
    return kResultFalse;
  client->OnWindowMouseWheel(0.f, 0.f, IMouseMod(), distance);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
  HostCallScope scope;
  IGraphicsWindowClient* client = mWindow ? Client() : nullptr;
  if (!client)
    return kResultFalse;
  // Each bit is tested alone: modifiers 5 means Shift and Control.
  const bool s = modifiers & kHostShift, c = modifiers & kHostCtrl, a = modifiers & kHostAlt;
  const int vk = VirtualKeyFromHost(keyCode);
  std::string text;
  // Named keys other than space carry no text, and an empty string is passed as nullptr.
  if (vk == igraphics::kVK_SPACE)
    text = " ";
  else if (vk == igraphics::kVK_NONE)
  {
    // A character without a key code; no control characters, no halves of a surrogate pair.
    if (key < 0x20 || key == 0x7f || (key >= 0xd800 && key <= 0xdfff))
      return kResultFalse;
    // One UTF-16 unit becomes its UTF-8 bytes, e.g. 0xE9 becomes two bytes.
    text = k3::vst3::utf16ToUtf8(&key, 1);
  }
  // The client's answer tells the host whether the key was used; kResultFalse lets the host handle
  // it.
  return client->OnWindowKeyDown(0.f, 0.f, IKeyPress(text.empty() ? nullptr : text.c_str(), vk, s, c, a))
           ? kResultTrue
           : kResultFalse;
}

void IPlugVST3View::CurrentSize(int& width, int& height) const
{
  if (mWindow)
  {
    width = mWindow->Width();
    height = mWindow->Height();
  }
  else
  {
    width = mReportedWidth;
    height = mReportedHeight;
  }
}

tresult PLUGIN_API IPlugVST3View::getSize(ViewRect* size)
{
  if (!size)
    return kInvalidArgument;
  int w = 0, h = 0;
  CurrentSize(w, h);
  // Remembered so attached can tell whether the window's own size differs from what the host was
  // told.
  mReportedWidth = w;
  mReportedHeight = h;
  size->left = 0;
  size->top = 0;
  size->right = w;
  size->bottom = h;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::onSize(ViewRect* newSize)
{
  HostCallScope scope;
  if (!newSize)
    return kInvalidArgument;
  // For left 10 and right 810 the width is 800; empty, inverted or oversized rects are rejected.
  const int w = newSize->right - newSize->left, h = newSize->bottom - newSize->top;
  if (w < 1 || h < 1 || w > kMaxViewSide || h > kMaxViewSide)
    return kInvalidArgument;
  // Stored even without a window, so getSize answers this size until one is open.
  mReportedWidth = w;
  mReportedHeight = h;
  if (mWindow)
    mWindow->SetSize(w, h);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::setFrame(IPlugFrame* frame)
{
  HostCallScope scope;
  mFrame = frame;
  // adopt is true: the view takes over the reference the query returned. A null frame, or one
  // without IRunLoop, ends all registrations.
  UseRunLoop(frame ? queryAs<Linux::IRunLoop>(frame) : nullptr, true);
  return kResultOk;
}

void IPlugVST3View::UseRunLoop(Linux::IRunLoop* loop, bool adopt)
{
  // Taken before the old loop is released, so passing the current loop again cannot free it.
  if (loop && !adopt)
    loop->addRef();
  // Must precede the swap, because UnregisterWindow uses the old mRunLoop.
  UnregisterWindow();
  if (mRunLoop)
  {
    if (mIdleRegistered)
      mRunLoop->unregisterTimer(static_cast<Linux::ITimerHandler*>(&mOwner));
    mRunLoop->release();
  }
  mIdleRegistered = false;
  mOwner.SetViewDrivesIdle(false);
  mRunLoop = loop;
  if (!mRunLoop)
    return;
  // Without a run loop from the host context, this one drives the plug-in's idle tick while the view lives.
  if (!mOwner.HasHostRunLoop())
    mIdleRegistered =
      mRunLoop->registerTimer(static_cast<Linux::ITimerHandler*>(&mOwner), kIdleTimerMs) == kResultOk;
  // Tells the owner whether this view's timer ticks idle; false when the owner has its own loop or
  // registration failed.
  mOwner.SetViewDrivesIdle(mIdleRegistered);
  RegisterWindow();
}

void IPlugVST3View::RegisterWindow()
{
  if (!mRunLoop || !mWindow || mWindowRegistered)
    return;
  // With 60 fps the timer period is 1000 / 60 = 16 ms; without a UI 60 is assumed.
  const int fps = std::clamp(mOwner.GetUI() ? mOwner.GetUI()->FPS() : 60, 1, 240);
  mRunLoop->registerEventHandler(static_cast<Linux::IEventHandler*>(mHandler), mWindow->ConnectionFd());
  mRunLoop->registerTimer(static_cast<Linux::ITimerHandler*>(mHandler), static_cast<uint64>(std::max(1, 1000 / fps)));
  mWindowRegistered = true;
}

void IPlugVST3View::UnregisterWindow()
{
  // mWindowRegistered is only set while mRunLoop is non-null, and UseRunLoop unregisters before
  // replacing it.
  if (!mWindowRegistered)
    return;
  mRunLoop->unregisterTimer(static_cast<Linux::ITimerHandler*>(mHandler));
  mRunLoop->unregisterEventHandler(static_cast<Linux::IEventHandler*>(mHandler));
  mWindowRegistered = false;
}

bool IPlugVST3View::AskHostForSize(int width, int height)
{
  if (!mFrame)
    return false;
  ViewRect r;
  r.right = width;
  r.bottom = height;
  // True only when the host accepts; without a frame the request is dropped.
  return mFrame->resizeView(this, &r) == kResultOk;
}

tresult PLUGIN_API IPlugVST3View::canResize() { return mOwner.EditorHostResizable() ? kResultTrue : kResultFalse; }

tresult PLUGIN_API IPlugVST3View::checkSizeConstraint(ViewRect* rect)
{
  HostCallScope scope;
  if (!rect)
    return kInvalidArgument;
  int w = rect->right - rect->left, h = rect->bottom - rect->top;
  // A view that cannot resize answers its current size whatever was asked.
  if (canResize() != kResultTrue)
    CurrentSize(w, h);
  else if (IGraphicsWindowClient* client = mWindow ? Client() : nullptr)
    client->ConstrainWindowSize(w, h);
  // A width of 0 becomes 1 and 20000 becomes 16384; left and top stay, right and bottom are
  // rewritten.
  w = std::clamp(w, 1, kMaxViewSide);
  h = std::clamp(h, 1, kMaxViewSide);
  rect->right = rect->left + w;
  rect->bottom = rect->top + h;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::setContentScaleFactor(ScaleFactor factor)
{
  HostCallScope scope;
  // Accepts factors in (0, 16]; stored even without a window so attached can apply it.
  if (!std::isfinite(factor) || factor <= 0.f || factor > 16.f)
    return kInvalidArgument;
  mContentScale = factor;
  if (IGraphicsWindowClient* client = mWindow ? Client() : nullptr)
    client->OnWindowContentScale(factor);
  return kResultOk;
}

} // namespace iplug
