// The frame's sleep on POSIX: nanosleep has nanosecond resolution, and a signal that interrupts it
// does not shorten it.
#include <time.h>

#include <cerrno>

#include "platform/platform.h"

void sleepMilliseconds(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
