// SPDX-License-Identifier: MIT
// The demo's own child processes: what it started (the music player and the watcher of its group)
// and, where the demo is the subreaper of what it starts, every orphan of theirs that came back to
// it, whatever its session or group.
#pragma once

#include <sys/types.h>

// The most children the demo lists at once (the player, its watcher and their orphans).
constexpr int mostChildren = 64;

// Up to `capacity` of the demo's children, alive or ended and not yet reaped; how many were put in
// `children`. None where /proc does not list them. Async-signal-safe.
int listChildren(pid_t* children, int capacity);
// The child whose end is left to whoever reaps it after the demo (the music player): the end of
// every child waits until it has ended but leaves it unreaped. 0 for none.
void leaveUnreaped(pid_t child);
// Kills every child by force, each with its process group where it leads one, and reaps them but
// the one left unreaped, again while killing them brings orphans back; waits half a second at
// most; no handler of SIGCHLD reaps the one left unreaped meanwhile. Async-signal-safe.
void endEveryChild();
// The same just before the process exits: SIGCHLD stays blocked, so that no handler reaps the one
// left unreaped after it either.
void endEveryChildBeforeExit();
