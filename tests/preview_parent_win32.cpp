// SPDX-License-Identifier: MIT
// A stand-in for the screen-saver settings' preview pane: a window titled "Preview" whose client
// area is 300 by 200 pixels. It prints its handle as a number on standard output and runs until
// it is closed; with the argument "grow" it grows to 640 by 520 after two seconds. Whenever the
// child windows that another program put into it change, it prints a line "child TITLE WxH" for
// each (Wine draws no child window of another process, so a test sees them this way).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string childrenSeen;

BOOL CALLBACK describeChild(HWND child, LPARAM text) {
    char title[128] = "";
    GetWindowTextA(child, title, sizeof title);
    RECT client{};
    GetClientRect(child, &client);
    char line[256];
    std::snprintf(line, sizeof line, "child %s %ldx%ld%s\n", title, client.right, client.bottom,
                  IsWindowVisible(child) ? "" : " hidden");
    reinterpret_cast<std::string*>(text)->append(line);
    return TRUE;
}

void reportChildren(HWND window) {
    std::string now;
    EnumChildWindows(window, describeChild, reinterpret_cast<LPARAM>(&now));
    if (now == childrenSeen) return;
    childrenSeen = now;
    std::fputs(now.empty() ? "no child\n" : now.c_str(), stdout);
    std::fflush(stdout);
}

LRESULT CALLBACK handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = handleMessage;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = "PreviewPane";
    RegisterClassA(&windowClass);
    RECT outer{0, 0, 300, 200};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowA("PreviewPane", "Preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    std::fflush(stdout);
    const bool grow = argc > 1 && std::strcmp(argv[1], "grow") == 0;
    if (grow) SetTimer(window, 1, 2000, nullptr);
    SetTimer(window, 2, 100, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.wParam == 2) reportChildren(window);
        if (message.message == WM_TIMER && message.wParam == 1) {
            KillTimer(window, 1);
            RECT bigger{0, 0, 640, 520};
            AdjustWindowRect(&bigger, WS_OVERLAPPEDWINDOW, FALSE);
            SetWindowPos(window, nullptr, 0, 0, bigger.right - bigger.left,
                         bigger.bottom - bigger.top, SWP_NOMOVE | SWP_NOZORDER);
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
