// SPDX-License-Identifier: MIT
// The Wayland backend (libwayland-client, xdg-shell, wl_shm, xkbcommon): the demo's own window on
// a Wayland compositor, plain, scaled or fullscreen, as one record of platform/backend.h.
#pragma once

#include "platform/backend.h"

extern const PlatformBackend waylandBackend;

// Where the picture goes: the normal window (its --scale factor) or fullscreen.
void setWaylandTarget(WindowTarget target);
// Once the window is open, the desktop's requests to end the program (SIGINT, SIGTERM, SIGHUP)
// are close requests; closeSignal() names the one that came.
void takeCloseSignalsAsRequests();
