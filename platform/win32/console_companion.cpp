// SPDX-License-Identifier: MIT
// kelvarine.com, the demo's console companion. kelvarine.exe is a windowed program: typed at a
// cmd.exe prompt it is started without being waited for, its text races the next prompt and its
// exit code reads 0. cmd.exe prefers kelvarine.com when a user types "kelvarine"; this console
// program runs kelvarine.exe from its own folder with the same arguments and the same standard
// handles (so that its text reaches this console, or wherever they were redirected), waits for it
// and exits with its exit code. When kelvarine.exe cannot be started it says why on standard error
// and exits with 127. Ctrl+C or Ctrl+Break at the console asks the demo to close, as its close box
// would, and this program waits on for its exit code.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr const wchar_t* windowedProgram = L"kelvarine.exe";
constexpr DWORD cannotStart = 127;

// The command line after its first word, the program's name, read as the C runtime reads it: the
// name runs to its closing quote when it opens with one, else to the first space or tab, and the
// blanks after it are skipped. The rest is handed on as it stands, so that kelvarine.exe reads
// exactly the arguments this program was given, however they were quoted.
const wchar_t* afterProgramName(const wchar_t* line) {
    const bool quoted = *line == L'"';
    if (quoted) ++line;
    while (*line != L'\0' && (quoted ? *line != L'"' : *line != L' ' && *line != L'\t')) ++line;
    if (quoted && *line == L'"') ++line;
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

// The folder this program was started from, with its closing separator; empty when the system
// does not say.
std::wstring ownFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// This program's standard handle, made inheritable so that kelvarine.exe gets it too.
HANDLE handedOn(DWORD stream) {
    HANDLE handle = GetStdHandle(stream);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    return handle;
}

// The demo's process, once it is started.
DWORD demoProcess = 0;

BOOL CALLBACK closeIfTheDemos(HWND window, LPARAM) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == demoProcess) PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// Ctrl+C, Ctrl+Break, or the console closing: the demo's windows are asked to close. Ctrl+C and
// Ctrl+Break are then handled (this program waits on); for the rest the system ends this one.
BOOL WINAPI onConsoleControl(DWORD event) {
    if (demoProcess != 0) EnumWindows(closeIfTheDemos, 0);
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

void sayWhy(const std::wstring& program, DWORD error) {
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text / sizeof text[0], nullptr);
    std::wstring line(text);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r' || line.back() == L'.')) {
        line.pop_back();
    }
    std::fwprintf(stderr, L"kelvarine: cannot start \"%ls\": %ls (error %lu)\n", program.c_str(),
                  line.c_str(), static_cast<unsigned long>(error));
}

}  // namespace

int main() {
    const std::wstring program = ownFolder() + windowedProgram;
    std::wstring commandLine = L"\"" + program + L"\"";
    const wchar_t* arguments = afterProgramName(GetCommandLineW());
    if (*arguments != L'\0') commandLine += std::wstring(L" ") + arguments;

    STARTUPINFOW own{};
    own.cb = sizeof own;
    GetStartupInfoW(&own);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | (own.dwFlags & STARTF_USESHOWWINDOW);
    startup.wShowWindow = own.wShowWindow;
    startup.hStdInput = handedOn(STD_INPUT_HANDLE);
    startup.hStdOutput = handedOn(STD_OUTPUT_HANDLE);
    startup.hStdError = handedOn(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        sayWhy(program, GetLastError());
        return static_cast<int>(cannotStart);
    }
    CloseHandle(process.hThread);
    demoProcess = process.dwProcessId;
    // Ctrl+C reaches this program even where the one that started it chose to ignore it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = cannotStart;
    GetExitCodeProcess(process.hProcess, &exitCode);
    return static_cast<int>(exitCode);
}
