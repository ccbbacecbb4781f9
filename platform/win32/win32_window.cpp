// SPDX-License-Identifier: MIT
// The real window on Win32 and GDI: a window class with the system's button-face colour as its
// background brush (black for a fitted target), the program's icon and the arrow cursor; one
// opener a target. The demo's own window: a caption with the window menu and close box only, a
// client area of the asked size in logical pixels (AdjustWindowRectEx), times the monitor's DPI
// over 96 in the screen's own pixels, centred on the primary screen and cut to a small one; with
// --scale that many times as large. The process is aware of each monitor's DPI: the demo draws the
// window at the device's pixels, and a move to a monitor of another DPI takes the size Windows
// suggests (win32_events.cpp). The other targets: a borderless window over the primary
// screen (--fullscreen; /s, topmost, the cursor hidden) or a child of the screen saver's preview
// window (/p). Which present a window gets is chosen here, when it opens. No paint handler of
// ours: the default handling fills whatever must be repainted with the background. Its surfaces
// and present are win32_present.cpp's, its messages and the poll win32_events.cpp's, its text
// win32_text.cpp's.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/common/placement.h"
#include "platform/platform.h"
#include "platform/win32/win32_internal.h"

Win32Window theWindow;
bool windowIsOpen = false;

namespace {

char errorText[512];

constexpr const char* windowClassName = "Kelvarine";
constexpr DWORD windowStyle = WS_CAPTION | WS_SYSMENU;
constexpr int iconResource = 1;  // in kelvarine.rc

bool fail(const char* what) {
    std::snprintf(errorText, sizeof errorText, "%s (error %lu)", what,
                  static_cast<unsigned long>(GetLastError()));
    return false;
}

// The process says it is aware of each monitor's DPI (Windows 10 1703 on), else of the system's
// (Vista on), before it makes a window, as its manifest says too: every window is sized in the
// screen's own pixels and drawn by the demo, never stretched by the system.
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

// The primary monitor's DPI (96 at 100 %).
int32_t primaryDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : standardDpi;
}

// The factor of the window in logical pixels (the DPI's own scale comes on top): 1 for --scale
// auto, whose DPI the window follows already, else the one asked for, which gives way to the
// largest that leaves room on the screen for the frame, as one line says.
int32_t windowScale(const WindowTarget& target, int32_t clientSize, int32_t dpi) {
    if (targetTraits(target.kind).fitted || target.scale == autoScale || target.scale <= 1) {
        return 1;
    }
    const int32_t asked = std::min(target.scale, largestScale);
    const int32_t width = GetSystemMetrics(SM_CXSCREEN);
    const int32_t height = GetSystemMetrics(SM_CYSCREEN);
    const int32_t scale =
        fittingScale(devicePixels(clientSize, dpi), asked, std::min(width, height), frameAllowance);
    if (scale < asked) {
        char line[200];
        describeScaleTaken(line, sizeof line, asked, scale, width, height);
        if (std::FILE* stream = textStream(true)) {
            std::fprintf(stream, "%s\n", line);
            std::fflush(stream);
        }
    }
    return scale;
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

int32_t devicePixels(int32_t logical, int32_t dpi) {
    return static_cast<int32_t>((int64_t{logical} * dpi + standardDpi / 2) / standardDpi);
}

void followDpi(int32_t dpi) {
    theWindow.deviceSide = devicePixels(theWindow.clientSide * theWindow.scale, dpi);
    const int32_t ownSide = theWindow.clientSide;
    if (theWindow.traits.fitted) {
        theWindow.presenter = Presenter::square;
    } else if (theWindow.deviceSide == ownSide) {
        theWindow.presenter = Presenter::copy;
    } else {
        theWindow.presenter =
            theWindow.deviceSide % ownSide == 0 ? Presenter::cells : Presenter::devicePixels;
    }
}

bool openWindow(const WindowTarget& target, const char* title, int32_t clientWidth,
                int32_t clientHeight) {
    if (windowIsOpen) {
        std::snprintf(errorText, sizeof errorText, "the window is already open");
        return false;
    }
    const TargetTraits& traits = targetTraits(target.kind);
    becomeDpiAware();
    const int32_t dpi = primaryDpi();
    const int32_t scale = windowScale(target, std::max(clientWidth, clientHeight), dpi);
    WindowFrame frame{};
    if (!openerOf(openers, target.kind)(target, devicePixels(clientWidth * scale, dpi),
                                        devicePixels(clientHeight * scale, dpi), frame)) {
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
    theWindow.clientSide = std::max(clientWidth, clientHeight);
    followDpi(dpi);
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

void closeWindow() {
    if (!windowIsOpen) return;
    if (theWindow.cursorHidden) ShowCursor(TRUE);
    if (IsWindow(theWindow.window)) DestroyWindow(theWindow.window);
    UnregisterClassA(windowClassName, theWindow.instance);
    theWindow = Win32Window{};
    windowIsOpen = false;
}
