// SPDX-License-Identifier: MIT
// Messages and text on POSIX desktops: standard error and standard output, as a terminal or the
// desktop's log shows them. No window of ours carries a message. Standard error is written without
// blocking: a pipe or a terminal through a description of its own opened non-blocking (so that
// the demo's parent and its player keep theirs as they were), a socket with sends that do not
// wait, and each message waits for room within a bound. A reader that stopped reading then costs
// the demo a second once, never its shutdown.
#include "platform/posix/messages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

#include "platform/platform.h"
#include "platform/posix/clock.h"

namespace {

constexpr int messageBoundMilliseconds = 1000;

// How standard error is written: through `descriptor` (2, or a non-blocking one of our own onto
// the same pipe or terminal), by send when it is a socket; `waited` once a bound has run out.
int descriptor = STDERR_FILENO;
bool bySend = false;
volatile sig_atomic_t waited = 0;

ssize_t writeSome(const char* text, size_t length) {
    return bySend ? send(descriptor, text, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                  : write(descriptor, text, length);
}

// The standard stream `stream`, opened on /dev/null when it is closed.
void openWhenClosed(int stream) {
    if (fcntl(stream, F_GETFD) >= 0 || errno != EBADF) return;
    const int nowhere = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (nowhere >= 0 && nowhere != stream) {
        dup2(nowhere, stream);
        close(nowhere);
    }
}

// stderr's writes, through writeMessage.
ssize_t writeThroughBound(void* /*cookie*/, const char* text, size_t length) {
    return writeMessage(text, length) ? static_cast<ssize_t>(length) : -1;
}

}  // namespace

void guardStandardStreams() {
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) openWhenClosed(stream);
    struct stat status {};
    if (fstat(STDERR_FILENO, &status) != 0) return;
    if (S_ISSOCK(status.st_mode)) {
        bySend = true;
    } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
        // A regular file keeps the shared description: its offset is the one the parent writes at.
        const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own >= 0) descriptor = own;
    }
    if (!bySend && descriptor == STDERR_FILENO) return;
    // glibc's standard streams are plain variables: stderr itself now writes within the bound.
    if (std::FILE* bounded =
            fopencookie(nullptr, "w", {nullptr, writeThroughBound, nullptr, nullptr})) {
        setvbuf(bounded, nullptr, _IOLBF, BUFSIZ);
        stderr = bounded;
    }
}

bool writeMessage(const char* text, size_t length) {
    const int64_t deadline = monotonicMilliseconds() + messageBoundMilliseconds;
    while (length > 0) {
        const ssize_t written = writeSome(text, length);
        if (written > 0) {
            text += written;
            length -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const int64_t left = deadline - monotonicMilliseconds();
        if (waited || left <= 0) {
            waited = 1;
            return true;
        }
        pollfd room{descriptor, POLLOUT, 0};
        poll(&room, 1, static_cast<int>(left));
    }
    return true;
}

void showMessage(const char* title, const char* text, uint64_t /*ownerWindow*/,
                 MessageKind /*kind*/) {
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}

std::FILE* textStream(bool error) { return error ? stderr : stdout; }
