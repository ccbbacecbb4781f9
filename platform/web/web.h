// SPDX-License-Identifier: MIT
// What the page's script asks of the web backend beyond platform/platform.h: the browser gives no
// blocking sleep, so the frame's sleep only records its length, and the page's timer waits it out
// before it starts the next frame.
#pragma once

#include <cstdint>

// The pause the frame just drawn asked for (its sleepMilliseconds), in milliseconds, and forgets
// it; 0 when it asked for none.
int32_t takeFramePause();
