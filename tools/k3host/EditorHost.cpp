#include "EditorHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "HostError.h"

namespace k3host {

namespace {

// Every width and height kept for the window lies in 1..kMaxSide; sizes from the view outside that
// range are clamped or refused.
constexpr int kMaxSide = 8192;

// X errors on k3host's own connection are counted, not fatal; each call that can fail checks.
int sOwnErrors = 0;
// Errors on this connection are counted; those on any other go to the handler installed before.
Display* sOwnDisplay = nullptr;
XErrorHandler sPreviousHandler = nullptr;

int onXError(Display* display, XErrorEvent* error)
{
    if (display == sOwnDisplay) {
        ++sOwnErrors;
        return 0;
    }
    // Without an earlier handler, foreign errors are ignored too.
    return sPreviousHandler ? sPreviousHandler(display, error) : 0;
}

// One colour channel of an X pixel as 0..255, from the image's channel mask.
uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // Scales the masked field to 0..255; e.g. mask 0xF800 gives shift 11 and bits 31, so a field
    // of 31 becomes 255 and 16 becomes 131.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long bits = mask >> shift;
    const unsigned long v = (pixel & mask) >> shift;
    return static_cast<uint32_t>(v * 255 / bits);
}

} // namespace

// The frame a view talks to; its run loop is the host's.
class EditorFrame final : public IPlugFrame, public RefCounted {
public:
    explicit EditorFrame(EditorHost& editor) : mEditor(&editor) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (!obj) return kInvalidArgument;
        if (iidEqual(iid, IPlugFrame::iid) || iidEqual(iid, FUnknown::iid)) {
            addRef();
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        // A view finds the host's run loop through its frame, but only while the frame still
        // belongs to an editor.
        if (iidEqual(iid, Linux::IRunLoop::iid) && mEditor)
            return mEditor->mHost.queryRunLoop(obj);
        *obj = nullptr;
        return kNoInterface;
    }
    K3HOST_REFCOUNT_METHODS
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        // A detached frame refuses every resize.
        return mEditor ? mEditor->resizeFromView(view, newSize) : kResultFalse;
    }
    // A plug-in may keep the frame after the window closed: it then answers nothing.
    void detach() { mEditor = nullptr; }

private:
    EditorHost* mEditor;
};

EditorHost::EditorHost(Vst::IEditController* controller, HostApplication& host, const std::string& title)
    : mController(controller), mHost(host), mTitle(title)
{
    if (!controller) throw HostError("the plug-in has no edit controller, so no editor");
    mDisplay = XOpenDisplay(nullptr);
    if (!mDisplay) throw HostError("cannot connect to the X server (is DISPLAY set?)");
    // The handler is process-wide; the destructor puts the previous one back.
    sOwnDisplay = mDisplay;
    sPreviousHandler = XSetErrorHandler(onXError);
    // With WM_DELETE_WINDOW registered, a window manager's close arrives as a ClientMessage that
    // handleOwnEvents sees.
    mDeleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
}

EditorHost::~EditorHost()
{
    // Closes first, because drop still talks to the X server through the display.
    close();
    XSetErrorHandler(sPreviousHandler);
    sOwnDisplay = nullptr;
    XCloseDisplay(mDisplay);
}

void EditorHost::sync() { XSync(mDisplay, False); }

void EditorHost::open()
{
    // Opening again while a view is open does nothing.
    if (mView) return;
    IPlugView* view = mController->createView(Vst::ViewType::kEditor);
    if (!view) throw HostError("the plug-in has no editor");
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
        view->release();
        throw HostError("the plug-in's editor cannot be embedded in an X11 window");
    }
    ViewRect r;
    // A view with no size gets 400x300; sizes are clamped, so 0x0 becomes 1x1 and a width of 10000
    // becomes 8192.
    if (view->getSize(&r) != kResultOk) r = ViewRect{0, 0, 400, 300};
    mWidth = std::clamp(r.getWidth(), 1, kMaxSide);
    mHeight = std::clamp(r.getHeight(), 1, kMaxSide);

    const int screen = DefaultScreen(mDisplay);
    mWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, static_cast<unsigned>(mWidth),
                                  static_cast<unsigned>(mHeight), 0, BlackPixel(mDisplay, screen),
                                  BlackPixel(mDisplay, screen));
    XStoreName(mDisplay, mWindow, mTitle.c_str());
    Atom protocols[] = {static_cast<Atom>(mDeleteAtom)};
    XSetWMProtocols(mDisplay, mWindow, protocols, 1);
    // Only structure events are asked for: ConfigureNotify and DestroyNotify, which
    // handleOwnEvents reads.
    XSelectInput(mDisplay, mWindow, StructureNotifyMask);
    // The window must exist on the server before the plug-in embeds into it.
    sync();

    mFrame = new EditorFrame(*this);
    mView = view;
    mClosedByUser = false;
    view->setFrame(mFrame);
    // Stays in scope for the rest of open, covering getSize and the mapping as well as attached.
    PluginCall call("attached");
    const tresult attached =
        view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow)), kPlatformTypeX11EmbedWindowID);
    if (attached != kResultOk) {
        // The view was never attached, so drop does not call removed.
        drop(false);
        throw HostError("the plug-in's editor refused to open in the window (result " + std::to_string(attached) +
                        ")");
    }
    // The view may settle on another size while attaching; a new size inside 1..kMaxSide is taken
    // and the window follows, otherwise the earlier size stays.
    if (view->getSize(&r) == kResultOk && (r.getWidth() != mWidth || r.getHeight() != mHeight) &&
        r.getWidth() >= 1 && r.getHeight() >= 1 && r.getWidth() <= kMaxSide && r.getHeight() <= kMaxSide) {
        mWidth = r.getWidth();
        mHeight = r.getHeight();
        XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight));
    }
    applySizeHints();
    // Mapped only now, so the window appears at its final size.
    XMapRaised(mDisplay, mWindow);
    sync();
}

void EditorHost::applySizeHints()
{
    // A view the host may not resize gets a window of fixed size.
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    // For a resizable view the hints carry no flags, which lifts a fixed size set earlier.
    if (mView && mView->canResize() != kResultTrue) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = mWidth;
        hints->min_height = hints->max_height = mHeight;
    }
    XSetWMNormalHints(mDisplay, mWindow, hints);
    XFree(hints);
}

void EditorHost::userResized(int width, int height)
{
    // A non-resizable view sends the window back to the old size; a resizable one gets what
    // checkSizeConstraint allows, clamped, e.g. a drag to 500x300 that the view limits to 480x300
    // leaves the window at 480x300 and onSize gets 480x300.
    if (!mView || (width == mWidth && height == mHeight)) return;
    ViewRect r{0, 0, width, height};
    if (mView->canResize() != kResultTrue) {
        r = ViewRect{0, 0, mWidth, mHeight};
    } else {
        mView->checkSizeConstraint(&r);
        r.right = r.left + std::clamp(r.getWidth(), 1, kMaxSide);
        r.bottom = r.top + std::clamp(r.getHeight(), 1, kMaxSide);
    }
    // The window is resized again only when the agreed size differs from what it was given.
    if (r.getWidth() != width || r.getHeight() != height)
        XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(r.getWidth()), static_cast<unsigned>(r.getHeight()));
    mWidth = r.getWidth();
    mHeight = r.getHeight();
    ViewRect agreed{0, 0, mWidth, mHeight};
    PluginCall call("onSize");
    mView->onSize(&agreed);
}

void EditorHost::close()
{
    if (mView) drop(true);
}

void EditorHost::drop(bool attached)
{
    // The order of the SDK's own host: frame first, then the window, then the reference.
    PluginCall call("removed");
    mView->setFrame(nullptr);
    if (attached) mView->removed();
    mView->release();
    mView = nullptr;
    // Detached before release: a plug-in that still holds the frame gets kResultFalse from
    // resizeView and no run loop from it.
    mFrame->detach();
    mFrame->release();
    mFrame = nullptr;
    XDestroyWindow(mDisplay, mWindow);
    mWindow = 0;
    sync();
}

tresult EditorHost::resizeFromView(IPlugView* view, ViewRect* rect)
{
    // Only the current view may resize, and only to a size in 1..kMaxSide; the window changes
    // before onSize, so the view takes a size the window already has.
    if (!view || view != mView || !rect) return kInvalidArgument;
    const int w = rect->getWidth(), h = rect->getHeight();
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return kInvalidArgument;
    mWidth = w;
    mHeight = h;
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(w), static_cast<unsigned>(h));
    // A fixed-size window gets its fixed size moved to the new size.
    applySizeHints();
    sync();
    ViewRect agreed{0, 0, w, h};
    PluginCall call("onSize");
    return view->onSize(&agreed);
}

void EditorHost::handleOwnEvents()
{
    // Drains every queued event before the run loop polls.
    while (XPending(mDisplay)) {
        XEvent ev;
        XNextEvent(mDisplay, &ev);
        // A close by the window manager and a destroyed window both end the session the same way.
        if (ev.type == ClientMessage && static_cast<unsigned long>(ev.xclient.data.l[0]) == mDeleteAtom)
            mClosedByUser = true;
        else if (ev.type == DestroyNotify && ev.xdestroywindow.window == mWindow)
            mClosedByUser = true;
        else if (ev.type == ConfigureNotify && ev.xconfigure.window == mWindow) {
            // The newest size counts (older ones may be of the view's own earlier requests).
            while (XCheckTypedWindowEvent(mDisplay, mWindow, ConfigureNotify, &ev)) {
            }
            userResized(ev.xconfigure.width, ev.xconfigure.height); // the window manager, the user
        }
    }
}

void EditorHost::pump(double ms)
{
    // Each round handles the window's events, then polls the run loop for at most 10 ms or the
    // time left; e.g. pump(25) takes rounds of up to 10, 10 and 5 ms. At least one round runs even
    // for 0 ms, and pumping stops early once the window is closed.
    const double end = HostApplication::steadyMs() + std::max(0.0, ms);
    do {
        handleOwnEvents();
        const double left = end - HostApplication::steadyMs();
        mHost.pollOnce(static_cast<int>(std::clamp(left, 0.0, 10.0)));
    } while (HostApplication::steadyMs() < end && !mClosedByUser);
}

void EditorHost::runUntilClosed()
{
    while (!mClosedByUser) pump(50);
}

void EditorHost::requireXTest()
{
    // The extension is checked once per EditorHost; a missing XTest throws at the first scripted
    // input.
    if (mXTestChecked) return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(mDisplay, &event, &error, &major, &minor))
        throw HostError("the X server has no XTest extension, so no scripted input");
    mXTestChecked = true;
}

void EditorHost::pointerTo(float x, float y)
{
    requireXTest();
    int rx = 0, ry = 0;
    Window child = 0;
    // View pixels become root coordinates, since XTest moves the pointer on the screen; -1 picks
    // the current screen.
    XTranslateCoordinates(mDisplay, mWindow, DefaultRootWindow(mDisplay), static_cast<int>(std::lround(x)),
                          static_cast<int>(std::lround(y)), &rx, &ry, &child);
    XTestFakeMotionEvent(mDisplay, -1, rx, ry, CurrentTime);
    // Each fake event reaches the server before the caller pumps for the plug-in to see it.
    sync();
}

void EditorHost::button(unsigned int b, bool press)
{
    requireXTest();
    XTestFakeButtonEvent(mDisplay, b, press ? True : False, CurrentTime);
    sync();
}

void EditorHost::key(unsigned long keysym, bool press)
{
    requireXTest();
    // A keysym absent from the keyboard map is an error here, unlike typeText, which borrows a key
    // code.
    const KeyCode code = XKeysymToKeycode(mDisplay, keysym);
    if (!code) throw HostError("the keyboard has no key for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(mDisplay, code, press ? True : False, CurrentTime);
    sync();
}

void EditorHost::typeText(const std::string& utf8)
{
    requireXTest();
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(mDisplay, &minCode, &maxCode);
    for (uint32_t cp : k3::vst3::utf8ToCodepoints(utf8.data(), utf8.size())) {
        if (cp == 0xFFFD) throw HostError("type: the text is not valid UTF-8");
        if (cp < 0x20 || cp == 0x7f) throw HostError("type: control characters cannot be typed");
        // Latin-1 code points are their own keysyms; others use 0x01000000 plus the code point,
        // e.g. U+20AC becomes 0x010020AC.
        const KeySym ks = (cp <= 0x7e || (cp >= 0xa0 && cp <= 0xff)) ? cp : (0x01000000 | cp);
        KeyCode code = XKeysymToKeycode(mDisplay, ks);
        bool shift = false;
        if (code) {
            int perCode = 0;
            KeySym* syms = XGetKeyboardMapping(mDisplay, code, 1, &perCode);
            // Shift is pressed when the character is the key's second symbol but not its first,
            // e.g. 'A' on a key whose symbols are a, A.
            shift = syms && perCode > 1 && syms[0] != ks && syms[1] == ks;
            if (syms) XFree(syms);
        } else {
            // No key carries the character: lend it a key code without symbols until it is typed.
            if (!mSpareKeycode) {
                int perCode = 0;
                // Searches from the highest key code down for one with no symbols at all; the
                // first found is kept for later characters and calls.
                KeySym* syms = XGetKeyboardMapping(mDisplay, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
                for (int c = maxCode; c >= minCode && syms && !mSpareKeycode; --c) {
                    bool empty = true;
                    for (int k = 0; k < perCode; ++k) empty = empty && syms[(c - minCode) * perCode + k] == NoSymbol;
                    if (empty) mSpareKeycode = c;
                }
                if (syms) XFree(syms);
                if (!mSpareKeycode) throw HostError("type: no free key code to type U+" + std::to_string(cp));
            }
            KeySym mapped[2] = {ks, ks};
            // The character is put on both symbol slots, so the key gives it with or without
            // shift.
            XChangeKeyboardMapping(mDisplay, mSpareKeycode, 2, mapped, 1);
            sync();
            code = static_cast<KeyCode>(mSpareKeycode);
        }
        if (shift) key(XK_Shift_L, true);
        XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(mDisplay, code, False, CurrentTime);
        if (shift) key(XK_Shift_L, false);
        sync();
        // The plug-in reads the key before the borrowed key code changes again.
        pump(15);
    }
    // The borrowed key code is emptied again after the text but stays chosen for the next call.
    if (mSpareKeycode) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(mDisplay, mSpareKeycode, 2, none, 1);
        sync();
    }
}

void EditorHost::screenshot(const std::string& path)
{
    if (!mView || mClosedByUser) throw HostError("the editor window is closed: no screenshot");
    sync();
    // What the screen shows where the window is; parts outside the screen stay black.
    Window root = DefaultRootWindow(mDisplay), child = 0;
    int x = 0, y = 0;
    // The window's top-left corner on the root window, which may lie off the screen.
    XTranslateCoordinates(mDisplay, mWindow, root, 0, 0, &x, &y, &child);
    XWindowAttributes ra{};
    XGetWindowAttributes(mDisplay, root, &ra);
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The window's rectangle clipped to the screen: a 400-wide window at x -100 on a 1920-wide
    // screen reads screen columns 0..300 into image columns 100..400.
    const int x1 = std::min(x + mWidth, ra.width), y1 = std::min(y + mHeight, ra.height);
    if (x1 <= x0 || y1 <= y0) throw HostError("the editor window is not on the screen: no screenshot");

    // XGetImage can fail through an X error that only the counter shows.
    const int errorsBefore = sOwnErrors;
    XImage* image = XGetImage(mDisplay, root, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                              AllPlanes, ZPixmap);
    if (!image || sOwnErrors != errorsBefore) {
        if (image) XDestroyImage(image);
        throw HostError("cannot read the window's pixels from the X server");
    }
    // The image is the whole window, zeroed to black first, so parts off the screen stay black.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, mWidth, mHeight);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::fill(data, data + static_cast<size_t>(stride) * static_cast<size_t>(mHeight), 0);
    for (int row = 0; row < y1 - y0; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(stride) * static_cast<size_t>(row + y0 - y));
        for (int col = 0; col < x1 - x0; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            // Each channel is rescaled through its mask, so the server's pixel layout does not
            // matter; alpha is always opaque.
            out[col + x0 - x] = 0xff000000u | channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                                channel(p, image->blue_mask);
        }
    }
    XDestroyImage(image);
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw HostError("cannot write " + path);
}

} // namespace k3host
