// SPDX-License-Identifier: MIT
// The signals the demo relies on to end. They are unblocked at start: a mask inherited with them
// blocked (from a program that blocks them for its own reasons and starts the demo) would leave it
// to be ended by SIGKILL alone, and the bound on a display that stopped answering would never
// fire. Once a window is open the close signals are close requests, and the first of them arms
// that bound.
#include "platform/posix/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

namespace {

constexpr unsigned closeGraceSeconds = 2;  // for the shutdown after a close signal
constexpr unsigned busyGraceSeconds = 1;   // more, each time the grace ends amid our own work

// The close signal that has come (0 until one does), and the line that says the display stopped
// answering, made while it still can be.
volatile sig_atomic_t closeSignalNumber = 0;
volatile sig_atomic_t ownWork = 0;
char stuckLine[600];
size_t stuckLineLength = 0;

void takeCloseSignal(int signalNumber) {
    if (closeSignalNumber) return;
    closeSignalNumber = signalNumber;
    alarm(closeGraceSeconds);
}

// The grace has run out: the demo is stuck on a display that does not answer, unless it is amid
// its own work, which is then given a little longer.
void reportStuckDisplay(int /*signal*/) {
    if (ownWork) {
        alarm(busyGraceSeconds);
        return;
    }
    ssize_t ignored = write(STDERR_FILENO, stuckLine, stuckLineLength);
    (void)ignored;
    _exit(1);
}

}  // namespace

void unblockEndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGCHLD}) sigaddset(&ending, number);
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

int closeSignal() { return closeSignalNumber; }

bool closeSignalled() { return closeSignalNumber != 0; }

void beginOwnWork() { ownWork = 1; }

void endOwnWork() { ownWork = 0; }

void takeCloseSignalsAsRequests(const char* stuckDisplayLine) {
    std::strncpy(stuckLine, stuckDisplayLine, sizeof stuckLine - 1);
    stuckLine[sizeof stuckLine - 1] = '\0';
    stuckLineLength = std::strlen(stuckLine);
    struct sigaction stuck {};
    stuck.sa_handler = reportStuckDisplay;
    sigemptyset(&stuck.sa_mask);
    sigaction(SIGALRM, &stuck, nullptr);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = takeCloseSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
}
