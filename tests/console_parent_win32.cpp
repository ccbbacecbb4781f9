// SPDX-License-Identifier: MIT
// A stand-in for cmd.exe in a console window: runs the command line that follows its own name as
// cmd.exe runs a program, its standard handles those of the console, then writes to its own
// standard output (the test's pipe) "exit N" and, as "console TEXT" lines, what the program left
// in the console. Built as a console program, so that it has a console of its own. With
// --like-explorer first, it stands for Explorer instead: it lets its console go and starts the
// program with no console and no standard handles, and reports only "exit N". With
// --ctrl-c-on-line first, once a line comes on its own standard input, it sends Ctrl+C to the
// programs of its console, as a user's key press would, and lets it go by itself.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HANDLE openConsole(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The command line after its first word.
std::string afterTheFirstWord(const char* line) {
    const bool quoted = *line == '"';
    if (quoted) ++line;
    while (*line != '\0' && (quoted ? *line != '"' : *line != ' ' && *line != '\t')) ++line;
    if (quoted && *line == '"') ++line;
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

constexpr const char* likeExplorer = "--like-explorer";
constexpr const char* ctrlCOnLine = "--ctrl-c-on-line";

void writeTo(HANDLE handle, const std::string& text) {
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Starts `command` as Explorer does and reports its exit code.
int runLikeExplorer(HANDLE report, std::string command) {
    FreeConsole();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        writeTo(report, "cannot start: error " + std::to_string(GetLastError()) + "\n");
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    writeTo(report, "exit " + std::to_string(exitCode) + "\n");
    return 0;
}

}  // namespace

int main() {
    HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
    std::string command = afterTheFirstWord(GetCommandLineA());
    if (command.rfind(likeExplorer, 0) == 0) {
        return runLikeExplorer(report, afterTheFirstWord(command.c_str()));
    }
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const bool ctrlCAfterALine = command.rfind(ctrlCOnLine, 0) == 0;
    if (ctrlCAfterALine) command = afterTheFirstWord(command.c_str());
    HANDLE screen = openConsole("CONOUT$");
    if (screen == INVALID_HANDLE_VALUE) {
        FreeConsole();
        AllocConsole();
        screen = openConsole("CONOUT$");
    }
    if (screen == INVALID_HANDLE_VALUE) {
        writeTo(report, "no console: error " + std::to_string(GetLastError()) + "\n");
        return 1;
    }
    SetStdHandle(STD_INPUT_HANDLE, openConsole("CONIN$"));
    SetStdHandle(STD_OUTPUT_HANDLE, screen);
    SetStdHandle(STD_ERROR_HANDLE, screen);
    CONSOLE_SCREEN_BUFFER_INFO before{};
    GetConsoleScreenBufferInfo(screen, &before);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        writeTo(report, "cannot start: error " + std::to_string(GetLastError()) + "\n");
        return 1;
    }
    if (ctrlCAfterALine) {
        char byte = 0;
        DWORD read = 0;
        while (ReadFile(input, &byte, 1, &read, nullptr) && read == 1 && byte != '\n') {
        }
        SetConsoleCtrlHandler(nullptr, TRUE);  // after the start: the program does not inherit it
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    std::string text = "exit " + std::to_string(exitCode) + "\n";

    CONSOLE_SCREEN_BUFFER_INFO after{};
    GetConsoleScreenBufferInfo(screen, &after);
    const SHORT width = after.dwSize.X;
    std::string row(static_cast<size_t>(width), ' ');
    for (SHORT y = before.dwCursorPosition.Y; y <= after.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterA(screen, row.data(), static_cast<DWORD>(width), COORD{0, y},
                                    &read);
        std::string line = row.substr(0, read);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) text += "console " + line + "\n";
    }
    writeTo(report, text);
    return 0;
}
