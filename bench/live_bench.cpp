// SPDX-License-Identifier: MIT
// The live frame in the real window: first an empty frame (only the 20 ms sleep and the poll), the
// limit that the fixed sleep allows, then the demo's own frame (tile feedback, present, spark,
// sleep, poll), each for many frames; prints the frame period, the frame rate, the CPU time a
// frame, the ratio of the two rates, where the drawing's time goes, and the peak resident set.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/demo.h"
#include "effects/spark.h"
#include "effects/tile_feedback.h"
#include "platform/platform.h"

namespace {

double seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

struct Figures {
    double medianMs, p99Ms, fps, cpuMsPerFrame;
};

// Runs `frames` frames, the demo's own when `draw` is set; stops early at a close request.
Figures measure(DemoState& state, int32_t frames, bool draw, bool& closed) {
    std::vector<double> periods;
    double cpuStart = seconds(CLOCK_PROCESS_CPUTIME_ID);
    double wallStart = seconds(CLOCK_MONOTONIC);
    double previous = wallStart;
    int32_t done = 0;
    while (done < frames && !closed) {
        if (draw) drawFrame(state);
        sleepMilliseconds(frameSleepMilliseconds);
        closed = pollWindowEvent() == CloseWindowEvent;
        double now = seconds(CLOCK_MONOTONIC);
        periods.push_back((now - previous) * 1000.0);
        previous = now;
        ++done;
    }
    double wall = seconds(CLOCK_MONOTONIC) - wallStart;
    double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    if (periods.empty()) return Figures{};
    return Figures{percentile(periods, 0.5), percentile(periods, 0.99), done / wall,
                   cpu * 1000.0 / done};
}

void print(const char* name, const Figures& figures) {
    std::printf("%-30s %10.3f %10.3f %8.2f %14.3f\n", name, figures.medianMs, figures.p99Ms,
                figures.fps, figures.cpuMsPerFrame);
}

}  // namespace

int main(int argc, char** argv) {
    int32_t frames = 600;
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0)
        frames = std::max(1, std::atoi(argv[2]));

    DemoState state{};
    setEffectParameters(state);
    if (!openWindow(windowTitle, state.canvasSize, state.canvasSize)) {
        std::fprintf(stderr, "kelvarine-live-bench: cannot open the window: %s\n", windowError());
        return 1;
    }
    if (!createSurfaces(state, windowNativeHandle())) {
        std::fprintf(stderr, "kelvarine-live-bench: not enough memory\n");
        closeWindow();
        return 1;
    }

    bool closed = false;
    Figures empty = measure(state, frames, false, closed);
    Figures demo = measure(state, frames, true, closed);

    // Where the drawing's time goes: the stages of the same frames, timed one by one.
    std::vector<double> stage, present, spark;
    for (int32_t frame = 0; frame < 200 && !closed; ++frame) {
        double t0 = seconds(CLOCK_MONOTONIC);
        stepTileFeedback(state);
        double t1 = seconds(CLOCK_MONOTONIC);
        presentCanvas(state);
        double t2 = seconds(CLOCK_MONOTONIC);
        drawSpark(state);
        double t3 = seconds(CLOCK_MONOTONIC);
        stage.push_back((t1 - t0) * 1000.0);
        present.push_back((t2 - t1) * 1000.0);
        spark.push_back((t3 - t2) * 1000.0);
        sleepMilliseconds(frameSleepMilliseconds);
        closed = pollWindowEvent() == CloseWindowEvent;
    }

    // The same stage back to back, with its 2.3 MB of Canvas and TileStrip warm in the caches.
    std::vector<double> warmStage;
    for (int32_t frame = 0; frame < 200; ++frame) {
        double t0 = seconds(CLOCK_MONOTONIC);
        stepTileFeedback(state);
        warmStage.push_back((seconds(CLOCK_MONOTONIC) - t0) * 1000.0);
    }

    releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
    closeWindow();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d frames each, in the real window\n", frames);
    std::printf("%-30s %10s %10s %8s %14s\n", "frame", "median ms", "p99 ms", "fps",
                "cpu ms/frame");
    print("empty (sleep and poll)", empty);
    print("demo (draw, sleep and poll)", demo);
    std::printf("demo / empty frame rate: %.4f (goal: 0.98 or more)\n", demo.fps / empty.fps);
    std::printf("p99 period, demo - empty: %.3f ms (goal: 0.5 or less)\n",
                demo.p99Ms - empty.p99Ms);
    std::printf("CPU a frame: %.3f ms (goal: 0.5 or less)\n", demo.cpuMsPerFrame);
    if (!stage.empty()) {
        std::printf("median ms a frame: tile feedback %.3f, present %.3f, spark %.4f\n",
                    percentile(stage, 0.5), percentile(present, 0.5), percentile(spark, 0.5));
        std::printf("median ms of the tile feedback back to back, caches warm: %.3f\n",
                    percentile(warmStage, 0.5));
    }
    std::printf("peak resident set: %.1f MB (goal: under 12)\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
