// One frame of the tile feedback three ways, side by side: ours (stepTileFeedback), the machine's
// limit for the same 578 rectangles (their rows copied with memcpy, trimmed beforehand), and SDL2's
// software blitter doing the same stage between two surfaces of the same format.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/demo.h"
#include "effects/random_source.h"
#include "effects/spark.h"
#include "effects/tile_feedback.h"
#include "gfx/surfaces.h"

namespace {

constexpr int32_t warmFrames = 700;  // a Canvas full of colour, as the demo shows it after a while

// A state with its surfaces, brought to a full picture by the demo's own frames.
DemoState warmState() {
    DemoState state{};
    setEffectParameters(state);
    state.canvas = createMemorySurface(512, 512);
    state.tileStrip = createMemorySurface(TileStripWidth, TileStripHeight);
    seedRandomSource(1);
    for (int32_t frame = 0; frame < warmFrames; ++frame) {
        stepTileFeedback(state);
        drawSpark(state);
    }
    return state;
}

void freeState(DemoState& state) {
    Surface none{};
    releaseSurfaces(none, state.tileStrip, state.canvas);
}

// The grid phase of the frame after `counter`, which it raises, as the stage itself does.
int32_t nextPhase(uint32_t& counter) {
    DemoState probe{};
    probe.frameCounter = static_cast<int32_t>(counter++);
    advanceGridPhase(probe);
    return probe.gridPhase;
}

void BM_ours(benchmark::State& run) {
    DemoState state = warmState();
    for (auto _ : run) {
        stepTileFeedback(state);
        benchmark::DoNotOptimize(state.canvas.pixels);
        benchmark::ClobberMemory();
    }
    freeState(state);
}

// The 578 copies of every phase, trimmed once, outside the timing.
struct PhaseCopies {
    std::vector<CopyRect> gather, scatter;
};

std::vector<PhaseCopies> trimmedCopies(const DemoState& state) {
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

void copyRows(Surface& to, const Surface& from, const std::vector<CopyRect>& copies) {
    for (const CopyRect& copy : copies) {
        for (int32_t row = 0; row < copy.h; ++row) {
            std::memcpy(to.pixels + (copy.dy + row) * to.pitch + copy.dx,
                        from.pixels + (copy.sy + row) * from.pitch + copy.sx,
                        static_cast<size_t>(copy.w) * 4);
        }
    }
}

void BM_limit(benchmark::State& run) {
    DemoState state = warmState();
    std::vector<PhaseCopies> phases = trimmedCopies(state);
    uint32_t counter = static_cast<uint32_t>(state.frameCounter);
    for (auto _ : run) {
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

SdlStage sdlStage(const DemoState& state) {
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
    DemoState state = warmState();
    SdlStage stage = sdlStage(state);
    uint32_t counter = static_cast<uint32_t>(state.frameCounter);
    for (auto _ : run) {
        sdlFrame(stage, nextPhase(counter));
        benchmark::DoNotOptimize(stage.canvas->pixels);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(stage.canvas);
    SDL_FreeSurface(stage.strip);
    freeState(state);
}

// The three do the same work: 64 frames of each from the same picture give the same pixels.
bool sameResults() {
    DemoState ours = warmState(), limit = warmState(), peer = warmState();
    std::vector<PhaseCopies> phases = trimmedCopies(limit);
    SdlStage stage = sdlStage(peer);
    for (int32_t frame = 0; frame < 64; ++frame) {
        stepTileFeedback(ours);
        advanceGridPhase(limit);
        copyRows(limit.tileStrip, limit.canvas, phases[limit.gridPhase].gather);
        copyRows(limit.canvas, limit.tileStrip, phases[limit.gridPhase].scatter);
        sdlFrame(stage, limit.gridPhase);
    }
    bool same = std::memcmp(ours.canvas.pixels, limit.canvas.pixels, 512 * 512 * 4) == 0;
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
            std::string name = run.run_name.function_name;
            nanoseconds[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        }
    }
};

BENCHMARK(BM_ours)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_limit)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_sdlBlit)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("One frame of the tile feedback: 578 block copies of 32 by 32 pixels.\n");
    std::printf("ours, limit and peer give the same pixels: %s\n\n", sameResults() ? "yes" : "NO");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& ns = reporter.nanoseconds;
    if (ns.count("BM_ours") && ns.count("BM_limit") && ns.count("BM_sdlBlit")) {
        std::printf("\nours  %8.1f us a frame\n", ns["BM_ours"] / 1000.0);
        std::printf("limit %8.1f us a frame (memcpy of the pre-trimmed rows)\n",
                    ns["BM_limit"] / 1000.0);
        std::printf("peer  %8.1f us a frame (SDL_BlitSurface)\n", ns["BM_sdlBlit"] / 1000.0);
        std::printf("ours / limit = %.2f (goal: 1.30 or less)\n", ns["BM_ours"] / ns["BM_limit"]);
        std::printf("ours / peer  = %.2f (goal: 1.00 or less)\n", ns["BM_ours"] / ns["BM_sdlBlit"]);
    }
    return 0;
}
