// SPDX-License-Identifier: MIT
// The live frame in the real window, on Linux (X11) and on Windows (Win32 and GDI, also under
// Wine): empty frames (only the 20 ms sleep and the poll, the limit that the fixed sleep allows)
// and the demo's own frames (tile feedback, present, spark, sleep, poll), alternating in runs of
// 50 so that the machine's drift falls on both alike. Prints the frame period (median and 99th
// percentile), the frame rate and the CPU time a frame of each, their ratios, where a frame's
// drawing goes, and the peak resident set. --frames N sets the frames of each kind (3000); the
// demo's own options after it choose the target (--root, --fullscreen, --scale N, ...).
#include "platform/platforms.h"

#if KELVARINE_PLATFORM_WIN32
#include <windows.h>
// clang-format off
#include <psapi.h>
// clang-format on
#elif KELVARINE_PLATFORM_LINUX
#include <sys/resource.h>
#include <time.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/tool_start.h"
#include "effects/spark.h"
#include "effects/tile_feedback.h"
#include "platform/platform.h"

namespace {

constexpr int32_t defaultFrames = 3000;
constexpr int32_t framesARun = 50;  // of one kind, before the other kind's
constexpr int32_t stageSamples = 200;

double wallMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#if KELVARINE_PLATFORM_WIN32
double cpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](FILETIME time) {
        return static_cast<double>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}
double peakResidentMb() {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}
#elif KELVARINE_PLATFORM_LINUX
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}
double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
#endif

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

// The frames of one kind: their periods, and the wall and CPU time they took.
struct Kind {
    std::vector<double> periods;
    double wall = 0, cpu = 0;
    double fps() const {
        return wall > 0 ? 1000.0 * static_cast<double>(periods.size()) / wall : 0;
    }
    double cpuAFrame() const { return periods.empty() ? 0 : cpu / periods.size(); }
};

// One run of `count` frames of a kind; false at a close request. Each period runs from the end
// of the frame before, whatever its kind, to the end of this one.
bool run(PictureState& state, bool draw, int32_t count, Kind& kind) {
    const double cpuStart = cpuMs();
    double previous = wallMs();
    for (int32_t i = 0; i < count; ++i) {
        bool closed = false;
        if (draw) {
            closed = !runFrame(state);
        } else {
            sleepMilliseconds(frameSleepMilliseconds);
            closed = pollWindowEvent() == CloseWindowEvent;
        }
        const double now = wallMs();
        kind.periods.push_back(now - previous);
        kind.wall += now - previous;
        previous = now;
        if (closed) return false;
    }
    kind.cpu += cpuMs() - cpuStart;
    return true;
}

void print(const char* name, const Kind& kind) {
    std::printf("%-30s %10.3f %10.3f %8.2f %14.3f\n", name, percentile(kind.periods, 0.5),
                percentile(kind.periods, 0.99), kind.fps(), kind.cpuAFrame());
}

// Where a frame goes: each step of frames that each follow the sleep, its median and 99th
// percentile (the steps of runFrame timed one by one), then the stage back to back with its data
// warm in the caches.
void printStages(PictureState& state) {
    std::vector<double> stage, present, spark, sleep, poll, warm;
    for (int32_t frame = 0; frame < stageSamples; ++frame) {
        const double t0 = wallMs();
        stepTileFeedback(state);
        const double t1 = wallMs();
        presentCanvas(state);
        const double t2 = wallMs();
        drawSpark(state);
        const double t3 = wallMs();
        sleepMilliseconds(frameSleepMilliseconds);
        const double t4 = wallMs();
        const bool closed = pollWindowEvent() == CloseWindowEvent;
        const double t5 = wallMs();
        stage.push_back(t1 - t0);
        present.push_back(t2 - t1);
        spark.push_back(t3 - t2);
        sleep.push_back(t4 - t3 - frameSleepMilliseconds);
        poll.push_back(t5 - t4);
        if (closed) return;
    }
    for (int32_t frame = 0; frame < stageSamples; ++frame) {
        const double t0 = wallMs();
        stepTileFeedback(state);
        warm.push_back(wallMs() - t0);
    }
    std::printf(
        "ms a frame (median / p99): tile feedback %.3f / %.3f, present %.3f / %.3f, "
        "spark %.4f / %.4f, sleep's overshoot %.3f / %.3f, poll %.3f / %.3f\n",
        percentile(stage, 0.5), percentile(stage, 0.99), percentile(present, 0.5),
        percentile(present, 0.99), percentile(spark, 0.5), percentile(spark, 0.99),
        percentile(sleep, 0.5), percentile(sleep, 0.99), percentile(poll, 0.5),
        percentile(poll, 0.99));
    std::printf("median ms of the tile feedback back to back, caches warm: %.3f\n",
                percentile(warm, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
    int32_t frames = defaultFrames;
    int first = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--frames") == 0) {
        frames = std::max(framesARun, std::atoi(argv[2]));
        first = 3;
    }
    PictureState state{};
    int exitCode = 0;
    if (!startPictureFromOptions(state, std::vector<std::string>(argv + first, argv + argc),
                                 "kelvarine-live-bench", exitCode)) {
        return exitCode;
    }
    Kind empty, demo;
    bool open = true;
    for (int32_t done = 0; done < frames && open; done += framesARun) {
        open = run(state, false, framesARun, empty) && run(state, true, framesARun, demo);
    }
    if (open) printStages(state);
    shutDown(state);

    std::printf("%d frames of each kind, alternating in runs of %d, in the real window\n", frames,
                framesARun);
    std::printf("%-30s %10s %10s %8s %14s\n", "frame", "median ms", "p99 ms", "fps",
                "cpu ms/frame");
    print("empty (sleep and poll)", empty);
    print("demo (draw, sleep and poll)", demo);
    std::printf("demo / empty frame rate: %.4f\n", demo.fps() / empty.fps());
    std::printf("p99 period, demo - empty: %.3f ms\n",
                percentile(demo.periods, 0.99) - percentile(empty.periods, 0.99));
    std::printf("CPU a frame: demo %.3f ms, empty %.3f ms\n", demo.cpuAFrame(), empty.cpuAFrame());
    std::printf("peak resident set: %.1f MB\n", peakResidentMb());
    return 0;
}
