// SPDX-License-Identifier: MIT
// The player's group stopped and continued with the demo. A stop signal stops the group, then the
// demo by SIGSTOP from within the handler; the SIGCONT that continues the demo (a shell's fg or
// bg) continues the group. A SIGSTOP, which the demo cannot see, the watcher of the group sees
// in the demo's state at its next look: it stops the rest of the group (SIGTSTP), and continues
// it once the demo runs again. The group's number
// stays the player's while it is followed: its watcher keeps it (music_player_posix.cpp).
#include "player/follow_stops_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int stopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int lookMilliseconds = 500;  // between the watcher's looks at the demo's state

volatile sig_atomic_t followedGroup = 0;

void stopWithTheDemo(int /*signal*/) {
    const int saved = errno;
    if (followedGroup > 0) kill(-static_cast<pid_t>(followedGroup), SIGSTOP);
    kill(getpid(), SIGSTOP);
    errno = saved;
}

void continueWithTheDemo(int /*signal*/) {
    const int saved = errno;
    if (followedGroup > 0) kill(-static_cast<pid_t>(followedGroup), SIGCONT);
    errno = saved;
}

void handle(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

// Whether the process whose /proc stat file is `path` is stopped (state T).
bool isStopped(const char* path) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char text[512];
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0) return false;
    text[length] = '\0';
    const char* end = std::strrchr(text, ')');
    return end != nullptr && end[1] == ' ' && end[2] == 'T';
}

}  // namespace

void awaitTheDemosEnd(int watcherEnd, pid_t group) {
    // The watcher stays awake: it stops the others by SIGTSTP, which it ignores itself, and so
    // sees the demo continued, also one continued before its stop came.
    signal(SIGTSTP, SIG_IGN);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(getppid()));
    bool stopped = false;
    for (;;) {
        pollfd end{watcherEnd, POLLIN, 0};
        const int ready = poll(&end, 1, lookMilliseconds);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return;
        if (ready != 0) continue;
        const bool demoStopped = isStopped(path);
        if (demoStopped == stopped) continue;
        kill(-group, demoStopped ? SIGTSTP : SIGCONT);
        stopped = demoStopped;
        // A demo continued between the look and the stop: the group goes on at once.
        if (stopped && !isStopped(path)) {
            kill(-group, SIGCONT);
            stopped = false;
        }
    }
}

void followTheDemosStops(pid_t group) {
    followedGroup = group;
    for (int number : stopSignals) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        handle(number, stopWithTheDemo);
    }
    handle(SIGCONT, continueWithTheDemo);
}

void stopFollowingTheDemo() {
    if (followedGroup == 0) return;
    followedGroup = 0;
    for (int number : stopSignals) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        handle(number, SIG_DFL);
    }
    handle(SIGCONT, SIG_DFL);
}
