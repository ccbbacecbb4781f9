// SPDX-License-Identifier: MIT
// The Win32 backend's messages and what a frame of the loop asks of Windows besides the present:
// the window procedure (a close request, from the close box, the window menu or Alt+F4, is kept
// for the poll instead of destroying the window; the screen saver ends by a key, a click or a move
// of the mouse; the full-screen window by Escape), the preview following its host window, the
// poll that never waits, and the sleep at 1 ms timer resolution. Windows asks a program to end by
// messages, not signals.
#include <windows.h>

#include <cstdlib>

#include "platform/platform.h"
#include "platform/win32/win32_internal.h"

namespace {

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

}  // namespace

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
    // Moved to a monitor of another DPI: the size Windows suggests, and the picture drawn for it.
    if (message == WM_DPICHANGED && !theWindow.traits.fitted) {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        followDpi(HIWORD(wParam));
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    if (message == WM_SETCURSOR && theWindow.cursorHidden) {
        SetCursor(nullptr);
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Windows asks a program to end by messages, not signals.
void unblockEndingSignals() {}
int closeSignal() { return 0; }

namespace {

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

}  // namespace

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

void sleepMilliseconds(int32_t milliseconds) {
    timeBeginPeriod(1);
    Sleep(static_cast<DWORD>(milliseconds > 0 ? milliseconds : 0));
    timeEndPeriod(1);
}
