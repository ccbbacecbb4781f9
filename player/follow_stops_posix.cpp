// SPDX-License-Identifier: MIT
// The player's group stopped and continued with the demo. A stop signal stops the group, then the
// demo by SIGSTOP from within the handler; the SIGCONT that continues the demo (a shell's fg or
// bg) continues the group. The group's number stays the player's while it is followed: its
// watcher keeps it (music_player_posix.cpp).
#include "player/follow_stops_posix.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

constexpr int stopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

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

}  // namespace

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
