// SPDX-License-Identifier: MIT
// The frame's sleep on POSIX: nanosleep, with the thread's timer slack set to 1 ns so that the
// kernel does not add its default 50 us to every wake-up; a signal that interrupts it does not
// shorten it.
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

#include "platform/platform.h"

void sleepMilliseconds(int32_t milliseconds) {
    static bool slackSet = false;
    if (!slackSet) {
        prctl(PR_SET_TIMERSLACK, 1ul);
        slackSet = true;
    }
    if (milliseconds <= 0) return;
    timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
