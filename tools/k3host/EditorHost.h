// The editor side of k3host: a top-level X11 window that holds a plug-in's own view, the frame the
// view talks to, the run loop that drives it, real input through XTest and screenshots.
#pragma once

#include <string>

#include "HostObjects.h"

struct _XDisplay;

namespace k3host {

class EditorFrame;

class EditorHost {
public:
    // Connects to the X server; throws HostError without one.
    EditorHost(Vst::IEditController* controller, HostApplication& host, const std::string& title);
    ~EditorHost();
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // Creates the view, gives it the frame and attaches it to a new top-level window (shown once it
    // has the view's size); throws HostError when the plug-in has no X11 editor or refuses.
    void open();
    // Detaches and releases the view and destroys the window; nothing when closed.
    void close();
    bool isOpen() const { return mView != nullptr; }
    // The user closed the window (or the X server went away).
    bool closedByUser() const { return mClosedByUser; }

    // Runs the run loop (the plug-in's descriptors and timers, the window's events) for ms.
    void pump(double ms);
    // Runs until the user closes the window.
    void runUntilClosed();

    int width() const { return mWidth; }
    int height() const { return mHeight; }

    // Real input through the X server, at view pixels; each waits for the plug-in to take it.
    void requireXTest();
    void pointerTo(float x, float y);
    void button(unsigned int button, bool press);
    // A key by its X keysym; typed text is one key per character, mapped to a spare key code if
    // the keyboard has none for it.
    void key(unsigned long keysym, bool press);
    void typeText(const std::string& utf8);

    // Writes what the window shows as a PNG file; throws HostError when it cannot.
    void screenshot(const std::string& path);

private:
    friend class EditorFrame;
    // The view asks for a new size: the window follows, then the view hears onSize.
    tresult resizeFromView(IPlugView* view, ViewRect* rect);
    // Lets go of the view (removing it first when it was attached), the frame and the window.
    void drop(bool attached);
    void handleOwnEvents();
    // Fixed-size hints for a view the host may not resize.
    void applySizeHints();
    // The window got another size from outside: the view is asked to take it (or the size goes back).
    void userResized(int width, int height);
    void sync();

    Vst::IEditController* mController;
    HostApplication& mHost;
    std::string mTitle;
    _XDisplay* mDisplay = nullptr;
    unsigned long mWindow = 0;
    unsigned long mDeleteAtom = 0;
    EditorFrame* mFrame = nullptr;
    IPlugView* mView = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    bool mClosedByUser = false;
    bool mXTestChecked = false;
    int mSpareKeycode = 0;
};

} // namespace k3host
