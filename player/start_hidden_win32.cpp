// SPDX-License-Identifier: MIT
// kelvarine-start-hidden.exe: how the Linux demo starts a Windows music player through Wine as the
// Windows build starts it. A program that Wine starts from Linux always gets the normal show
// state, so a player with a window would show it and take the keyboard focus from the demo;
// started by this one instead, the player gets what CreateProcess gives on Windows: hidden
// (STARTF_USESHOWWINDOW, SW_HIDE), no console (DETACHED_PROCESS), no inherited handle, this
// process's environment and current directory.
//
//   kelvarine-start-hidden.exe PROGRAM [ARGUMENT...]
//
// PROGRAM is a path relative to the current directory (or a full one). The player is put in a job
// object that ends it when this process ends, however it ends (the demo ends this one by force),
// and this process waits for the player and exits with its exit code; 127 when it cannot be
// started, with the reason on standard error. Started with nothing, it does nothing and exits 0:
// Wine has brought a new or outdated prefix up to date before any program runs, so that is the
// way to bring a prefix up to date in a process of its own.
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>

#include "player/job_tie_win32.h"

namespace {

constexpr DWORD cannotStart = 127;

// One argument as CommandLineToArgvW reads it back: in quotes when it holds a space, a tab or a
// quote, or is empty; a quote escaped, and the backslashes before a quote or the closing one
// doubled.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring text = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text.push_back(c);
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

void sayWhy(const std::wstring& program, DWORD error) {
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text / sizeof text[0], nullptr);
    std::wstring line(text);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
    std::fwprintf(stderr, L"kelvarine-start-hidden: cannot start \"%ls\": %ls (error %lu)\n",
                  program.c_str(), line.c_str(), static_cast<unsigned long>(error));
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2) return 0;
    wchar_t full[MAX_PATH * 4] = L"";
    const DWORD length =
        GetFullPathNameW(arguments[1], sizeof full / sizeof full[0], full, nullptr);
    const std::wstring program =
        length > 0 && length < sizeof full / sizeof full[0] ? full : arguments[1];
    std::wstring commandLine = quoted(program);
    for (int i = 2; i < count; ++i) commandLine += L" " + quoted(arguments[i]);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    HANDLE job = makeJobThatEndsWithItsHolder();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        NORMAL_PRIORITY_CLASS | DETACHED_PROCESS | CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &process)) {
        sayWhy(program, GetLastError());
        return static_cast<int>(cannotStart);
    }
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    return static_cast<int>(exitCode);
}
