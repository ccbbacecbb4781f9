// SPDX-License-Identifier: MIT
// The monotonic clock in milliseconds, for the bounded waits of the POSIX code. Async-signal-safe.
#pragma once

#include <time.h>

#include <cstdint>

// Milliseconds of CLOCK_MONOTONIC.
inline int64_t monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}
