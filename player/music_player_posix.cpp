// SPDX-License-Identifier: MIT
// Launch and stop of the music player on Linux. The launch forks; the child ties itself to the
// demo (PR_SET_PDEATHSIG: the kernel kills it when the demo ends, however it ends), changes to the
// music folder, closes every descriptor of ours but the standard three, empties its signal mask,
// puts every signal back to its default and runs the program by its absolute path, with no shell
// and no path search. What went wrong in the child comes back through a close-on-exec pipe, so the
// one line on standard error names the exact reason. The handle is a process descriptor: the stop
// can reach no other process even after the player has ended, and a player that ends by itself is
// reaped through it rather than left a zombie.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "player/music_player.h"

extern char** environ;

namespace {

#ifndef P_PIDFD
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

// The player's process descriptor while a player ended by itself is to be reaped; -1 otherwise.
volatile sig_atomic_t reapableDescriptor = -1;

// glibc 2.36 declares pidfd_open without C linkage; the system calls serve directly.
int openProcessDescriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

int sendSignalThroughDescriptor(int processFd, int signalNumber) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, processFd, signalNumber, nullptr, 0u));
}

void reapThroughDescriptor(int processFd) {
    siginfo_t info{};
    waitid(P_PIDFD, static_cast<id_t>(processFd), &info, WEXITED | WNOHANG);
}

// SIGCHLD while the player runs: if it has ended by itself, reap it. Async-signal-safe.
void reapEndedPlayer(int /*signal*/) {
    const int saved = errno;
    if (reapableDescriptor >= 0) reapThroughDescriptor(reapableDescriptor);
    errno = saved;
}

// The interpreter named on the program's "#!" line, or "" when it has none.
std::string interpreterOf(const std::string& program) {
    std::ifstream file(program);
    std::string line;
    if (!std::getline(file, line) || line.rfind("#!", 0) != 0) return "";
    size_t start = line.find_first_not_of(" \t", 2);
    if (start == std::string::npos) return "";
    return line.substr(start, line.find_first_of(" \t", start) - start);
}

void reportNotStarted(const std::string& program, const std::string& workDir, int error) {
    std::string reason = std::strerror(error);
    // The program is there, yet "not found": what it needs to run is missing.
    if (error == ENOENT && access(program.c_str(), F_OK) == 0) {
        std::string interpreter = interpreterOf(program);
        reason +=
            interpreter.empty()
                ? " (the program is there: the loader or library it needs is missing)"
                : " (the program is there: its interpreter \"" + interpreter + "\" is missing)";
    }
    // Shown as a user writes it: the two separators before "music" read as one.
    std::string folder = workDir;
    for (size_t at; (at = folder.find("//")) != std::string::npos;) folder.erase(at, 1);
    std::fprintf(stderr, "kelvarine: music player \"%s\" not started in \"%s\": %s\n",
                 program.c_str(), folder.c_str(), reason.c_str());
}

// Every signal the kernel has back to its default, the two real-time signals that glibc keeps for
// itself included: its sigaction refuses them, and a demo started by GNU make has them ignored.
// The raw system call takes a kernel sigaction record, whose mask is one word here.
void resetEverySignal() {
    struct KernelSigaction {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } defaultAction{SIG_DFL, 0, nullptr, 0};
    constexpr unsigned long kernelSignals = 64;
    for (unsigned long number = 1; number <= kernelSignals; ++number) {
        syscall(SYS_rt_sigaction, number, &defaultAction, nullptr, sizeof defaultAction.mask);
    }
}

// In the child: everything up to the program itself. Never returns; any failure goes back to the
// demo through `reportFd` as an errno value.
[[noreturn]] void becomePlayer(const char* program, const char* workDir, char* const arguments[],
                               int reportFd, pid_t demo) {
    int error = 0;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
    // The demo may have ended before the tie was made.
    if (error == 0 && getppid() != demo) _exit(127);
    if (error == 0 && chdir(workDir) != 0) error = errno;
    if (error == 0) {
        if (reportFd > 3) syscall(SYS_close_range, 3u, static_cast<unsigned>(reportFd - 1), 0u);
        syscall(SYS_close_range, static_cast<unsigned>(reportFd + 1), ~0u, 0u);
        resetEverySignal();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(program, arguments, environ);
        error = errno;
    }
    while (write(reportFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

}  // namespace

MusicPlayer launchMusicPlayer() {
    char* current = getcwd(nullptr, 0);
    if (current == nullptr) {
        int error = errno;
        std::fprintf(stderr, "kelvarine: music player \"%s\" not started: current directory: %s\n",
                     playerPath, std::strerror(error));
        return MusicPlayer{};
    }
    std::string directory = current;
    std::free(current);
    if (directory.empty() || directory.back() != pathSeparator) directory += pathSeparator;
    // Two separators stand before "music"; the system reads them as one.
    const std::string playerWorkDir = directory + musicDirSuffix;
    // Named from the demo's own directory: the child changes directory before it runs the program,
    // so a relative path would be looked up below the music folder.
    const std::string program = directory + playerPath;
    char* arguments[] = {const_cast<char*>(playerPath), const_cast<char*>(playerArgument), nullptr};

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        reportNotStarted(program, playerWorkDir, errno);
        return MusicPlayer{};
    }
    const pid_t demo = getpid();
    const pid_t pid = fork();
    if (pid == 0) becomePlayer(program.c_str(), playerWorkDir.c_str(), arguments, report[1], demo);
    int error = pid < 0 ? errno : 0;
    close(report[1]);
    if (pid > 0) {
        int childError = 0;
        ssize_t got;
        while ((got = read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
        }
        if (got == static_cast<ssize_t>(sizeof childError)) error = childError;
    }
    close(report[0]);
    if (error != 0) {
        if (pid > 0) waitpid(pid, nullptr, 0);
        reportNotStarted(program, playerWorkDir, error);
        return MusicPlayer{};
    }

    const int processFd = openProcessDescriptor(pid);
    if (processFd < 0) {
        // Without a descriptor the stop could not be made safely: end the player now.
        error = errno;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        reportNotStarted(program, playerWorkDir, error);
        return MusicPlayer{};
    }
    reapableDescriptor = processFd;
    struct sigaction reaper {};
    reaper.sa_handler = reapEndedPlayer;
    reaper.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&reaper.sa_mask);
    sigaction(SIGCHLD, &reaper, nullptr);
    reapThroughDescriptor(processFd);  // it may have ended before the handler was there
    return MusicPlayer{true, static_cast<uintptr_t>(processFd)};
}

void stopMusicPlayer(MusicPlayer musicPlayer) {
    if (!musicPlayer.started) return;
    // From now on the player's end is left to whoever reaps it after the demo (SIGCHLD back to its
    // default keeps the zombie for them).
    reapableDescriptor = -1;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &standard, nullptr);
    // Forced, unchecked, not waited for; the descriptor stays open until the process ends.
    sendSignalThroughDescriptor(static_cast<int>(musicPlayer.handle), SIGKILL);
}
