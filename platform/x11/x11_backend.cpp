// SPDX-License-Identifier: MIT
// The X11 backend as platform/backend.h's record: the one target it opens, by the opener of its
// row (x11_window.cpp), its events and the poll, and its end. The poll drains everything pending
// in one call; a close request (the window manager's, a close signal, the target's end input) is
// kept for it. A window destroyed by another program is a close.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/backend.h"
#include "platform/common/memory_surfaces.h"
#include "platform/posix/signals.h"
#include "platform/x11/x11_internal.h"

namespace {

X11Window theWindow;
bool windowIsOpen = false;

// The opener of each target.
using Opener = bool (*)(X11Window& window, const WindowTarget& target, const char* title);
constexpr OpenerRow<Opener> openers[] = {
    {TargetKind::ownWindow, openFixedWindow},
    {TargetKind::fullScreen, openFullScreenWindow},
    {TargetKind::hostWindow, takeHostWindow},
    {TargetKind::rootWindow, takeRootWindow},
};
static_assert(opensEveryTarget(openers), "an opener for every target");

void handleEvent(X11Window& window, const XEvent& event) {
    if (event.type == window.completionEvent) {
        if (window.presentsPending > 0) --window.presentsPending;
    } else if (event.type == ClientMessage && event.xclient.message_type == window.protocols &&
               static_cast<Atom>(event.xclient.data.l[0]) == window.deleteWindow) {
        window.closeRequested = true;
    } else if (event.type == MapNotify && event.xmap.window == window.window) {
        window.mapped = true;
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == window.window) {
        window.gone = true;
        window.closeRequested = true;
    } else if (event.type == ConfigureNotify && event.xconfigure.window == window.window &&
               window.scaled &&
               (event.xconfigure.width != window.width ||
                event.xconfigure.height != window.height)) {
        window.width = event.xconfigure.width;
        window.height = event.xconfigure.height;
        window.resized = true;
    } else if (event.type == Expose && event.xexpose.window == window.window && window.scaled) {
        window.borderDue = true;
    } else if (event.type == KeyPress && window.traits.endingInput == EndingInput::escapeKey &&
               XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) == XK_Escape) {
        window.closeRequested = true;
    }
}

bool openX11Window(const WindowTarget& target, const char* title, int32_t clientWidth,
                   int32_t clientHeight) {
    if (windowIsOpen) return fail("%s", "the window is already open");
    X11Window& window = theWindow;
    window = X11Window{};
    if (!connectDisplay(window, target)) return false;
    Display* display = window.display;
    window.completionEvent = -1;
    window.imageMissingSince = -1;
    window.visual = DefaultVisual(display, DefaultScreen(display));
    window.depth = DefaultDepth(display, DefaultScreen(display));
    window.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    window.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    window.clientWidth = clientWidth;
    window.clientHeight = clientHeight;
    window.traits = targetTraits(target.kind);
    window.scale = 1;
    window.scaled = window.traits.fitted;
    // A close signal is a close request from here on, also while the window is being shown (a
    // user may see it, and close it, before it is reported mapped).
    armCloseSignals();
    if (!openerOf(openers, target.kind)(window, target, title)) {
        XCloseDisplay(display);
        window = X11Window{};
        return false;
    }
    windowIsOpen = true;
    return true;
}

const char* x11WindowError() { return errorText(); }

WindowSurface createX11WindowSurface() {
    if (!windowIsOpen || theWindow.gc != nullptr) return WindowSurface{};
    return makeWindowSurface(theWindow);
}

void releaseX11Surfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    releaseMemorySurfaces(tileStrip, canvas);
    // The graphics context marks the surfaces made.
    if (!windowIsOpen || theWindow.gc == nullptr) return;
    releaseWindowSurface(theWindow, windowSurface);
}

void presentX11Picture(const WindowSurface& windowSurface, const PictureView& view) {
    if (!windowIsOpen || theWindow.gc == nullptr || theWindow.gone) return;
    presentToTarget(theWindow, windowSurface, view);
}

int32_t pollX11WindowEvent() {
    if (!windowIsOpen) return 0;
    X11Window& window = theWindow;
    if (closeSignalled()) window.closeRequested = true;
    drainEvents(window);
    if (!window.closeRequested) return 0;
    window.closeRequested = false;
    return CloseWindowEvent;
}

void closeX11Window() {
    if (!windowIsOpen) return;
    X11Window& window = theWindow;
    if (window.gc != nullptr) XFreeGC(window.display, window.gc);
    releasePresenter(window);
    if (window.traits.demoMakesWindow) {
        XFreeCursor(window.display, window.cursor);
        if (!window.gone) XDestroyWindow(window.display, window.window);
    }
    XCloseDisplay(window.display);
    window = X11Window{};
    windowIsOpen = false;
}

}  // namespace

void drainEvents(X11Window& window) {
    while (XPending(window.display) > 0) {
        XEvent event;
        XNextEvent(window.display, &event);
        handleEvent(window, event);
    }
}

extern const PlatformBackend x11Backend = {
    openX11Window,      x11WindowError,    createX11WindowSurface, createPlainMemorySurface,
    releaseX11Surfaces, presentX11Picture, pollX11WindowEvent,     closeX11Window,
};
