// SPDX-License-Identifier: MIT
// The real window on Win32 and GDI (its text and messages are win32_text.cpp's): a window class
// with the system's button-face colour as its background brush, the program's icon and the arrow
// cursor; a caption with the window menu and close box only, a client area of the asked size
// (AdjustWindowRectEx), centred on the primary screen and cut to a small one. No paint handler of
// ours: the default handling fills whatever must be repainted with the background. A close
// request (close box, window menu, Alt+F4) is kept for the poll instead of destroying the window.
// The surfaces: the WindowSurface is the window's DC; the TileStrip and the Canvas are 32-bit
// top-down DIB sections, each selected into a memory DC made compatible with the window's, so
// that the shared block copy and pixel write work on their pixels; the present is BitBlt SRCCOPY
// from the Canvas's DC. The other targets: a borderless window over the primary screen
// (--fullscreen; /s, topmost, the cursor hidden, ended by a key, a click or a move of the mouse)
// or a child of the screen saver's preview window (/p), black, the present StretchBlt with
// COLORONCOLOR of the picture into the largest square that fits (platform/common/
// scaled_picture.h). With --scale the own window is that many times as large, its copy
// StretchBlt by the factor, and the process is made DPI-aware first, so that the system does not
// scale it once more. Which of the three presents a window gets is chosen when it opens.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/common/placement.h"
#include "platform/common/scaled_picture.h"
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

namespace {

Win32Window theWindow;
bool windowIsOpen = false;
char errorText[512];

constexpr const char* windowClassName = "Kelvarine";
constexpr DWORD windowStyle = WS_CAPTION | WS_SYSMENU;
constexpr int iconResource = 1;           // in kelvarine.rc
constexpr LONG screenSaverMoveLimit = 4;  // pixels the pointer may move before the saver ends

// What ends the screen saver: a key, a click, the pointer moved more than a few pixels.
bool endsTheScreenSaver(UINT message, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            return true;
        case WM_MOUSEMOVE: {
            POINT now{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ClientToScreen(theWindow.window, &now);
            return std::abs(now.x - theWindow.startCursor.x) > screenSaverMoveLimit ||
                   std::abs(now.y - theWindow.startCursor.y) > screenSaverMoveLimit;
        }
        default:
            return false;
    }
}

// The window's messages: a close request is kept for the poll; the rest is the default handling.
LRESULT CALLBACK handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A window destroyed by anyone but the shutdown (a host window that went, taking ours with it)
    // is a close, as on X11.
    const EndingInput ending = theWindow.traits.endingInput;
    if (message == WM_CLOSE || message == WM_DESTROY ||
        (ending == EndingInput::anyInput && endsTheScreenSaver(message, lParam)) ||
        (ending == EndingInput::escapeKey && message == WM_KEYDOWN && wParam == VK_ESCAPE)) {
        theWindow.closeRequested = true;
        if (message == WM_CLOSE) return 0;
    }
    if (message == WM_SETCURSOR && theWindow.cursorHidden) {
        SetCursor(nullptr);
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool fail(const char* what) {
    std::snprintf(errorText, sizeof errorText, "%s (error %lu)", what,
                  static_cast<unsigned long>(GetLastError()));
    return false;
}

}  // namespace

// Windows asks a program to end by messages, not signals.
void unblockEndingSignals() {}
int closeSignal() { return 0; }

namespace {

// A window asked to be scaled is sized in the screen's own pixels: the process says it is aware of
// each monitor's DPI (Windows 10 1703 on), else of the system's (Vista on), before it makes a
// window. The plain window stays unaware, and the system scales it as it always did.
void becomeDpiAware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (setContext != nullptr && setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) {
        return;
    }
    SetProcessDPIAware();
}

// --scale auto: the primary monitor's DPI over 96, rounded, no more than leaves room on the screen
// for the frame.
int32_t automaticScale(int32_t clientSize) {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    int32_t scale = std::clamp<int32_t>((dpi + 48) / 96, 1, largestScale);
    const int32_t shorter = std::min(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    while (scale > 1 && clientSize * scale + 64 > shorter) --scale;
    return scale;
}

int32_t windowScale(const WindowTarget& target, int32_t clientSize) {
    if (targetTraits(target.kind).fitted || (target.scale >= 0 && target.scale <= 1)) return 1;
    becomeDpiAware();
    return target.scale == autoScale ? automaticScale(clientSize)
                                     : std::min(target.scale, largestScale);
}

// Where the window goes and how it looks: its styles and its outer rectangle.
struct WindowFrame {
    DWORD style, extendedStyle;
    int32_t left, top, width, height;
    HWND parent;
};

// The openers, one a target: where its window goes and how it looks, for a client area of
// clientWidth by clientHeight; false with errorText set when there is no such place.
bool fixedWindowFrame(const WindowTarget& /*target*/, int32_t clientWidth, int32_t clientHeight,
                      WindowFrame& frame) {
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, windowStyle, FALSE, 0);
    FrameExtents extents{
        static_cast<int32_t>(-outer.left), static_cast<int32_t>(outer.right - clientWidth),
        static_cast<int32_t>(-outer.top), static_cast<int32_t>(outer.bottom - clientHeight)};
    WindowPlacement placement =
        placeWindow(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), clientWidth,
                    clientHeight, extents);
    frame = WindowFrame{};
    frame.style = windowStyle;
    frame.left = placement.left;
    frame.top = placement.top;
    frame.width = placement.outerWidth;
    frame.height = placement.outerHeight;
    return true;
}

// Borderless, over the primary screen.
bool fullScreenFrame(const WindowTarget& /*target*/, int32_t /*clientWidth*/,
                     int32_t /*clientHeight*/, WindowFrame& frame) {
    frame = WindowFrame{};
    frame.style = WS_POPUP;
    frame.width = GetSystemMetrics(SM_CXSCREEN);
    frame.height = GetSystemMetrics(SM_CYSCREEN);
    return true;
}

// Over the primary screen, and over every other window.
bool saverWindowFrame(const WindowTarget& target, int32_t clientWidth, int32_t clientHeight,
                      WindowFrame& frame) {
    fullScreenFrame(target, clientWidth, clientHeight, frame);
    frame.extendedStyle = WS_EX_TOPMOST;
    return true;
}

// A child filling the host window's client area.
bool hostWindowFrame(const WindowTarget& target, int32_t /*clientWidth*/, int32_t /*clientHeight*/,
                     WindowFrame& frame) {
    HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(target.hostWindow));
    RECT client{};
    if (!IsWindow(parent) || !GetClientRect(parent, &client)) {
        std::snprintf(errorText, sizeof errorText, "there is no window %llu to preview in",
                      static_cast<unsigned long long>(target.hostWindow));
        return false;
    }
    frame = WindowFrame{};
    frame.style = WS_CHILD;
    frame.width = static_cast<int32_t>(client.right);
    frame.height = static_cast<int32_t>(client.bottom);
    frame.parent = parent;
    return true;
}

// The opener of each target.
using Opener = bool (*)(const WindowTarget& target, int32_t clientWidth, int32_t clientHeight,
                        WindowFrame& frame);
constexpr OpenerRow<Opener> openers[] = {
    {TargetKind::ownWindow, fixedWindowFrame},
    {TargetKind::fullScreen, fullScreenFrame},
    {TargetKind::saverWindow, saverWindowFrame},
    {TargetKind::hostWindow, hostWindowFrame},
};
static_assert(opensEveryTarget(openers), "an opener for every target");

}  // namespace

bool openWindow(const WindowTarget& target, const char* title, int32_t clientWidth,
                int32_t clientHeight) {
    if (windowIsOpen) {
        std::snprintf(errorText, sizeof errorText, "the window is already open");
        return false;
    }
    const TargetTraits& traits = targetTraits(target.kind);
    const int32_t scale = windowScale(target, std::max(clientWidth, clientHeight));
    WindowFrame frame{};
    if (!openerOf(openers, target.kind)(target, clientWidth * scale, clientHeight * scale,
                                        frame)) {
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
    windowClass.hbrBackground =
        !traits.fitted ? reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1))
                       : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = windowClassName;
    if (RegisterClassExA(&windowClass) == 0) return fail("the window class was refused");

    theWindow = Win32Window{};
    theWindow.instance = instance;
    theWindow.traits = traits;
    theWindow.parent = frame.parent;
    theWindow.scale = scale;
    if (traits.fitted) {
        theWindow.presenter = Presenter::square;
    } else {
        theWindow.presenter = scale > 1 ? Presenter::cells : Presenter::copy;
    }
    GetCursorPos(&theWindow.startCursor);
    HWND window = CreateWindowExA(frame.extendedStyle, windowClassName, title, frame.style,
                                  frame.left, frame.top, frame.width, frame.height, frame.parent,
                                  nullptr, instance, nullptr);
    if (window == nullptr) {
        fail("the window could not be made");
        UnregisterClassA(windowClassName, instance);
        theWindow = Win32Window{};
        return false;
    }
    theWindow.window = window;
    windowIsOpen = true;
    if (traits.endingInput == EndingInput::anyInput) {
        ShowCursor(FALSE);
        theWindow.cursorHidden = true;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return true;
}

const char* windowError() { return errorText; }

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
    const int32_t factor = theWindow.scale;
    if (theWindow.presenter == Presenter::copy) {
        const TrimmedCopy area = windowCopyOf(windowSurface, view);
        if (area.w == 0 || area.h == 0) return;
        BitBlt(target, area.dx, area.dy, area.w, area.h, canvas, area.sx, area.sy, SRCCOPY);
    } else if (theWindow.presenter == Presenter::cells) {
        // The own window's copy, trimmed to the client area as the factor shrinks it, every pixel
        // a cell of factor by factor pixels.
        const WindowSurface unscaled{nullptr, windowSurface.width / factor,
                                     windowSurface.height / factor, 0, nullptr};
        const TrimmedCopy area = windowCopyOf(unscaled, view);
        if (area.w == 0 || area.h == 0) return;
        SetStretchBltMode(target, COLORONCOLOR);
        StretchBlt(target, area.dx * factor, area.dy * factor, area.w * factor, area.h * factor,
                   canvas, area.sx, area.sy, area.w, area.h, SRCCOPY);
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

// The preview follows its window's size, and ends when that window goes.
void followThePreviewsWindow() {
    if (theWindow.parent == nullptr) return;
    RECT parent{}, own{};
    if (!IsWindow(theWindow.parent) || !GetClientRect(theWindow.parent, &parent)) {
        theWindow.closeRequested = true;
        return;
    }
    GetClientRect(theWindow.window, &own);
    if (own.right != parent.right || own.bottom != parent.bottom) {
        MoveWindow(theWindow.window, 0, 0, parent.right, parent.bottom, TRUE);
    }
}

int32_t pollWindowEvent() {
    if (!windowIsOpen) return 0;
    followThePreviewsWindow();
    // Nearly every frame nothing is pending: one look at the queue's state, cheaper than a fetch
    // (under Wine each PeekMessage is a round trip to its server).
    if (GetQueueStatus(QS_ALLINPUT) == 0 && !theWindow.closeRequested) return 0;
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
    if (theWindow.cursorHidden) ShowCursor(TRUE);
    if (IsWindow(theWindow.window)) DestroyWindow(theWindow.window);
    UnregisterClassA(windowClassName, theWindow.instance);
    theWindow = Win32Window{};
    windowIsOpen = false;
}

void sleepMilliseconds(int32_t milliseconds) {
    timeBeginPeriod(1);
    Sleep(static_cast<DWORD>(milliseconds > 0 ? milliseconds : 0));
    timeEndPeriod(1);
}
