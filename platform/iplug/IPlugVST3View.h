#pragma once
// The VST 3 editor view on Linux: the editor's X11 window inside the host's window, driven by the
// host's run loop, with content scaling and the resize handshake through the host's frame.
#include <memory>

#include "platform/igraphics/IGraphicsWindow.h"
#include "platform/vst3/vst3.h"
#include "platform/vst3/vst3_refcount.h"

namespace iplug
{

class IPlugVST3;

// Attaching opens the editor (the plug-in's graphics context) and its window; removing closes both.
// A plug-in whose graphics context has no window client cannot be attached (attached answers
// kResultFalse and leaves the editor closed). The view keeps the plug-in alive until it is released.
class IPlugVST3View final : public Steinberg::IPlugView,
                            public Steinberg::IPlugViewContentScaleSupport,
                            public k3::vst3::RefCounted
{
public:
  explicit IPlugVST3View(IPlugVST3& plug);

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return retain(); }
  Steinberg::uint32 PLUGIN_API release() override { return drop(); }

  // IPlugView
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API onWheel(float distance) override;
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override
  {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  Steinberg::tresult PLUGIN_API canResize() override;
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // IPlugViewContentScaleSupport
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

private:
  class LoopHandler;
  ~IPlugVST3View() override;

  igraphics::IGraphicsWindowClient* Client() const;
  // Moves the view's registrations (idle timer, window events, frame timer) to `loop` (may be null);
  // `adopt`: the view takes over the caller's reference, else it adds one.
  void UseRunLoop(Steinberg::Linux::IRunLoop* loop, bool adopt);
  void RegisterWindow();
  void UnregisterWindow();
  bool AskHostForSize(int width, int height);
  void CurrentSize(int& width, int& height) const;

  IPlugVST3& mOwner;
  Steinberg::IPlugFrame* mFrame = nullptr;
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr; // one reference held
  LoopHandler* mHandler = nullptr;                // one reference held
  std::unique_ptr<igraphics::IGraphicsNativeWindow> mWindow;
  bool mAttached = false;
  bool mIdleRegistered = false;
  bool mWindowRegistered = false;
  float mContentScale = 0.f; // 0: the host never set one
  int mReportedWidth = 0;    // the size getSize last answered
  int mReportedHeight = 0;
};

} // namespace iplug
