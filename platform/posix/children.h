// SPDX-License-Identifier: MIT
// The demo's own child processes: what it started (the music player and the watcher of its group)
// and, where the demo is the subreaper of what it starts, every orphan of theirs that came back to
// it, whatever its session or group.
#pragma once

#include <sys/types.h>

// Up to `capacity` of the demo's children, alive or ended and not yet reaped; how many were put in
// `children`. None where /proc does not list them. Async-signal-safe.
int listChildren(pid_t* children, int capacity);
// Kills every child by force, each with its process group where it leads one, and reaps them,
// again while killing them brings orphans back; waits half a second at most. `spared`, when one
// of them, is waited for until it has ended but left unreaped. Async-signal-safe.
void endEveryChild(pid_t spared = 0);
