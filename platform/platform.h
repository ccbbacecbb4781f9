// SPDX-License-Identifier: MIT
// What the demo needs of its platform: one window opened on the target chosen once
// (platform/target.h), the three drawing surfaces made for it, the present of the picture, a
// non-waiting event poll and a sleep. The app hands the present a view of the Canvas once a frame
// (PictureView: its pixels, where the shown picture lies in it, the band around it); the backend
// lays the picture out for its target (the band, a square, cells of a whole factor, the device's
// scale) in buffers of its own, and writes nothing of the app's but the window surface's pixels,
// where it has any. Each backend has a folder of its own: platform/x11 (Xlib with MIT-SHM, RENDER
// and RandR), platform/wayland (libwayland-client, xdg-shell), platform/win32 (Win32 and GDI) and
// platform/headless (a window kept in memory, for the offline renderer and the tests);
// platform/template is the backend to copy. On Linux the window functions go to the backend
// chosen at start-up (platform/backend.h, platform/linux/chosen_backend.cpp), the rest to
// platform/posix. Nothing here names a platform library; every pixel is in the screen's order of
// gfx/surfaces.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gfx/surfaces.h"
#include "platform/target.h"

// The event code of a close request; the poll returns it and no other happening yields it.
constexpr int32_t CloseWindowEvent = 16;

// The background of the window where the desktop has no system colour for the face of buttons and
// dialogs (X11, Wayland, the window kept in memory): a light grey, (240, 240, 240), in the
// screen's order.
constexpr uint32_t fallbackButtonFacePixel = 0x00F0F0F0u;

// The picture as the app hands it to the present, once a frame: the Canvas, where its shown part
// lies, and the band around that part in the demo's own window. Read only; the backend keeps
// nothing of it past the present.
struct PictureView {
    Surface canvas;       // the Canvas: pixels, size, `pitch` pixels a row, the platform's side
    int32_t pictureLeft;  // the shown part's corner in the Canvas
    int32_t pictureTop;
    int32_t pictureSide;  // its width and height: the picture is a square
    int32_t bandWidth;    // the band on every side of the picture in the demo's own window
    uint32_t bandPixel;   // the band's colour where the backend draws the band itself
    int32_t presentSize;  // the own window's present: one block copy of presentSize by presentSize
                          // pixels from the picture's corner to (bandWidth, bandWidth), trimmed
};

// The own window's present as the one block copy it is, trimmed to both surfaces: the window
// pixels it writes and the Canvas pixels they show.
inline TrimmedCopy windowCopyOf(const WindowSurface& windowSurface, const PictureView& view) {
    return trimBlockCopy(windowSurface, view.bandWidth, view.bandWidth, view.presentSize,
                         view.presentSize, view.canvas, view.pictureLeft, view.pictureTop);
}
// That block copy into the window surface's pixels (a backend that holds them).
inline void copyIntoWindow(const WindowSurface& windowSurface, const PictureView& view) {
    WindowSurface pixels = windowSurface;
    blockCopy(pixels, view.bandWidth, view.bandWidth, view.presentSize, view.presentSize,
              view.canvas, view.pictureLeft, view.pictureTop);
}

// What a message tells: something to know, or something that went wrong (Windows: the icon).
enum class MessageKind { information, error };
// A message to the user in the desktop's own way (Windows: a message box, owned by `ownerWindow`
// when that is a window, such as the one that asked for the settings; elsewhere standard error).
void showMessage(const char* title, const char* text, uint64_t ownerWindow = 0,
                 MessageKind kind = MessageKind::information);
// Where the program's text goes: standard output, or standard error for `error`, as the user
// reads them. Windows starts a windowed program from a console without either: its text then goes
// to the console of the program that started it (cmd.exe, PowerShell). Null when nobody would read
// it (Windows, started from Explorer): showMessage is then the way to the user.
std::FILE* textStream(bool error);

// Called first of all: the signals the demo relies on to end (POSIX: SIGINT, SIGTERM and SIGHUP,
// SIGALRM for the bound on a display that stopped answering, SIGCHLD for a player that ended early)
// are unblocked, whatever mask the demo was started with; and on POSIX each standard stream that
// is closed is opened on /dev/null, and standard error written within a bound
// (platform/posix/messages.h). Nothing to do on Windows.
void unblockEndingSignals();
// The signal that asked for the close the poll returned (POSIX: SIGINT, SIGTERM or SIGHUP), or 0
// when the close came another way; it stays known after closeWindow.
int closeSignal();

// Opens the target, once; everything after it works on what it opened. The demo's own fixed window
// (ownWindow): title, client size, fixed size, caption with the window menu and close box only,
// centred on the primary screen (placeWindow in platform/common/placement.h), the button-face
// background, the program's icon, the arrow cursor; visible when it returns. A fitted target shows
// the picture as its traits say (platform/target.h). Returns false when no window could be opened;
// windowError() then says why in one line. Once it is open, the requests to end the program that a
// desktop sends (SIGINT, SIGTERM and SIGHUP on POSIX) are close requests.
bool openWindow(const WindowTarget& target, const char* title, int32_t clientWidth,
                int32_t clientHeight);
// The demo's own fixed window, as with no argument (the renderer, the tests).
inline bool openWindow(const char* title, int32_t clientWidth, int32_t clientHeight) {
    return openWindow(ownFixedWindow(), title, clientWidth, clientHeight);
}
const char* windowError();

// The open window's client area as a surface: its size as the screen has it (smaller than asked on
// a small screen; for a scaled or fitted target, the demo's window as asked) and, where the present
// writes pixels of ours, those pixels; empty (no size) when there is no window or memory is short.
// Made once, first of the three; the present never changes it. Before the first present the
// window shows its background.
WindowSurface createWindowSurface();
// A surface of width by height pixels that the present can read, all black; empty (null pixels)
// when out of memory. Made after the WindowSurface (GDI makes it compatible with the window's).
Surface createMemorySurface(int32_t width, int32_t height);
// Gives everything back in this order: the TileStrip's and the Canvas's memory, then the
// WindowSurface to its window, which must still be open. Each surface is left empty; empty ones are
// skipped.
void releaseSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas);

// The present: the picture of `view` on its way to the screen when it returns. The demo's own
// plain window takes the one block copy of windowCopyOf into `windowSurface` (its pixels, or the
// drawing context they stand for), the band left as the window's background; every other target
// shows the picture as the backend lays it out for it, from buffers the backend owns. It waits for
// nothing but, at most, the screen's taking of the previous present.
void presentPicture(const WindowSurface& windowSurface, const PictureView& view);

// Never waits: takes in everything the window system has pending and returns CloseWindowEvent if
// a close request was among it (or came earlier and was not yet returned), else 0.
int32_t pollWindowEvent();

// Destroys the window and gives back everything the platform made for it.
void closeWindow();

// Returns after `milliseconds` milliseconds, at a timer resolution of 1 ms or better. Where a host
// paces the frames instead (a browser's timer), it returns at once.
void sleepMilliseconds(int32_t milliseconds);
