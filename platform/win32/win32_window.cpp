// SPDX-License-Identifier: MIT
// The real window on Win32 and GDI: a window class with the system's button-face colour as its
// background brush, the program's icon and the arrow cursor; a caption with the window menu and
// close box only, a client area of the asked size (AdjustWindowRectEx), centred on the primary
// screen and cut to a small one. No paint handler of ours: the default handling fills whatever must
// be repainted with the background. A close request (close box, window menu, Alt+F4) is kept for
// the poll instead of destroying the window. The surfaces: the WindowSurface is the window's DC;
// the TileStrip and the Canvas are 32-bit top-down DIB sections, each selected into a memory DC
// made compatible with the window's, so that the shared block copy and pixel write work on their
// pixels; the present is BitBlt SRCCOPY from the Canvas's DC.
#include <windows.h>

#include <cstdio>
#include <initializer_list>

#include "platform/placement.h"
#include "platform/platform.h"

struct NativeWindow {
    HWND window;
    HINSTANCE instance;
    bool closeRequested;
};

// A surface's GDI side: its DC, and for memory surfaces the bitmap and what the DC held before.
struct NativeSurface {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
};

namespace {

NativeWindow theWindow;
bool windowIsOpen = false;
char errorText[512];

constexpr const char* windowClassName = "Kelvarine";
constexpr DWORD windowStyle = WS_CAPTION | WS_SYSMENU;
constexpr int iconResource = 1;  // in kelvarine.rc

// The window's messages: a close request is kept for the poll; the rest is the default handling.
LRESULT CALLBACK handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        theWindow.closeRequested = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool fail(const char* what) {
    std::snprintf(errorText, sizeof errorText, "%s (error %lu)", what,
                  static_cast<unsigned long>(GetLastError()));
    return false;
}

}  // namespace

bool openWindow(const char* title, int32_t clientWidth, int32_t clientHeight) {
    if (windowIsOpen) {
        std::snprintf(errorText, sizeof errorText, "the window is already open");
        return false;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = handleMessage;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(iconResource));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = windowClassName;
    if (RegisterClassExA(&windowClass) == 0) return fail("the window class was refused");

    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, windowStyle, FALSE, 0);
    FrameExtents frame{
        static_cast<int32_t>(-outer.left), static_cast<int32_t>(outer.right - clientWidth),
        static_cast<int32_t>(-outer.top), static_cast<int32_t>(outer.bottom - clientHeight)};
    WindowPlacement placement =
        placeWindow(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), clientWidth,
                    clientHeight, frame);
    HWND window = CreateWindowExA(0, windowClassName, title, windowStyle, placement.left,
                                  placement.top, placement.outerWidth, placement.outerHeight,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        fail("the window could not be made");
        UnregisterClassA(windowClassName, instance);
        return false;
    }
    theWindow = NativeWindow{window, instance, false};
    windowIsOpen = true;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return true;
}

const char* windowError() { return errorText; }

NativeWindow* windowNativeHandle() { return windowIsOpen ? &theWindow : nullptr; }

WindowSurface createWindowSurface(NativeWindow* window) {
    if (window == nullptr) return WindowSurface{};
    HDC dc = GetDC(window->window);
    if (dc == nullptr) return WindowSurface{};
    RECT client{};
    GetClientRect(window->window, &client);
    return WindowSurface{nullptr, static_cast<int32_t>(client.right - client.left),
                         static_cast<int32_t>(client.bottom - client.top), 0,
                         new NativeSurface{dc, nullptr, nullptr}};
}

Surface createMemorySurface(const WindowSurface& windowSurface, int32_t width, int32_t height) {
    if (windowSurface.native == nullptr || width <= 0 || height <= 0) return Surface{};
    HDC dc = CreateCompatibleDC(windowSurface.native->dc);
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

void presentSurface(WindowSurface& windowSurface, int32_t dx, int32_t dy, int32_t w, int32_t h,
                    const Surface& source, int32_t sx, int32_t sy) {
    if (windowSurface.native == nullptr || source.native == nullptr) return;
    TrimmedCopy area = trimBlockCopy(windowSurface, dx, dy, w, h, source, sx, sy);
    if (area.w == 0 || area.h == 0) return;
    BitBlt(windowSurface.native->dc, area.dx, area.dy, area.w, area.h, source.native->dc, area.sx,
           area.sy, SRCCOPY);
    // The Canvas is written by our own code next: GDI must be done reading it.
    GdiFlush();
}

int32_t pollWindowEvent() {
    if (!windowIsOpen) return 0;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (!theWindow.closeRequested) return 0;
    theWindow.closeRequested = false;
    return CloseWindowEvent;
}

void closeWindow() {
    if (!windowIsOpen) return;
    DestroyWindow(theWindow.window);
    UnregisterClassA(windowClassName, theWindow.instance);
    theWindow = NativeWindow{};
    windowIsOpen = false;
}

void sleepMilliseconds(int32_t milliseconds) {
    timeBeginPeriod(1);
    Sleep(static_cast<DWORD>(milliseconds > 0 ? milliseconds : 0));
    timeEndPeriod(1);
}
