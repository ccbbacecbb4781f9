// The tile feedback stage.
#include "effects/tile_feedback.h"

#include "gfx/surfaces.h"

void advanceGridPhase(DemoState& state) {
    state.gridPhase = 0;
    // The counter wraps modulo 2^32; unsigned arithmetic keeps that defined.
    uint32_t counter = static_cast<uint32_t>(state.frameCounter) + 1u;
    state.frameCounter = static_cast<int32_t>(counter);
    for (int32_t bit = 0; bit < 5; ++bit) {
        state.gridPhase = 2 * state.gridPhase + static_cast<int32_t>((counter >> bit) & 1u);
    }
}

void gatherTiles(DemoState& state) {
    const int32_t g = state.gridPhase;
    int32_t stripCursor = 0;
    for (int32_t r = 0; r < tileGridSize; ++r) {
        for (int32_t c = 0; c < tileGridSize; ++c) {
            int32_t xs =
                state.tileSize * c + g + (tileGridLast - r) * state.skewA + c * state.skewB;
            int32_t ys =
                state.tileSize * r + g + c * state.skewA - (tileGridLast - r) * state.skewB;
            blockCopy(state.tileStrip, stripCursor, 0, tileEdge, tileEdge, state.canvas, xs, ys);
            stripCursor += tileEdge;
        }
    }
}

void scatterTiles(DemoState& state) {
    const int32_t g = state.gridPhase;
    int32_t stripCursor = 0;
    for (int32_t r = 0; r < tileGridSize; ++r) {
        for (int32_t c = 0; c < tileGridSize; ++c) {
            int32_t xd = state.tileSize * c + g + tileGridCentre * state.skewA +
                         tileGridCentre * state.skewB;
            int32_t yd = state.tileSize * r + g + tileGridCentre * state.skewA -
                         tileGridCentre * state.skewB;
            blockCopy(state.canvas, xd, yd, tileEdge, tileEdge, state.tileStrip, stripCursor, 0);
            stripCursor += tileEdge;
        }
    }
}

void stepTileFeedback(DemoState& state) {
    advanceGridPhase(state);
    gatherTiles(state);
    scatterTiles(state);
}
