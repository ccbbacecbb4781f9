// SPDX-License-Identifier: MIT
// The renderer's progress line on standard error, where that is a terminal and --quiet is not
// given: how far the work has come, rewritten in place.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>

#include "render/render_arguments.h"

struct Progress {
    bool enabled;  // standard error is a terminal, and the options do not ask for quiet
    int64_t total;
    std::chrono::steady_clock::time_point start, last;
};

// The progress of `total` frames, from now.
Progress startProgress(const RenderOptions& options, int64_t total);
// `done` counts the frames finished: drawn, for those before the first written; written, after.
void showProgress(Progress& progress, int64_t done);
// The line taken off the terminal, if one stands there.
void endProgress();
// In a signal handler: the line, if one stands there, ended, so that the shell's prompt comes on
// a line of its own. Async-signal-safe.
void endProgressOnSignal();
