// SPDX-License-Identifier: MIT
// Launch and stop of the music player on Windows: CreateProcessA with the 30-character command line
// "music\a2t_play32.exe" sp2.a2t, normal priority and no console (DETACHED_PROCESS), hidden
// (STARTF_USESHOWWINDOW, SW_HIDE), no inherited handles, the demo's environment, and the music
// folder below the current directory as working directory; ShellExecuteExA as the one second
// attempt. The program is named to both calls by its absolute path below the current directory, so
// that no other file can be started. The player goes into a job object that kills it when the
// demo's last handle to the job goes, so a demo ended by force leaves no hidden player behind. The
// stop is TerminateProcess with 0xFFFFFFFF; the process handle is held until the demo ends.
// windows.h first: shellapi.h builds on its types.
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>

#include "player/music_player.h"

namespace {

constexpr DWORD currentDirectoryRoom = 260;  // characters, the terminator included
constexpr UINT forcedExitStatus = 0xFFFFFFFFu;

// A job that ends every process in it when its last handle is closed; never closed by us, so it
// goes with the demo's process.
HANDLE makeTieToTheDemo() {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

void reportNotStarted(const std::string& program, const std::string& workDir) {
    std::fprintf(stderr, "kelvarine: music player \"%s\" not started in \"%s\" (error %lu)\n",
                 program.c_str(), workDir.c_str(), static_cast<unsigned long>(GetLastError()));
    std::fflush(stderr);
}

}  // namespace

MusicPlayer launchMusicPlayer() {
    char current[currentDirectoryRoom] = "";
    DWORD length = GetCurrentDirectoryA(currentDirectoryRoom, current);
    if (length == 0 || length >= currentDirectoryRoom) {
        // Without it the player would be looked for at the root of the drive: start nothing.
        std::fprintf(stderr, "kelvarine: music player \"%s\" not started: no current directory\n",
                     playerPath);
        std::fflush(stderr);
        return MusicPlayer{};
    }
    std::string directory = current;
    if (directory.back() != pathSeparator) directory += pathSeparator;
    // Two separators stand before "music"; the system reads them as one.
    const std::string playerWorkDir = directory + musicDirSuffix;
    const std::string program = directory + playerPath;
    std::string commandLine = std::string("\"") + playerPath + "\" " + playerArgument;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    HANDLE job = makeTieToTheDemo();
    if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                       NORMAL_PRIORITY_CLASS | DETACHED_PROCESS | CREATE_SUSPENDED, nullptr,
                       playerWorkDir.c_str(), &startup, &process)) {
        if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
        ResumeThread(process.hThread);
        CloseHandle(process.hThread);
        return MusicPlayer{true, reinterpret_cast<uintptr_t>(process.hProcess)};
    }

    // The second attempt, through the shell, whose own error report stays on.
    SHELLEXECUTEINFOA shell{};
    shell.cbSize = sizeof shell;
    shell.fMask = SEE_MASK_NOCLOSEPROCESS;
    shell.hwnd = nullptr;
    shell.lpVerb = nullptr;
    shell.lpFile = program.c_str();
    shell.lpParameters = playerArgument;
    shell.lpDirectory = playerWorkDir.c_str();
    shell.nShow = SW_HIDE;
    if (ShellExecuteExA(&shell) && shell.hProcess != nullptr) {
        if (job != nullptr) AssignProcessToJobObject(job, shell.hProcess);
        return MusicPlayer{true, reinterpret_cast<uintptr_t>(shell.hProcess)};
    }
    reportNotStarted(program, directory + "music\\");  // the folder as a user writes it
    if (job != nullptr) CloseHandle(job);
    return MusicPlayer{};
}

void stopMusicPlayer(MusicPlayer musicPlayer) {
    if (!musicPlayer.started) return;
    // Forced, unchecked, not waited for; the handle stays open until the demo's process ends.
    TerminateProcess(reinterpret_cast<HANDLE>(musicPlayer.handle), forcedExitStatus);
}
