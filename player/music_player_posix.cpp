// SPDX-License-Identifier: MIT
// Launch and stop of the music player on Linux. The launch forks; the child puts itself in a
// process group of its own, ties itself to the demo (PR_SET_PDEATHSIG: the kernel kills it when
// the demo ends, however it ends), changes to the music folder, takes /dev/null as its standard
// input, closes every descriptor of ours but the standard three, empties its signal mask, puts
// every signal back to its default and runs the program by its absolute path, with no shell and
// no path search. What went wrong in the child comes back through a close-on-exec pipe, so that
// the one line names the exact reason. The handle
// is a process descriptor: the stop can reach no other process even after the player has ended,
// and a player that ends by itself is reaped through it rather than left a zombie.
//
// What the player starts (a wrapper script's real player, a helper) stays in its process group. A
// small watcher of ours joins that group and waits on a pipe that only the demo holds open: when
// the demo's process ends, however it ends, the pipe closes and the watcher kills the whole group,
// itself included. Being a member, it also keeps the group's number from passing to anyone else
// while it waits. The stop kills the group at once and reaps the watcher. A process that leaves
// the group on purpose (a new session, a daemon, a double fork) still comes back to the demo when
// its parent ends, the demo being the subreaper of what it starts: the stop ends every child of
// the demo's, again until none is left (platform/posix/children.h), and those that end before it
// are reaped as they end. A demo killed by SIGKILL runs no code: what left the group then outlives
// it. The group is stopped and continued with the demo (player/follow_stops_posix.h).
//
// A player that is a Windows program runs through Wine (player/wine_route_posix.h), and that Wine
// process is the player. Before it, in the player's process, Wine brings its prefix up to date in
// a process and a session of its own: a first start in a new or outdated prefix makes or updates
// it (some seconds), and what ends the demo, the player's group with it, must not cut that short,
// or the prefix stays half made for good. The demo does not wait for either; it only starts the
// player once the prefix is ready, and never when the demo has ended first. Nor is it the
// subreaper of a Wine player: Wine's server and that update leave the player's group on purpose
// and end by themselves.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/children.h"
#include "player/follow_stops_posix.h"
#include "player/music_player.h"
#include "player/player_paths.h"
#include "player/windows_program.h"
#include "player/wine_route_posix.h"

namespace {

constexpr const char* playerPath = "music/a2t_play32.exe";
constexpr const char* musicDirSuffix = "/music/";
constexpr char pathSeparator = '/';
constexpr const char* playerArgument = "sp2.a2t";
constexpr unsigned long kernelSignals = 64;
#ifndef P_PIDFD
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

// The player's process descriptor while a player ended by itself is to be reaped; -1 otherwise.
volatile sig_atomic_t reapableDescriptor = -1;
// Whether the orphans of what the demo started come back to it (it is their subreaper), and the
// watcher of the player's group, which is never reaped before the stop.
volatile sig_atomic_t orphansComeBack = 0;
volatile sig_atomic_t watcherPid = -1;

// The tie of the player's group to the demo: the group, the watcher and the demo's end of the
// watcher's pipe; -1 when there is none.
struct GroupTie {
    pid_t group = -1;
    pid_t watcher = -1;
    int demoEnd = -1;
};
GroupTie groupTie;

// glibc 2.36 declares pidfd_open without C linkage; the system calls serve directly.
int openProcessDescriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

int sendSignalThroughDescriptor(int processFd, int signalNumber) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, processFd, signalNumber, nullptr, 0u));
}

void reapThroughDescriptor(int processFd) {
    siginfo_t info{};
    waitid(P_PIDFD, static_cast<id_t>(processFd), &info, WEXITED | WNOHANG);
}

// Orphans that came back to the demo and have ended. Async-signal-safe.
void reapEndedOrphans() {
    pid_t children[mostChildren];
    const int count = listChildren(children, mostChildren);
    for (int i = 0; i < count; ++i) {
        if (children[i] != watcherPid) waitpid(children[i], nullptr, WNOHANG);
    }
}

// SIGCHLD while the player runs: if it has ended by itself, reap it, and the orphans that came
// back and ended. Async-signal-safe.
void reapEndedPlayer(int /*signal*/) {
    const int saved = errno;
    if (reapableDescriptor >= 0) reapThroughDescriptor(reapableDescriptor);
    if (orphansComeBack) reapEndedOrphans();
    errno = saved;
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
    for (unsigned long number = 1; number <= kernelSignals; ++number) {
        syscall(SYS_rt_sigaction, number, &defaultAction, nullptr, sizeof defaultAction.mask);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Closes every descriptor from 3 on but `keep`.
void closeDescriptorsBut(int keep) {
    if (keep > 3) syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u);
    syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u);
}

// The interpreter named on the program's "#!" line, or "" when it has none.
std::string interpreterOf(const std::string& program) {
    std::ifstream file(program);
    std::string line;
    if (!std::getline(file, line) || line.rfind("#!", 0) != 0) return "";
    if (!line.empty() && line.back() == '\r') return "\r";
    size_t start = line.find_first_not_of(" \t", 2);
    if (start == std::string::npos) return "";
    return line.substr(start, line.find_first_of(" \t", start) - start);
}

std::string describeError(const std::string& program, int error) {
    std::string reason = std::strerror(error);
    // The program is there, yet "not found": what it needs to run is missing.
    if (error == ENOENT && access(program.c_str(), F_OK) == 0) {
        std::string interpreter = interpreterOf(program);
        if (interpreter == "\r") {
            reason += " (the program is there: its first line ends in a carriage return)";
        } else {
            reason +=
                interpreter.empty()
                    ? " (the program is there: the loader or library it needs is missing)"
                    : " (the program is there: its interpreter \"" + interpreter + "\" is missing)";
        }
    }
    return reason;
}

// The player's name in the music folder, where it is started.
std::string playerFileName() {
    const std::string path = playerPath;
    return path.substr(path.rfind(pathSeparator) + 1);
}

// How the player is run: itself, or through Wine when it is a Windows program. False, with the
// reason, when a Windows program cannot be run here.
bool playerCommand(const PlayerPaths& paths, PlayerCommand& command, std::string& reason) {
    const WindowsProgram kind = windowsProgramAt(paths.program);
    if (kind == WindowsProgram::none) {
        command =
            PlayerCommand{paths.program, {playerPath, playerArgument}, environmentWith({}), {}};
        return true;
    }
    return wineCommand(paths, kind, playerFileName(), playerArgument, command, reason);
}

// In the child: standard input from /dev/null. The player runs in a process group of its own,
// which a terminal stops (SIGTTIN) as soon as it reads from it, and the watcher of its group with
// it; it never has a console on Windows either. Its output still goes where the demo's goes.
// Returns 0 or the errno.
int standardInputFromNowhere() {
    const int nowhere = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nowhere < 0) return errno;
    const int error = dup2(nowhere, STDIN_FILENO) < 0 ? errno : 0;
    if (nowhere != STDIN_FILENO) close(nowhere);
    return error;
}

// Pointers to the strings, ended by a null, as execve takes them.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: everything up to the program itself. Never returns; any failure goes back to the
// demo through `reportFd` as an errno value.
[[noreturn]] void becomePlayer(const PlayerPaths& paths, const char* program,
                               char* const arguments[], char* const environment[],
                               char* const preparation[], int reportFd, pid_t demo) {
    int error = 0;
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
    // The demo may have ended before the tie was made.
    if (error == 0 && getppid() != demo) _exit(127);
    if (error == 0 && chdir(paths.workDir.c_str()) != 0) error = errno;
    if (error == 0) error = standardInputFromNowhere();
    if (error == 0) {
        closeDescriptorsBut(reportFd);
        resetEverySignal();
        if (preparation != nullptr)
            bringThePrefixUpToDate(program, preparation, environment, reportFd);
        execve(program, arguments, environment);
        error = errno;
    }
    while (write(reportFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// The child's errno from the report pipe; 0 once the program runs (the pipe closed on exec).
int childError(int reportFd) {
    int error = 0;
    ssize_t got;
    while ((got = read(reportFd, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Forks the player; its pid, or -1 with `error` set. The parent sets the group too, so that it
// exists whichever of the two runs first.
pid_t forkPlayer(const PlayerPaths& paths, PlayerCommand& command, int& error) {
    std::vector<char*> arguments = pointersTo(command.arguments);
    std::vector<char*> environment = pointersTo(command.environment);
    std::vector<char*> preparation = pointersTo(command.preparation);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    const pid_t demo = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        becomePlayer(paths, command.program.c_str(), arguments.data(), environment.data(),
                     command.preparation.empty() ? nullptr : preparation.data(), report[1], demo);
    }
    error = pid < 0 ? errno : 0;
    close(report[1]);
    if (pid > 0) {
        setpgid(pid, pid);
        error = childError(report[0]);
    }
    close(report[0]);
    if (pid > 0 && error != 0) waitpid(pid, nullptr, 0);
    return error == 0 ? pid : -1;
}

// The watcher: joins `group`, waits for the demo's end of the pipe to close, kills the group.
// A group with stopped members that loses the demo gets SIGHUP, then SIGCONT, from the kernel:
// the watcher outlives the first to act on the second.
[[noreturn]] void watchTheDemo(pid_t group, int watcherEnd) {
    signal(SIGHUP, SIG_IGN);
    setpgid(0, group);
    closeDescriptorsBut(watcherEnd);
    awaitTheDemosEnd(watcherEnd, group);
    kill(-group, SIGKILL);
    _exit(0);
}

// Starts the watcher over the player's group; false with `error` set when it cannot.
bool tieTheGroup(pid_t group, int& error) {
    int tie[2];
    if (pipe2(tie, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    const pid_t watcher = fork();
    if (watcher == 0) watchTheDemo(group, tie[0]);
    close(tie[0]);
    if (watcher < 0) {
        error = errno;
        close(tie[1]);
        return false;
    }
    setpgid(watcher, group);
    groupTie = GroupTie{group, watcher, tie[1]};
    watcherPid = watcher;
    return true;
}

// A player that ends by itself is reaped through its descriptor from now on.
void reapWhenItEnds(int processFd) {
    reapableDescriptor = processFd;
    struct sigaction reaper {};
    reaper.sa_handler = reapEndedPlayer;
    reaper.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&reaper.sa_mask);
    sigaction(SIGCHLD, &reaper, nullptr);
    reapThroughDescriptor(processFd);  // it may have ended before the handler was there
}

// Ends the player's group now and reaps the watcher, which is gone with it.
void endTheGroup() {
    if (groupTie.watcher < 0) return;
    kill(-groupTie.group, SIGKILL);
    close(groupTie.demoEnd);
    waitpid(groupTie.watcher, nullptr, 0);
    groupTie = GroupTie{};
    watcherPid = -1;
}

// Whether the player's path is a plain file (or nothing, which the launch reports as missing). A
// FIFO there would block the first read of it, before the window opens, and a device or a socket
// is no program either: false with the one line.
bool isPlainFileOrMissing(const PlayerPaths& paths, std::string& reason) {
    struct stat status {};
    if (stat(paths.program.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return true;
    const char* kind = S_ISFIFO(status.st_mode)   ? "a FIFO"
                       : S_ISDIR(status.st_mode)  ? "a folder"
                       : S_ISSOCK(status.st_mode) ? "a socket"
                                                  : "a device";
    reason = notStartedReason(paths, std::string("it is ") + kind + ", not a program");
    return false;
}

}  // namespace

MusicPlayer launchMusicPlayer(std::string& reason) {
    char* current = getcwd(nullptr, 0);
    if (current == nullptr) {
        reason = std::string("music player \"") + playerPath +
                 "\" not started: current directory: " + std::strerror(errno);
        return MusicPlayer{};
    }
    const PlayerPaths paths = playerPathsFrom(current, pathSeparator, playerPath, musicDirSuffix);
    std::free(current);
    if (!isPlainFileOrMissing(paths, reason)) return MusicPlayer{};
    PlayerCommand command;
    if (!playerCommand(paths, command, reason)) return MusicPlayer{};

    // Every orphan of a native player's comes back to the demo.
    if (command.preparation.empty()) orphansComeBack = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    int error = 0;
    const pid_t pid = forkPlayer(paths, command, error);
    const int processFd = pid > 0 ? openProcessDescriptor(pid) : -1;
    if (pid > 0 && processFd < 0) error = errno;
    if (processFd >= 0 && !tieTheGroup(pid, error)) {
        close(processFd);
    } else if (processFd >= 0) {
        reapWhenItEnds(processFd);
        leaveUnreaped(pid);
        followTheDemosStops(pid);
        return MusicPlayer{true, static_cast<uintptr_t>(processFd)};
    }
    if (pid > 0) {
        // Without its descriptor and its tie the player could not be ended safely: end it now.
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (orphansComeBack) endEveryChild();
    }
    reason = notStartedReason(paths, describeError(command.program, error));
    return MusicPlayer{};
}

void stopMusicPlayer(MusicPlayer musicPlayer) {
    if (!musicPlayer.started) return;
    stopFollowingTheDemo();
    // From now on the player's end is left to whoever reaps it after the demo (SIGCHLD back to its
    // default keeps the zombie for them).
    reapableDescriptor = -1;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &standard, nullptr);
    // Forced, unchecked, not waited for; the descriptor stays open until the process ends.
    sendSignalThroughDescriptor(static_cast<int>(musicPlayer.handle), SIGKILL);
    endTheGroup();
    // And every orphan that came back; the player's own end is still left to whoever reaps it.
    if (orphansComeBack) endEveryChild();
}
