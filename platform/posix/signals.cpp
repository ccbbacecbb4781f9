// SPDX-License-Identifier: MIT
// The signals the demo relies on to end. They are unblocked at start: a mask inherited with them
// blocked (from a program that blocks them for its own reasons and starts the demo) would leave it
// to be ended by SIGKILL alone, and the bound on a display that stopped answering would never
// fire. Once a window is open the close signals are close requests, and the first of them arms
// that bound. The bounds run on a timer of the demo's own, which says so in the SIGALRM it sends:
// a SIGALRM from anyone else is not taken for the bound's end.
#include "platform/posix/signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "platform/platform.h"
#include "platform/posix/children.h"
#include "platform/posix/messages.h"

namespace {

constexpr unsigned closeGraceSeconds = 2;  // for the shutdown after a close signal
constexpr unsigned busyGraceSeconds = 1;   // more, each time the grace ends amid our own work

// The close signal that has come (0 until one does), and the lines that say the display did not
// answer at start or stopped answering later, made while they still can be.
volatile sig_atomic_t closeSignalNumber = 0;
volatile sig_atomic_t ownWork = 0;
volatile sig_atomic_t inFirstExchange = 0;
char stuckLine[600];
size_t stuckLineLength = 0;
char silentLine[600];
size_t silentLineLength = 0;

// The bound's timer, made once; its SIGALRM carries the timer's own mark. Where none can be made,
// alarm() stands in.
timer_t boundTimer;
bool boundTimerMade = false;
int boundTimerMark;

void keepLine(char (&line)[600], size_t& length, const char* text) {
    std::strncpy(line, text, sizeof line - 1);
    line[sizeof line - 1] = '\0';
    length = std::strlen(line);
}

// Starts the bound's timer for `seconds` (0 stops it). Async-signal-safe.
void armBound(unsigned seconds) {
    if (!boundTimerMade) {
        alarm(seconds);
        return;
    }
    itimerspec after{};
    after.it_value.tv_sec = static_cast<time_t>(seconds);
    timer_settime(boundTimer, 0, &after, nullptr);
}

// The bound ran out: before the first answer of the display, or after a close signal. In either
// case everything the demo started ends before the line, which waits for no reader.
[[noreturn]] void exitOver(const char* line, size_t length) {
    endEveryChildBeforeExit();
    writeMessage(line, length);
    _exit(1);
}

// SIGALRM: the bound ran out, if it is the timer's own. After a close signal the demo is stuck on
// a display that does not answer, unless it is amid its own work, which is given a little longer.
void boundRanOut(int /*signal*/, siginfo_t* info, void* /*context*/) {
    // Only the kernel sends SIGALRM for alarm(), the fallback where no timer could be made.
    const bool ours = boundTimerMade
                          ? info->si_code == SI_TIMER && info->si_value.sival_ptr == &boundTimerMark
                          : info->si_code == SI_KERNEL;
    if (!ours) return;
    if (inFirstExchange) exitOver(silentLine, silentLineLength);
    if (ownWork) {
        armBound(busyGraceSeconds);
        return;
    }
    exitOver(stuckLine, stuckLineLength);
}

// The timer and its handler, once.
void makeBoundTimer() {
    if (boundTimerMade) return;
    struct sigaction bound {};
    bound.sa_sigaction = boundRanOut;
    bound.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&bound.sa_mask);
    sigaction(SIGALRM, &bound, nullptr);
    sigevent expiry{};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    expiry.sigev_value.sival_ptr = &boundTimerMark;
    boundTimerMade = timer_create(CLOCK_MONOTONIC, &expiry, &boundTimer) == 0;
}

void takeCloseSignal(int signalNumber) {
    if (closeSignalNumber) return;
    closeSignalNumber = signalNumber;
    armBound(closeGraceSeconds);
}

}  // namespace

void unblockEndingSignals() {
    guardStandardStreams();
    sigset_t ending;
    sigemptyset(&ending);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGCHLD}) sigaddset(&ending, number);
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

int closeSignal() { return closeSignalNumber; }

bool closeSignalled() { return closeSignalNumber != 0; }

void beginOwnWork() { ownWork = 1; }

void endOwnWork() { ownWork = 0; }

void boundFirstExchange(const char* silentDisplayLine) {
    keepLine(silentLine, silentLineLength, silentDisplayLine);
    makeBoundTimer();
    inFirstExchange = 1;
    armBound(firstAnswerSeconds);
}

void endFirstExchange() {
    armBound(0);
    inFirstExchange = 0;
}

void takeCloseSignalsAsRequests(const char* stuckDisplayLine) {
    keepLine(stuckLine, stuckLineLength, stuckDisplayLine);
    makeBoundTimer();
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
