// SPDX-License-Identifier: MIT
// The renderer's progress line on a terminal: after the first second, ten times a second at most,
// the frame it has come to, the rate and the time left, rewritten in place; gone at the end.
#include "render/render_progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr const char* programName = "kelvarine-render";
constexpr double progressAfterSeconds = 1.0;  // shorter work shows no progress
constexpr double progressEverySeconds = 0.1;

// Whether a progress line stands on the terminal: for its end, and for an interrupt to end it.
volatile std::sig_atomic_t progressOnTheTerminal = 0;

}  // namespace

Progress startProgress(const RenderOptions& options, int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    return Progress{!options.quiet && isatty(STDERR_FILENO) != 0, total, now, now};
}

// `done` counts the frames finished: drawn, for those before the first written; written, after.
void showProgress(Progress& progress, int64_t done) {
    if (!progress.enabled) return;
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - progress.start).count();
    if (elapsed < progressAfterSeconds ||
        std::chrono::duration<double>(now - progress.last).count() < progressEverySeconds) {
        return;
    }
    progress.last = now;
    progressOnTheTerminal = 1;
    const double rate = done / elapsed;
    const double left = rate > 0 ? (progress.total - done) / rate : 0;
    std::fprintf(stderr, "\r\033[K%s: frame %lld of %lld, %.0f frames/s, %.0f s left", programName,
                 static_cast<long long>(done), static_cast<long long>(progress.total), rate, left);
    std::fflush(stderr);
}

void endProgress() {
    if (progressOnTheTerminal) std::fputs("\r\033[K", stderr);
    progressOnTheTerminal = 0;
}

void endProgressOnSignal() {
    if (progressOnTheTerminal) {
        ssize_t ignored = write(STDERR_FILENO, "\n", 1);  // the shell's prompt on a line of its own
        (void)ignored;
    }
}
