// SPDX-License-Identifier: MIT
// What the Win32 backend's files share: the record of the one window it opened (win32_window.cpp),
// the GDI side of a surface (win32_present.cpp), and the window's message handler
// (win32_events.cpp). Inside the backend only; the rest of the program sees platform.h.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

// How the picture reaches the window, chosen when it opens.
enum class Presenter {
    copy,          // the plain window: BitBlt as it is
    cells,         // the own window a whole factor as large: StretchBlt, every pixel a cell
    devicePixels,  // the own window at a DPI of no whole factor: the picture StretchBlt (nearest)
                   // into its square of the window at the device's pixels, the band the
                   // background
    square,        // a fitted target: StretchBlt of the picture into the largest square that fits
};

struct Win32Window {
    HWND window;
    HDC surfaceDc;  // the WindowSurface's: the window's DC, while the surfaces are made
    HINSTANCE instance;
    bool closeRequested;
    TargetTraits traits;  // what the target is (platform/target.h)
    HWND parent;          // the host window (the preview's), followed in size; else null
    POINT startCursor;    // where the pointer was when the screen saver started
    bool cursorHidden;
    int32_t scale;       // the own window's factor in logical pixels (1 for the plain window)
    int32_t clientSide;  // the own window's side as the demo asked, logical pixels
    int32_t deviceSide;  // its side at the monitor's DPI and the factor, device pixels
    Presenter presenter;
};

// The DPI of 100 %: a logical pixel is a device pixel.
constexpr int32_t standardDpi = 96;

// A surface's GDI side: its DC, and for memory surfaces the bitmap and what the DC held before.
struct NativeSurface {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
};

// The one window, while it is open (win32_window.cpp).
extern Win32Window theWindow;
extern bool windowIsOpen;

// win32_window.cpp: `logical` pixels at `dpi`, rounded; the own window's size and present for a
// monitor of `dpi` (at the open, and when the window moves to a monitor of another DPI).
int32_t devicePixels(int32_t logical, int32_t dpi);
void followDpi(int32_t dpi);

// win32_events.cpp: the window's messages; a close request is kept for the poll, the rest is the
// default handling.
LRESULT CALLBACK handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
