// SPDX-License-Identifier: MIT
// The program's text on Windows: a message box for the user, and the standard streams where the
// user reads them. Windows starts a windowed program from a console without either stream: its
// text then goes to the console of the program that started it; a stream its parent redirected
// is used as it is; started from Explorer there is nobody to read it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

void showMessage(const char* title, const char* text, uint64_t ownerWindow, MessageKind kind) {
    HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(ownerWindow));
    const UINT icon = kind == MessageKind::error ? MB_ICONERROR : MB_ICONINFORMATION;
    MessageBoxA(IsWindow(owner) ? owner : nullptr, text, title, MB_OK | icon);
}

namespace {

// A standard stream that its parent redirected to a file or a pipe: it is used as it is.
bool isRedirected(DWORD stream) {
    HANDLE handle = GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

bool isCharacterDevice(DWORD stream) {
    HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) == FILE_TYPE_CHAR;
}

HANDLE openConsoleOutput() {
    return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// A stream on this process's console: the one Wine hands on to a windowed program, else the
// parent's, attached (Windows gives a windowed program none). Null without either.
std::FILE* consoleStream() {
    HANDLE console = openConsoleOutput();
    if (console == INVALID_HANDLE_VALUE && AttachConsole(ATTACH_PARENT_PROCESS)) {
        console = openConsoleOutput();
    }
    if (console == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
    std::FILE* stream = descriptor >= 0 ? _fdopen(descriptor, "w") : nullptr;
    if (stream == nullptr) CloseHandle(console);
    return stream;
}

// The text streams, chosen at the first use: a redirected stream as it is; else the console, one
// stream for both; else what the handles are (under Wine, started from Linux, its terminal).
struct TextStreams {
    bool chosen;
    std::FILE* output;
    std::FILE* error;
};
TextStreams textStreams;

void chooseTextStreams() {
    const bool outputRedirected = isRedirected(STD_OUTPUT_HANDLE);
    const bool errorRedirected = isRedirected(STD_ERROR_HANDLE);
    std::FILE* console = outputRedirected && errorRedirected ? nullptr : consoleStream();
    const auto choose = [&](bool redirected, DWORD handle, std::FILE* standard) -> std::FILE* {
        if (redirected) return standard;
        if (console != nullptr) return console;
        return isCharacterDevice(handle) ? standard : nullptr;
    };
    textStreams = TextStreams{true, choose(outputRedirected, STD_OUTPUT_HANDLE, stdout),
                              choose(errorRedirected, STD_ERROR_HANDLE, stderr)};
}

}  // namespace

std::FILE* textStream(bool error) {
    if (!textStreams.chosen) chooseTextStreams();
    return error ? textStreams.error : textStreams.output;
}
