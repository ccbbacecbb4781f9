// SPDX-License-Identifier: MIT
// Launch and stop of the music player on Windows: CreateProcessA with the 30-character command line
// "music\a2t_play32.exe" sp2.a2t, normal priority and no console (DETACHED_PROCESS), hidden
// (STARTF_USESHOWWINDOW, SW_HIDE), no inherited handles, the demo's environment, and the music
// folder below the current directory as working directory; ShellExecuteExA as the one second
// attempt. The program is named to both calls by its absolute path below the current directory, so
// that no other file can be started. The player goes into a job object that kills it when the
// demo's last handle to the job goes, so a demo ended by force leaves no hidden player behind. The
// stop is TerminateProcess with 0xFFFFFFFF; the process handle is held until the demo ends. A
// folder where the player should be is said so, with no second attempt (the shell would open it
// in a file browser); a failed start is said in the system's own words for the error of the call
// that failed, read right after it. Under a Wine without its 32-bit half, a 32-bit player is not
// started at all: both calls would succeed and the process die at once, unseen; that is said
// instead, with what to install. A launch given up before any attempt gets no report of the
// shell's: where nobody would read its line (started from Explorer), it is shown in a message.
// windows.h first: shellapi.h builds on its types.
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <string>

#include "app/demo.h"
#include "app/printable_text.h"
#include "platform/platform.h"
#include "player/job_tie_win32.h"
#include "player/music_player.h"
#include "player/player_paths.h"

namespace {

constexpr const char* playerPath = "music\\a2t_play32.exe";
constexpr const char* musicDirSuffix = "\\music\\";
constexpr char pathSeparator = '\\';
constexpr const char* playerArgument = "sp2.a2t";
constexpr DWORD currentDirectoryRoom = 260;  // characters, the terminator included
constexpr UINT forcedExitStatus = 0xFFFFFFFFu;

// The system's text for an error code, on one line, with the code; the file it names ("%1" in
// the text, as in "Bad EXE format for %1") is `file`.
std::string systemErrorText(DWORD error, const std::string& file) {
    char text[512] = "";
    // Every insert a text may have gets the file: none of these texts has another.
    DWORD_PTR inserts[9];
    for (DWORD_PTR& insert : inserts) insert = reinterpret_cast<DWORD_PTR>(file.c_str());
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, error,
                       0, text, sizeof text, reinterpret_cast<va_list*>(inserts));
    std::string line(text, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                             line.back() == '.')) {
        line.pop_back();
    }
    if (line.empty()) line = "the system gave no text for it";
    return line + " (error " + std::to_string(error) + ")";
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isUnderWine() {
    HMODULE system = GetModuleHandleA("ntdll.dll");
    return system != nullptr && GetProcAddress(system, "wine_get_version") != nullptr;
}

// Whether this Wine lacks the 32-bit half that runs 32-bit programs beside 64-bit ones: the
// 32-bit system library it loads first into such a program is not in the prefix's 32-bit system
// folder. Without it Wine starts the program all the same, and the program dies at once.
bool wineRunsNo32BitPrograms() {
    char folder[MAX_PATH] = "";
    const UINT length = GetSystemWow64DirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return true;
    return GetFileAttributesA((std::string(folder) + "\\ntdll.dll").c_str()) ==
           INVALID_FILE_ATTRIBUTES;
}

bool cannotRunHere(const std::string& program) {
    DWORD kind = 0;
    return GetBinaryTypeA(program.c_str(), &kind) && kind == SCS_32BIT_BINARY && isUnderWine() &&
           wineRunsNo32BitPrograms();
}

// A launch given up before any attempt, for `why`: in `reason` for the caller's line and, where
// nobody would read that line, in a message, as the shell's report of a failed attempt would be.
MusicPlayer givenUp(const std::string& why, std::string& reason) {
    reason = why;
    if (textStream(true) == nullptr) {
        showMessage(windowTitle, printableText(why).c_str(), 0, MessageKind::error);
    }
    return MusicPlayer{};
}

}  // namespace

MusicPlayer launchMusicPlayer(std::string& reason) {
    char current[currentDirectoryRoom] = "";
    DWORD length = GetCurrentDirectoryA(currentDirectoryRoom, current);
    if (length == 0 || length >= currentDirectoryRoom) {
        // Without it the player would be looked for at the root of the drive: start nothing.
        return givenUp(
            std::string("music player \"") + playerPath + "\" not started: no current directory",
            reason);
    }
    const PlayerPaths paths = playerPathsFrom(current, pathSeparator, playerPath, musicDirSuffix);
    if (isFolder(paths.program)) {
        return givenUp(notStartedReason(paths, "it is a folder, not a program"), reason);
    }
    if (cannotRunHere(paths.program)) {
        return givenUp(wineWithout32BitsReason(paths.program), reason);
    }
    std::string commandLine = std::string("\"") + playerPath + "\" " + playerArgument;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    HANDLE job = makeJobThatEndsWithItsHolder();
    if (CreateProcessA(paths.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                       NORMAL_PRIORITY_CLASS | DETACHED_PROCESS | CREATE_SUSPENDED, nullptr,
                       paths.workDir.c_str(), &startup, &process)) {
        if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
        ResumeThread(process.hThread);
        CloseHandle(process.hThread);
        return MusicPlayer{true, reinterpret_cast<uintptr_t>(process.hProcess)};
    }
    const DWORD createError = GetLastError();

    // The second attempt, through the shell, whose own error report stays on.
    SHELLEXECUTEINFOA shell{};
    shell.cbSize = sizeof shell;
    shell.fMask = SEE_MASK_NOCLOSEPROCESS;
    shell.hwnd = nullptr;
    shell.lpVerb = nullptr;
    shell.lpFile = paths.program.c_str();
    shell.lpParameters = playerArgument;
    shell.lpDirectory = paths.workDir.c_str();
    shell.nShow = SW_HIDE;
    if (ShellExecuteExA(&shell) && shell.hProcess != nullptr) {
        if (job != nullptr) AssignProcessToJobObject(job, shell.hProcess);
        return MusicPlayer{true, reinterpret_cast<uintptr_t>(shell.hProcess)};
    }
    reason = notStartedReason(paths, systemErrorText(createError, paths.program));
    if (job != nullptr) CloseHandle(job);
    return MusicPlayer{};
}

void stopMusicPlayer(MusicPlayer musicPlayer) {
    if (!musicPlayer.started) return;
    // Forced, unchecked, not waited for; the handle stays open until the demo's process ends.
    TerminateProcess(reinterpret_cast<HANDLE>(musicPlayer.handle), forcedExitStatus);
}
