// SPDX-License-Identifier: MIT
// The demo's children, read from /proc/self/task/PID/children (the main thread's, which starts
// them and to which the kernel brings the orphans of a subreaper), and their forced end. Written
// with system calls alone, for the exits made from a signal handler.
#include "platform/posix/children.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "platform/posix/clock.h"

namespace {

constexpr int endRounds = 16;  // orphans brought back by one round end in the next
constexpr int endWaitMilliseconds = 500;

volatile sig_atomic_t spared = 0;

// "/proc/self/task/PID/children" for the main thread, written by hand.
void childrenPath(char (&path)[64]) {
    const char head[] = "/proc/self/task/";
    const char tail[] = "/children";
    char digits[16];
    int count = 0;
    for (unsigned long pid = static_cast<unsigned long>(getpid()); pid > 0 || count == 0;
         pid /= 10) {
        digits[count++] = static_cast<char>('0' + pid % 10);
    }
    int at = 0;
    for (const char* c = head; *c != '\0'; ++c) path[at++] = *c;
    while (count > 0) path[at++] = digits[--count];
    for (const char* c = tail; *c != '\0'; ++c) path[at++] = *c;
    path[at] = '\0';
}

// Whether the child has ended: reaped now, or, for the one spared, ended and left unreaped.
bool hasEnded(pid_t child) {
    if (child != spared) return waitpid(child, nullptr, WNOHANG) != 0;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
}

void pauseOneMillisecond() {
    timespec step{0, 1000000};
    nanosleep(&step, nullptr);
}

}  // namespace

int listChildren(pid_t* children, int capacity) {
    char path[64];
    childrenPath(path);
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[4096];
    ssize_t length = 0;
    ssize_t got;
    while (length < static_cast<ssize_t>(sizeof text) &&
           (got = read(file, text + length, sizeof text - static_cast<size_t>(length))) != 0) {
        if (got < 0) break;
        length += got;
    }
    close(file);
    int count = 0;
    pid_t pid = 0;
    for (ssize_t i = 0; i < length && count < capacity; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            pid = pid * 10 + (text[i] - '0');
        } else if (pid > 0) {
            children[count++] = pid;
            pid = 0;
        }
    }
    // A number the end of the text cut is left out: it may be another process's.
    return count;
}

void leaveUnreaped(pid_t child) { spared = child; }

namespace {

// The rounds of endEveryChild.
void endInRounds() {
    const int64_t deadline = monotonicMilliseconds() + endWaitMilliseconds;
    for (int round = 0; round < endRounds; ++round) {
        pid_t children[mostChildren];
        const int count = listChildren(children, mostChildren);
        bool anyLeft = false;
        for (int i = 0; i < count; ++i) anyLeft = anyLeft || !hasEnded(children[i]);
        if (!anyLeft) return;
        // A child's number, and the number of a group it leads, are ours until it is reaped.
        for (int i = 0; i < count; ++i) {
            if (getpgid(children[i]) == children[i]) kill(-children[i], SIGKILL);
            kill(children[i], SIGKILL);
        }
        // Each child has ended, and what it started come back, before the next look.
        for (int i = 0; i < count; ++i) {
            while (!hasEnded(children[i])) {
                if (monotonicMilliseconds() > deadline) return;
                pauseOneMillisecond();
            }
        }
    }
}

}  // namespace

void endEveryChild() {
    sigset_t childSignal, before;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childSignal, &before);
    endInRounds();
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void endEveryChildBeforeExit() {
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childSignal, nullptr);
    endInRounds();
}
