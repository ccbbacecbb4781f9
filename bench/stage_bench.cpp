// SPDX-License-Identifier: MIT
// One frame of the tile feedback, side by side: ours (stepTileFeedback, the one-pass stage), the
// two plain passes it replaces (gatherTiles, scatterTiles), the same 578 rectangles trimmed
// beforehand and copied row by row with memcpy, one memcpy of the whole Canvas (the least a frame
// that touches every pixel can cost), and SDL2's software blitter doing the two passes between two
// surfaces of the same format. Each is timed after a sleep as long as the demo's, with its data
// gone cold as it is in the demo, and back to back.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/demo.h"
#include "effects/random_source.h"
#include "effects/spark.h"
#include "effects/tile_feedback.h"
#include "gfx/surfaces.h"

namespace {

constexpr int32_t warmFrames = 700;  // a Canvas full of colour, as the demo shows it after a while

// A state with its surfaces, brought to a full picture by the demo's own frames.
PictureState warmState() {
    PictureState state{};
    setEffectParameters(state);
    state.canvas = allocateSurface(512, 512);
    state.tileStrip = allocateSurface(TileStripWidth, TileStripHeight);
    seedRandomSource(1);
    for (int32_t frame = 0; frame < warmFrames; ++frame) {
        stepTileFeedback(state);
        drawSpark(state);
    }
    return state;
}

void freeState(PictureState& state) {
    freeSurface(state.tileStrip);
    freeSurface(state.canvas);
}

// The demo sleeps 20 ms between two frames; other work on the machine evicts the stage's data
// meanwhile. With `cold`, every timed frame follows such a sleep, outside the timing.
void pause(benchmark::State& run, bool cold) {
    if (!cold) return;
    run.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.ResumeTiming();
}

// The grid phase of the frame after `counter`, which it raises, as the stage itself does.
int32_t nextPhase(uint32_t& counter) {
    PictureState probe{};
    probe.frameCounter = static_cast<int32_t>(counter++);
    advanceGridPhase(probe);
    return probe.gridPhase;
}

void BM_ours(benchmark::State& run) {
    PictureState state = warmState();
    for (auto _ : run) {
        pause(run, run.range(0) != 0);
        stepTileFeedback(state);
        benchmark::DoNotOptimize(state.canvas.pixels);
        benchmark::ClobberMemory();
    }
    freeState(state);
}

// The 578 copies of every phase, trimmed once, outside the timing.
struct PhaseCopies {
    std::vector<TrimmedCopy> gather, scatter;
};

std::vector<PhaseCopies> trimmedCopies(const PictureState& state) {
    std::vector<PhaseCopies> phases(32);
    for (int32_t g = 0; g < 32; ++g) {
        for (int32_t r = 0; r < 17; ++r) {
            for (int32_t c = 0; c < 17; ++c) {
                int32_t slot = 32 * (17 * r + c);
                phases[g].gather.push_back(trimBlockCopy(state.tileStrip, slot, 0, 32, 32,
                                                         state.canvas, 31 * c - r + 16 + g,
                                                         31 * r + c + 16 + g));
                phases[g].scatter.push_back(trimBlockCopy(state.canvas, 32 * c + g, 32 * r + 16 + g,
                                                          32, 32, state.tileStrip, slot, 0));
            }
        }
    }
    return phases;
}

void copyRows(Surface& to, const Surface& from, const std::vector<TrimmedCopy>& copies) {
    for (const TrimmedCopy& copy : copies) {
        for (int32_t row = 0; row < copy.h; ++row) {
            std::memcpy(to.pixels + (copy.dy + row) * to.pitch + copy.dx,
                        from.pixels + (copy.sy + row) * from.pitch + copy.sx,
                        static_cast<size_t>(copy.w) * 4);
        }
    }
}

void BM_twoPasses(benchmark::State& run) {
    PictureState state = warmState();
    for (auto _ : run) {
        pause(run, run.range(0) != 0);
        advanceGridPhase(state);
        gatherTiles(state);
        scatterTiles(state);
        benchmark::DoNotOptimize(state.canvas.pixels);
        benchmark::ClobberMemory();
    }
    freeState(state);
}

void BM_canvasMemcpy(benchmark::State& run) {
    PictureState state = warmState();
    Surface copy = allocateSurface(512, 512);
    for (auto _ : run) {
        pause(run, run.range(0) != 0);
        std::memcpy(copy.pixels, state.canvas.pixels, 512 * 512 * 4);
        benchmark::DoNotOptimize(copy.pixels);
        benchmark::ClobberMemory();
    }
    freeSurface(copy);
    freeState(state);
}

void BM_limit(benchmark::State& run) {
    PictureState state = warmState();
    std::vector<PhaseCopies> phases = trimmedCopies(state);
    uint32_t counter = static_cast<uint32_t>(state.frameCounter);
    for (auto _ : run) {
        pause(run, run.range(0) != 0);
        const PhaseCopies& copies = phases[nextPhase(counter)];
        copyRows(state.tileStrip, state.canvas, copies.gather);
        copyRows(state.canvas, state.tileStrip, copies.scatter);
        benchmark::DoNotOptimize(state.canvas.pixels);
        benchmark::ClobberMemory();
    }
    freeState(state);
}

struct SdlStage {
    SDL_Surface* canvas;
    SDL_Surface* strip;
};

SdlStage sdlStage(const PictureState& state) {
    SdlStage stage{SDL_CreateRGBSurfaceWithFormat(0, 512, 512, 32, SDL_PIXELFORMAT_XBGR8888),
                   SDL_CreateRGBSurfaceWithFormat(0, TileStripWidth, TileStripHeight, 32,
                                                  SDL_PIXELFORMAT_XBGR8888)};
    SDL_SetSurfaceBlendMode(stage.canvas, SDL_BLENDMODE_NONE);
    SDL_SetSurfaceBlendMode(stage.strip, SDL_BLENDMODE_NONE);
    for (int32_t y = 0; y < 512; ++y) {
        std::memcpy(static_cast<uint8_t*>(stage.canvas->pixels) + y * stage.canvas->pitch,
                    state.canvas.pixels + y * 512, 512 * 4);
    }
    for (int32_t y = 0; y < TileStripHeight; ++y) {
        std::memcpy(static_cast<uint8_t*>(stage.strip->pixels) + y * stage.strip->pitch,
                    state.tileStrip.pixels + y * TileStripWidth, TileStripWidth * 4);
    }
    return stage;
}

void sdlFrame(SdlStage& stage, int32_t g) {
    for (int32_t r = 0; r < 17; ++r) {
        for (int32_t c = 0; c < 17; ++c) {
            SDL_Rect from{31 * c - r + 16 + g, 31 * r + c + 16 + g, 32, 32};
            SDL_Rect to{32 * (17 * r + c), 0, 32, 32};
            SDL_BlitSurface(stage.canvas, &from, stage.strip, &to);
        }
    }
    for (int32_t r = 0; r < 17; ++r) {
        for (int32_t c = 0; c < 17; ++c) {
            SDL_Rect from{32 * (17 * r + c), 0, 32, 32};
            SDL_Rect to{32 * c + g, 32 * r + 16 + g, 32, 32};
            SDL_BlitSurface(stage.strip, &from, stage.canvas, &to);
        }
    }
}

void BM_sdlBlit(benchmark::State& run) {
    PictureState state = warmState();
    SdlStage stage = sdlStage(state);
    uint32_t counter = static_cast<uint32_t>(state.frameCounter);
    for (auto _ : run) {
        pause(run, run.range(0) != 0);
        sdlFrame(stage, nextPhase(counter));
        benchmark::DoNotOptimize(stage.canvas->pixels);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(stage.canvas);
    SDL_FreeSurface(stage.strip);
    freeState(state);
}

// They do the same work: 64 frames of each from the same picture give the same pixels.
bool sameResults() {
    PictureState ours = warmState(), limit = warmState(), peer = warmState(), passes = warmState();
    std::vector<PhaseCopies> phases = trimmedCopies(limit);
    SdlStage stage = sdlStage(peer);
    for (int32_t frame = 0; frame < 64; ++frame) {
        stepTileFeedback(ours);
        advanceGridPhase(passes);
        gatherTiles(passes);
        scatterTiles(passes);
        advanceGridPhase(limit);
        copyRows(limit.tileStrip, limit.canvas, phases[limit.gridPhase].gather);
        copyRows(limit.canvas, limit.tileStrip, phases[limit.gridPhase].scatter);
        sdlFrame(stage, limit.gridPhase);
    }
    bool same = std::memcmp(ours.canvas.pixels, limit.canvas.pixels, 512 * 512 * 4) == 0 &&
                std::memcmp(ours.canvas.pixels, passes.canvas.pixels, 512 * 512 * 4) == 0;
    for (int32_t y = 0; y < 512 && same; ++y) {
        same = std::memcmp(ours.canvas.pixels + y * 512,
                           static_cast<uint8_t*>(stage.canvas->pixels) + y * stage.canvas->pitch,
                           512 * 4) == 0;
    }
    SDL_FreeSurface(stage.canvas);
    SDL_FreeSurface(stage.strip);
    freeState(ours);
    freeState(limit);
    freeState(peer);
    freeState(passes);
    return same;
}

// Prints the usual table and keeps each benchmark's time per frame for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> nanoseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name + "/" + run.run_name.args;
            nanoseconds[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        }
    }
};

// Argument 1: after a 20 ms sleep (cold), for a fixed number of frames since every one costs the
// sleep too; 0: back to back (warm).
constexpr int64_t coldFrames = 250;
BENCHMARK(BM_ours)->Arg(1)->Iterations(coldFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_twoPasses)->Arg(1)->Iterations(coldFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_twoPasses)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_limit)->Arg(1)->Iterations(coldFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_limit)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_canvasMemcpy)->Arg(1)->Iterations(coldFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_canvasMemcpy)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_sdlBlit)->Arg(1)->Iterations(coldFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sdlBlit)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("One frame of the tile feedback: 578 block copies of 32 by 32 pixels.\n");
    if (!sameResults()) {
        std::printf(
            "ours, the two passes, the trimmed memcpy and SDL do NOT give the same pixels\n");
        return 1;
    }
    std::printf("ours, the two passes, the trimmed memcpy and SDL give the same pixels\n\n");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& ns = reporter.nanoseconds;
    for (const char* args : {"/1", "/0"}) {
        auto get = [&](const char* name) { return ns[std::string(name) + args] / 1000.0; };
        std::printf("\n%s:\n", args[1] == '1' ? "after a 20 ms sleep (as in the demo)"
                                              : "back to back (caches warm)");
        std::printf("  ours (one pass)       %8.1f us a frame\n", get("BM_ours"));
        std::printf("  two passes            %8.1f us a frame\n", get("BM_twoPasses"));
        std::printf("  trimmed memcpy        %8.1f us a frame (the two passes' rows, no trims)\n",
                    get("BM_limit"));
        std::printf("  memcpy of the Canvas  %8.1f us a frame\n", get("BM_canvasMemcpy"));
        std::printf("  SDL_BlitSurface       %8.1f us a frame\n", get("BM_sdlBlit"));
        std::printf("  ours / two passes = %.2f, ours / SDL = %.2f\n",
                    get("BM_ours") / get("BM_twoPasses"), get("BM_ours") / get("BM_sdlBlit"));
    }
    return 0;
}
