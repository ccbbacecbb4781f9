// SPDX-License-Identifier: MIT
// The Win32 backend's surfaces and present. The WindowSurface is the window's DC; the TileStrip
// and the Canvas are 32-bit top-down DIB sections, each selected into a memory DC made compatible
// with the window's, so that the shared block copy and pixel write work on their pixels. The
// present, chosen when the window opens: the plain window's BitBlt SRCCOPY from the Canvas's DC;
// the own window a whole factor as large (--scale, the DPI), StretchBlt by the factor; at a DPI of
// no whole factor, the picture StretchBlt with COLORONCOLOR into its square of the window at the
// device's pixels, the band left as the background; a fitted target, StretchBlt
// with COLORONCOLOR of the picture into the largest square that fits (platform/common/
// scaled_picture.h), black around it.
#include <windows.h>

#include <initializer_list>

#include "platform/common/scaled_picture.h"
#include "platform/platform.h"
#include "platform/win32/win32_internal.h"

WindowSurface createWindowSurface() {
    if (!windowIsOpen || theWindow.surfaceDc != nullptr) return WindowSurface{};
    HDC dc = GetDC(theWindow.window);
    if (dc == nullptr) return WindowSurface{};
    theWindow.surfaceDc = dc;
    RECT client{};
    GetClientRect(theWindow.window, &client);
    return WindowSurface{nullptr, static_cast<int32_t>(client.right - client.left),
                         static_cast<int32_t>(client.bottom - client.top), 0,
                         new NativeSurface{dc, nullptr, nullptr}};
}

Surface createMemorySurface(int32_t width, int32_t height) {
    if (theWindow.surfaceDc == nullptr || width <= 0 || height <= 0) return Surface{};
    HDC dc = CreateCompatibleDC(theWindow.surfaceDc);
    if (dc == nullptr) return Surface{};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;  // top-down: row 0 first, as our surfaces are
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;  // 0x00RRGGBB, our order
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        DeleteDC(dc);
        return Surface{};
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    // A new DIB section is all zero: black.
    return Surface{static_cast<uint32_t*>(bits), width, height, width,
                   new NativeSurface{dc, bitmap, previous}};
}

void releaseSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    GdiFlush();
    for (Surface* surface : {&tileStrip, &canvas}) {
        if (surface->native != nullptr)
            SelectObject(surface->native->dc, surface->native->previous);
    }
    for (Surface* surface : {&tileStrip, &canvas}) {
        if (surface->native != nullptr) {
            DeleteObject(surface->native->bitmap);
            surface->native->bitmap = nullptr;
        }
    }
    if (windowSurface.native != nullptr && windowIsOpen) {
        ReleaseDC(theWindow.window, windowSurface.native->dc);
        delete windowSurface.native;
        theWindow.surfaceDc = nullptr;
    }
    windowSurface = WindowSurface{};
    for (Surface* surface : {&tileStrip, &canvas}) {
        if (surface->native != nullptr) {
            DeleteDC(surface->native->dc);
            delete surface->native;
        }
        *surface = Surface{};
    }
}

void presentPicture(const WindowSurface& windowSurface, const PictureView& view) {
    if (windowSurface.native == nullptr || view.canvas.native == nullptr) return;
    HDC target = windowSurface.native->dc;
    HDC canvas = view.canvas.native->dc;
    if (theWindow.presenter == Presenter::copy) {
        const TrimmedCopy area = windowCopyOf(windowSurface, view);
        if (area.w == 0 || area.h == 0) return;
        BitBlt(target, area.dx, area.dy, area.w, area.h, canvas, area.sx, area.sy, SRCCOPY);
    } else if (theWindow.presenter == Presenter::cells) {
        // The own window's copy, trimmed to the client area as the factor shrinks it, every pixel
        // a cell of factor by factor pixels.
        const int32_t factor = theWindow.deviceSide / theWindow.clientSide;
        RECT client{};
        GetClientRect(theWindow.window, &client);
        const WindowSurface unscaled{nullptr, static_cast<int32_t>(client.right) / factor,
                                     static_cast<int32_t>(client.bottom) / factor, 0, nullptr};
        const TrimmedCopy area = windowCopyOf(unscaled, view);
        if (area.w == 0 || area.h == 0) return;
        SetStretchBltMode(target, COLORONCOLOR);
        StretchBlt(target, area.dx * factor, area.dy * factor, area.w * factor, area.h * factor,
                   canvas, area.sx, area.sy, area.w, area.h, SRCCOPY);
    } else if (theWindow.presenter == Presenter::devicePixels) {
        // Each device pixel the own window's pixel nearest below it: the picture into its square.
        const ScaledSquare square = windowSquare(view, theWindow.deviceSide);
        SetStretchBltMode(target, COLORONCOLOR);
        StretchBlt(target, square.left, square.top, square.side, square.side, canvas,
                   view.pictureLeft, view.pictureTop, view.pictureSide, view.pictureSide, SRCCOPY);
    } else {
        // The picture scaled into the square.
        RECT client{};
        GetClientRect(theWindow.window, &client);
        const ScaledSquare square = scaledSquare(view.pictureSide, client.right, client.bottom);
        if (square.side <= 0) return;
        SetStretchBltMode(target, COLORONCOLOR);
        StretchBlt(target, square.left, square.top, square.side, square.side, canvas,
                   view.pictureLeft, view.pictureTop, view.pictureSide, view.pictureSide, SRCCOPY);
    }
    // The Canvas is written by our own code next: GDI must be done reading it.
    GdiFlush();
    // Sends the picture on its way now. Under Wine the copy lands in an image of the window in
    // our own memory, which goes to the X server when the message queue is next looked at: without
    // this, in the poll after the sleep, and the server then reads the image while the next frame
    // writes it (the picture a frame late, the frame's copies slowed). Windows answers from the
    // queue's state at once. Only the state is read: the messages stay for the poll.
    GetQueueStatus(QS_ALLINPUT);
}
