// VST 3 editor view and the Linux run loop.
#pragma once

#include "vst3_base.h"

namespace Steinberg {

// Edges, not origin and size: left 10 and right 110 give width 100. Nothing keeps right >= left,
// so a reversed rectangle has a negative size.
struct ViewRect {
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;
    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

// The type string a caller passes to isPlatformTypeSupported and attached to mean an X11 window
// id.
constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
namespace Vst {
namespace ViewType {
constexpr const char8* kEditor = "editor";
}
} // namespace Vst

class IPlugFrame;

// Every method is pure virtual and answers with a tresult; getSize fills the rectangle it is
// given, while onSize and checkSizeConstraint take one.
class IPlugView : public FUnknown {
public:
    K3_VST3_IID(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
    virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;
    // On Linux `parent` is the X11 window id itself.
    virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;
    virtual tresult PLUGIN_API removed() = 0;
    virtual tresult PLUGIN_API onWheel(float distance) = 0;
    virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;
    virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;
    virtual tresult PLUGIN_API onFocus(TBool state) = 0;
    virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;
    virtual tresult PLUGIN_API canResize() = 0;
    virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;
};

// The counterpart handed to a view through setFrame; resizeView carries the view and the size it
// asks for.
class IPlugFrame : public FUnknown {
public:
    K3_VST3_IID(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
    virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// A single call that passes the scale factor as a float.
class IPlugViewContentScaleSupport : public FUnknown {
public:
    K3_VST3_IID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
    using ScaleFactor = float;
    virtual tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) = 0;
};

namespace Linux {

using FileDescriptor = int;
using TimerInterval = uint64;

// Registered with IRunLoop::registerEventHandler together with a file descriptor.
class IEventHandler : public FUnknown {
public:
    K3_VST3_IID(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
    virtual void PLUGIN_API onFDIsSet(FileDescriptor fd) = 0;
};

// Registered with IRunLoop::registerTimer together with an interval in milliseconds.
class ITimerHandler : public FUnknown {
public:
    K3_VST3_IID(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
    virtual void PLUGIN_API onTimer() = 0;
};

// Implemented by the host; reached by querying the IPlugFrame or the factory's host context.
class IRunLoop : public FUnknown {
public:
    K3_VST3_IID(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
    virtual tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // Takes only the handler, so a handler is unregistered without naming its descriptor.
    virtual tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) = 0;
};

} // namespace Linux

// Four int32 fields without padding; the build fails if ViewRect gains a member or its layout
// changes.
static_assert(sizeof(ViewRect) == 16, "ViewRect layout");

} // namespace Steinberg
