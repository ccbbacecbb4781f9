// SPDX-License-Identifier: MIT
// A window backend to copy: every function a backend supplies, each with its contract, as stubs
// that build. It is compiled with the others (so that it stays true to platform/backend.h and
// platform/platform.h) and linked into nothing.
//
// To add a Linux backend (three files: one new, two edited):
// 1. copy this file to platform/NAME/NAME_backend.cpp (split it by job as platform/x11 is once it
//    grows, its files sharing one platform/NAME/NAME_internal.h), rename templateBackend to
//    NAMEBackend and fill in the functions;
// 2. add its row to backendTable in platform/linux/backends.h (its name, its record, whether it
//    draws in other programs' windows, its automatic rule) and the record's extern line above it:
//    --backend, KELVARINE_BACKEND, the usage, the manual and the automatic choice read that row;
// 3. build it as a library of its own in CMakeLists.txt (or platform/NAME/NAME.cmake, included
//    there) and link it to kelvarine_platform.
// Then its Debian packages go to scripts/setup and its test suite, against its real server, to
// tests/. What the Linux backends share comes from platform/posix (the sleep, the close signals and
// the bound on a display that stopped answering, messages on standard error) and platform/common
// (surfaces in memory, the scaled square, the centring rule). A backend of another system (as
// platform/win32, or a web page) defines platform.h's functions themselves, these and the five
// below the record, with no record between.
//
// To add a target (a mode): a row in platform/target.h's table for its traits, and an opener in
// each backend of that platform (here: the switch in openTemplateWindow; X11 and Win32: a row of
// their openers' table).
#include "platform/backend.h"
#include "platform/common/memory_surfaces.h"
#include "platform/posix/signals.h"

namespace {

// The backend's own window record: whatever it needs to reach the window; nothing outside the
// backend sees it.
struct TemplateWindow {
    int32_t width, height;
};

TemplateWindow theWindow;
bool windowIsOpen = false;
const char* errorLine = "";

// Opens the target, once, and keeps what it is; nothing after it asks for the target again.
// - ownWindow: the demo's fixed window, title, client area clientWidth by clientHeight (times
//   target.scale, autoScale for the screen's own resolution), fixed size, a caption with the
//   window menu and close box only, centred on the primary screen with its frame (placeWindow of
//   platform/common/placement.h), the button-face background (fallbackButtonFacePixel where the
//   desktop has no such colour), the program's icon (gfx/icon.h), the arrow cursor.
// - fullScreen, and every other fitted target: black, the picture scaled to the largest square
//   that fits (platform/common/scaled_picture.h), following the target's size.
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
    theWindow = TemplateWindow{clientWidth, clientHeight};
    windowIsOpen = true;
    return true;
}

// Why the last openWindow failed, in one line without its end of line.
const char* templateWindowError() { return errorLine; }

// The open window's client area as a surface, of the size the demo asked for in the own window
// (or as the screen cut it), else of the demo's window; its pixels (in the screen's order,
// 0x00RRGGBB) where the present writes pixels of ours, else none. Made once; the present never
// changes it. Before the first present the window shows its background. Empty (no size) when
// there is no window or it cannot be had.
WindowSurface createTemplateWindowSurface() {
    if (!windowIsOpen) return WindowSurface{};
    return allocateSurface(theWindow.width, theWindow.height);
}

// Gives back, in this order: the TileStrip's and the Canvas's memory, then the WindowSurface to
// its window, which is still open. Each surface is left empty; empty ones are skipped.
void releaseTemplateSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    releaseMemorySurfaces(tileStrip, canvas);
    freeSurface(windowSurface);
}

// The picture of `view` (platform.h: the Canvas, the picture's square in it, the band around it)
// on its way to the screen when it returns. The plain own window takes the one block copy of
// windowCopyOf into the window's pixels (copyIntoWindow); a fitted target, or the own window
// --scale times as large, lays the picture out itself (scaledSquare, cellSquare and the copies of
// platform/common/scaled_picture.h) in buffers of its own, made when the target's size or the
// picture's geometry changes, never frame by frame. It writes nothing of `view`'s, waits for
// nothing but, at most, the screen's taking of the previous present, and is the only window call
// of a frame that does work.
void presentTemplatePicture(const WindowSurface& windowSurface, const PictureView& view) {
    copyIntoWindow(windowSurface, view);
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
    theWindow = TemplateWindow{};
    windowIsOpen = false;
}

}  // namespace

// The record chosen at start-up (platform/linux/chosen_backend.cpp). createMemorySurface: a
// surface the present can read, all black, empty when out of memory; a backend that presents
// from ordinary memory takes createPlainMemorySurface (platform/common/memory_surfaces.h).
extern const PlatformBackend templateBackend = {
    openTemplateWindow,       templateWindowError,     createTemplateWindowSurface,
    createPlainMemorySurface, releaseTemplateSurfaces, presentTemplatePicture,
    pollTemplateWindowEvent,  closeTemplateWindow,
};

// The rest of platform.h, which a Linux backend takes from platform/posix and a backend of
// another system supplies itself:
// - showMessage(title, text, ownerWindow, kind): a message in the desktop's own way.
// - textStream(error): where the program's text goes; null when nobody would read it.
// - unblockEndingSignals(): called first of all; the signals the demo relies on to end unblocked.
// - closeSignal(): the signal that asked for the close the poll returned, or 0.
// - sleepMilliseconds(milliseconds): returns after that long, at 1 ms timer resolution or better;
//   at once where a host paces the frames (a browser's timer calls runFrame of app/demo.h).
