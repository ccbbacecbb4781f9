// SPDX-License-Identifier: MIT
// A stand-in for the music player on Windows: writes what it was started with (its command line,
// working directory, show state, whether it has a console) to the file named by
// KELVARINE_FAKE_PLAYER_REPORT, then waits to be ended. With KELVARINE_FAKE_PLAYER_EXIT it exits at
// once after the report. Built as a console program, so that a console would show if it got one.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    const char* report = std::getenv("KELVARINE_FAKE_PLAYER_REPORT");
    if (report == nullptr) return 3;
    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, directory);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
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
    for (;;) Sleep(1000);
}
