// SPDX-License-Identifier: MIT
// A window backend to copy: every function a backend supplies, each with its contract, as stubs
// that build. It is compiled with the others (so that it stays true to platform/backend.h) and
// linked into nothing.
//
// To add a Linux backend: copy this file to platform/NAME/NAME_backend.cpp (split it by job as
// platform/x11 is once it grows), rename templateBackend to NAMEBackend and fill in the functions;
// add a row for it to `backends` in platform/linux/chosen_backend.cpp and its place in the
// automatic choice of that file's openWindow; build it as a library of its own in CMakeLists.txt
// and link it to kelvarine_platform. What the Linux backends share comes from platform/posix (the
// sleep, the close signals and the bound on a display that stopped answering, messages on standard
// error) and platform/common (surfaces in memory, the scaled square, the centring rule). A backend
// of another system (as platform/win32) defines platform.h's functions themselves, these and the
// five below the record, with no record between.
//
// To add a target (a mode): a row in platform/target.h's table for its traits, and an opener in
// each backend of that platform (here: the switch in openTemplateWindow).
#include "platform/backend.h"
#include "platform/common/memory_surfaces.h"
#include "platform/posix/signals.h"

// The backend's own window record: whatever createWindowSurface needs to reach the window. The
// demo only passes it back.
struct NativeWindow {
    int32_t width, height;
};

namespace {

NativeWindow theWindow;
bool windowIsOpen = false;
const char* errorLine = "";

// Opens the target, once, and keeps what it is; nothing after it asks for the target again.
// - ownWindow: the demo's fixed window, title, client area clientWidth by clientHeight (times
//   target.scale, autoScale for the screen's own resolution), fixed size, a caption with the
//   window menu and close box only, centred on the primary screen with its frame (placeWindow of
//   platform/placement.h), the button-face background (fallbackButtonFacePixel where the desktop
//   has no such colour), the program's icon (gfx/icon.h), the arrow cursor.
// - fullScreen, and every other fitted target: black, the picture inside the band scaled to the
//   largest square that fits (platform/common/scaled_picture.h), following the target's size.
// - the traits (platform/target.h) say what ends it besides a close request.
// Visible when it returns. Once it is open the close signals are close requests
// (takeCloseSignalsAsRequests, with this display's line for when it stops answering). False when
// no window could be opened, with the reason for windowError.
bool openTemplateWindow(const WindowTarget& target, const char* /*title*/, int32_t clientWidth,
                        int32_t clientHeight) {
    if (windowIsOpen) {
        errorLine = "the window is already open";
        return false;
    }
    takeCloseSignalsAsRequests("kelvarine: the display stopped answering; exiting\n");
    // One opener a target; a new target is one more case here.
    switch (target.kind) {
        case TargetKind::ownWindow:
        case TargetKind::fullScreen:
        case TargetKind::hostWindow:
        case TargetKind::rootWindow:
            break;
    }
    theWindow = NativeWindow{clientWidth, clientHeight};
    windowIsOpen = true;
    return true;
}

// Why the last openWindow failed, in one line without its end of line.
const char* templateWindowError() { return errorLine; }

// The open window, or null when none is open.
NativeWindow* templateWindowNativeHandle() { return windowIsOpen ? &theWindow : nullptr; }

// The window's client area as a surface, of the size the demo asked for in the own window (or as
// the screen cut it), else of the demo's window for the scaled present to read; pixels in the
// screen's order (0x00RRGGBB). Before the first present the window shows its background. Empty
// when it cannot be had (out of memory).
WindowSurface createTemplateWindowSurface(NativeWindow* window) {
    if (window == nullptr) return WindowSurface{};
    return allocateSurface(window->width, window->height);
}

// Gives back, in this order: the TileStrip's and the Canvas's memory, then the WindowSurface to
// its window, which is still open. Each surface is left empty; empty ones are skipped.
void releaseTemplateSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    releaseMemorySurfaces(tileStrip, canvas);
    freeSurface(windowSurface);
}

// Window pixel (dx + i, dy + j) shows source pixel (sx + i, sy + j) for 0 <= i < w, 0 <= j < h,
// trimmed to both surfaces (trimBlockCopy); on its way to the screen when it returns. It waits
// for nothing but, at most, the screen's taking of the previous present. A fitted target shows
// the picture's part of it scaled into its square. The cost of a frame: this is the only window
// call of a frame that does work.
void presentTemplateSurface(WindowSurface& windowSurface, int32_t dx, int32_t dy, int32_t w,
                            int32_t h, const Surface& source, int32_t sx, int32_t sy) {
    blockCopy(windowSurface, dx, dy, w, h, source, sx, sy);
}

// Never waits: takes in everything the window system has pending and returns CloseWindowEvent if
// a close request (the close box, the window menu, Alt+F4, a close signal: closeSignalled(), the
// input the target's traits name, the host window going) was among it or came earlier and was not
// yet returned, else 0. The window stays open until closeWindow.
int32_t pollTemplateWindowEvent() {
    return windowIsOpen && closeSignalled() ? CloseWindowEvent : 0;
}

// Destroys the window (a host window is only let go) and gives back everything the backend made
// for it; nothing when none is open.
void closeTemplateWindow() {
    theWindow = NativeWindow{};
    windowIsOpen = false;
}

}  // namespace

// The record chosen at start-up (platform/linux/chosen_backend.cpp). createMemorySurface: a
// surface the present can read, all black, empty when out of memory; a backend that presents
// from ordinary memory takes createPlainMemorySurface (platform/common/memory_surfaces.h).
extern const PlatformBackend templateBackend = {
    "template",
    openTemplateWindow,
    templateWindowError,
    templateWindowNativeHandle,
    createTemplateWindowSurface,
    createPlainMemorySurface,
    releaseTemplateSurfaces,
    presentTemplateSurface,
    pollTemplateWindowEvent,
    closeTemplateWindow,
};

// The rest of platform.h, which a Linux backend takes from platform/posix and a backend of
// another system supplies itself:
// - showMessage(title, text, ownerWindow, kind): a message in the desktop's own way.
// - textStream(error): where the program's text goes; null when nobody would read it.
// - unblockEndingSignals(): called first of all; the signals the demo relies on to end unblocked.
// - closeSignal(): the signal that asked for the close the poll returned, or 0.
// - sleepMilliseconds(milliseconds): returns after that long, at 1 ms timer resolution or better.
