// SPDX-License-Identifier: MIT
// What every POSIX window backend shares about ending: the close signals (SIGINT, SIGTERM,
// SIGHUP) taken as close requests once a window is open, and the bound on a display that stopped
// answering: after a close signal the shutdown has a grace to end the process, else the process
// says so in one line and exits 1 (everything it started ended first); the same bound on a display's
// first answer at start.
// closeSignal() and unblockEndingSignals() of platform.h are here too.
#pragma once

// From now on SIGINT, SIGTERM and SIGHUP are close requests (one that the demo was started with
// ignored stays ignored); the first arms the bound. `stuckDisplayLine` is what the bound writes
// to standard error, a whole line; it is copied.
void takeCloseSignalsAsRequests(const char* stuckDisplayLine);
// Whether a close signal has come; the poll takes it as a close request.
bool closeSignalled();
// How long a display (an X server, a Wayland compositor) has for its first answer at start.
constexpr unsigned firstAnswerSeconds = 5;
// The first exchange with a display at start (the connection's set-up) runs between these two: if
// the display has not answered within firstAnswerSeconds, `silentDisplayLine` (a whole line,
// copied) is written to standard error and the process exits 1, as when a display stops answering
// later.
void boundFirstExchange(const char* silentDisplayLine);
void endFirstExchange();
// Work of the demo's own that waits for no server (drawing a large scaled picture) runs between
// these two: the bound is not judged to run out amid it, but given a little longer.
void beginOwnWork();
void endOwnWork();
