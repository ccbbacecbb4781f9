// What the demo needs of its platform: one window with a pixel buffer for its client area, a
// non-waiting event poll, a sleep, and control over the two signals that end a program started from
// a terminal. Nothing here names a platform library; two implementations stand behind it:
// platform/sdl (the real window, over SDL2 and X11) and platform/headless (a window kept in memory,
// for the offline renderer and the tests).
#pragma once

#include <cstdint>

// The background of the window: the face colour of buttons and dialogs. Linux desktops have no
// system colour for it, so this light grey (240, 240, 240) stands in, packed like every Colour
// (red in the low byte).
constexpr uint32_t ButtonFaceColour = 0x00F0F0F0u;

// The event code of a close request; the poll returns it and no other happening yields it.
constexpr int32_t CloseWindowEvent = 16;

// The platform's own window record; the demo only passes it back.
struct NativeWindow;

// Pixels of a window's client area: `pixels` is row-major, `pitch` pixels a row, each pixel
// 0x00BBGGRR. The buffer belongs to the window.
struct WindowPixels {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t pitch;
};

// Before anything else: SIGINT and SIGTERM are held back until the window can turn them into a
// close request, so that neither ends the process while it is starting up.
void holdCloseSignals();

// Opens the one window: title, client size, fixed size, centred on the primary screen, button-face
// background, the program's icon, the arrow cursor; visible when it returns. On a screen too small
// for it the window is cut to the screen. Returns false when no window could be opened;
// windowError() then says why. Releases the held SIGINT and SIGTERM as close requests.
bool openWindow(const char* title, int32_t clientWidth, int32_t clientHeight);
const char* windowError();

// The open window, or null when none is open.
NativeWindow* windowNativeHandle();

// The client area's pixel buffer; valid until releaseWindowPixels.
WindowPixels acquireWindowPixels(NativeWindow* window);
// Shows the rectangle (x, y, width, height) of the pixel buffer on the screen, now.
void showWindowPixels(NativeWindow* window, int32_t x, int32_t y, int32_t width, int32_t height);
// Hands the pixel buffer back; the window must still be open.
void releaseWindowPixels(NativeWindow* window);

// Never waits: 0 when nothing is pending, else the code of one event, oldest first;
// CloseWindowEvent for a close request (close box, window menu, Alt+F4, SIGINT, SIGTERM).
int32_t pollWindowEvent();

// Destroys the window and gives back everything the platform made for it.
void closeWindow();

// Returns after `milliseconds` milliseconds, at 1 ms resolution or better.
void sleepMilliseconds(int32_t milliseconds);
