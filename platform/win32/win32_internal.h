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
    copy,    // the plain window: BitBlt as it is
    cells,   // the own window --scale times as large: StretchBlt, every pixel a cell
    square,  // a fitted target: StretchBlt of the picture into the largest square that fits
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
    int32_t scale;  // the own window's factor (1 for the plain window)
    Presenter presenter;
};

// A surface's GDI side: its DC, and for memory surfaces the bitmap and what the DC held before.
struct NativeSurface {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
};

// The one window, while it is open (win32_window.cpp).
extern Win32Window theWindow;
extern bool windowIsOpen;

// win32_events.cpp: the window's messages; a close request is kept for the poll, the rest is the
// default handling.
LRESULT CALLBACK handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
