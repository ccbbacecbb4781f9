// SPDX-License-Identifier: MIT
// A stand-in for the music player on Windows: writes what it was started with (its command line,
// working directory, show state, whether it has a console) to the file named by
// KELVARINE_FAKE_PLAYER_REPORT, then waits to be ended. With KELVARINE_FAKE_PLAYER_EXIT it exits at
// once after the report. With KELVARINE_FAKE_PLAYER_WINDOW it first opens a window of its own,
// titled "Fake player", shown as a program shows its main window (the show state it was started
// with), as a player with a window would. Built as a console program, so that a console would show
// if it got one.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A window as a program's main window: shown with the show state the program was started with.
void openAWindow(const STARTUPINFOA& startup) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = "FakePlayer";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("FakePlayer", "Fake player", WS_OVERLAPPEDWINDOW, 50, 50, 200, 100,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window,
               (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT);
    UpdateWindow(window);
}

}  // namespace

int main() {
    const char* report = std::getenv("KELVARINE_FAKE_PLAYER_REPORT");
    if (report == nullptr) return 3;
    const bool withWindow = std::getenv("KELVARINE_FAKE_PLAYER_WINDOW") != nullptr;
    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, directory);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    if (withWindow) openAWindow(startup);
    std::string text = "pid " + std::to_string(GetCurrentProcessId()) + "\n";
    text += std::string("cmdline ") + GetCommandLineA() + "\n";
    text += std::string("cwd ") + directory + "\n";
    text += "show " + std::string((startup.dwFlags & STARTF_USESHOWWINDOW) ? "set " : "unset ") +
            std::to_string(startup.wShowWindow) + "\n";
    text += std::string("console ") + (GetConsoleWindow() != nullptr ? "yes" : "no") + "\n";
    std::string temporary = std::string(report) + ".part";
    if (std::FILE* out = std::fopen(temporary.c_str(), "wb")) {
        std::fputs(text.c_str(), out);
        std::fclose(out);
        MoveFileExA(temporary.c_str(), report, MOVEFILE_REPLACE_EXISTING);
    }
    if (std::getenv("KELVARINE_FAKE_PLAYER_EXIT") != nullptr) return 0;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    for (;;) Sleep(1000);
}
