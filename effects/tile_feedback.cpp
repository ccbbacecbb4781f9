// SPDX-License-Identifier: MIT
// The tile feedback stage.
#include "effects/tile_feedback.h"

#include <algorithm>
#include <cstddef>

#include "gfx/surfaces.h"

namespace {

// The corners of block (r, c)'s source in the Canvas and destination in the Canvas.
struct BlockCorners {
    int32_t xs, ys, xd, yd;
};

BlockCorners blockCorners(const PictureState& state, int32_t r, int32_t c) {
    const int32_t g = state.gridPhase;
    return BlockCorners{
        state.tileSize * c + g + (tileGridLast - r) * state.skewA + c * state.skewB,
        state.tileSize * r + g + c * state.skewA - (tileGridLast - r) * state.skewB,
        state.tileSize * c + g + tileGridCentre * state.skewA + tileGridCentre * state.skewB,
        state.tileSize * r + g + tileGridCentre * state.skewA - tileGridCentre * state.skewB};
}

// The slots some of whose pixels a scatter reads without this frame's gather having written them
// (their sources lie past the Canvas's right or bottom edge), so that they carry pixels from frame
// to frame: blocks (0, 14), (0, 15) and (14, 15). Worked out over every block and phase; the tests
// hold moveTiles to the two passes frame by frame.
bool carriesPixels(int32_t slot) { return slot == 14 || slot == 15 || slot == 253; }

// Two block rows of slots, used in turn by the even and the odd rows: small enough to stay in the
// caches, where the whole TileStrip is not.
constexpr int32_t ringRows = 2;
uint32_t ringPixels[ringRows * tileEdge * tileGridSize * tileEdge];
Surface ring{ringPixels, tileGridSize* tileEdge, ringRows* tileEdge, tileGridSize* tileEdge,
             nullptr};

// Where block (r, c) waits between its gather and its scatter.
struct Slot {
    Surface* surface;
    int32_t x, y;
};

Slot slotOf(PictureState& state, int32_t r, int32_t c) {
    const int32_t slot = tileGridSize * r + c;
    if (carriesPixels(slot)) return Slot{&state.tileStrip, tileEdge * slot, 0};
    return Slot{&ring, tileEdge * c, tileEdge * (r % ringRows)};
}

void gatherRow(PictureState& state, int32_t r) {
    for (int32_t c = 0; c < tileGridSize; ++c) {
        BlockCorners corners = blockCorners(state, r, c);
        Slot slot = slotOf(state, r, c);
        blockCopy(*slot.surface, slot.x, slot.y, tileEdge, tileEdge, state.canvas, corners.xs,
                  corners.ys);
    }
}

void scatterRow(PictureState& state, int32_t r) {
    for (int32_t c = 0; c < tileGridSize; ++c) {
        BlockCorners corners = blockCorners(state, r, c);
        Slot slot = slotOf(state, r, c);
        blockCopy(state.canvas, corners.xd, corners.yd, tileEdge, tileEdge, *slot.surface, slot.x,
                  slot.y);
    }
}

// After the frame's sleep the Canvas is out of the caches, and the block order of the copies would
// fetch it line by line as each copy stalls. So while block rows r and r + 1 are copied, the
// Canvas rows that block row r + 2 will read or write are asked for, in order, a whole row at a
// time: the processor fetches them alongside the copies (a tenth less time for the stage after a
// sleep than reading the whole Canvas in first, and a fifth less in the slowest frames).
constexpr int32_t fetchAheadRows = 2;
constexpr int32_t cacheLinePixels = 64 / static_cast<int32_t>(sizeof(uint32_t));

// The Canvas rows below which block row r's copies read and write.
int32_t rowsReachedBy(const PictureState& state, int32_t r) {
    int32_t end = 0;
    for (int32_t c = 0; c < tileGridSize; ++c) {
        BlockCorners corners = blockCorners(state, r, c);
        end = std::max({end, corners.ys + tileEdge, corners.yd + tileEdge});
    }
    return std::min(end, state.canvas.height);
}

// Asks for Canvas rows `fetched` up to `end` and moves `fetched` on; nothing for an empty Canvas.
void fetchCanvasRows(const Canvas& canvas, int32_t& fetched, int32_t end) {
    if (canvas.pixels == nullptr) return;
    for (; fetched < end; ++fetched) {
        const uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(fetched) * canvas.pitch;
        for (int32_t x = 0; x < canvas.width; x += cacheLinePixels) __builtin_prefetch(row + x);
    }
}

}  // namespace

void advanceGridPhase(PictureState& state) {
    state.gridPhase = 0;
    // The counter wraps modulo 2^32; unsigned arithmetic keeps that defined.
    uint32_t counter = static_cast<uint32_t>(state.frameCounter) + 1u;
    state.frameCounter = static_cast<int32_t>(counter);
    for (int32_t bit = 0; bit < 5; ++bit) {
        state.gridPhase = 2 * state.gridPhase + static_cast<int32_t>((counter >> bit) & 1u);
    }
}

void gatherTiles(PictureState& state) {
    int32_t stripCursor = 0;
    for (int32_t r = 0; r < tileGridSize; ++r) {
        for (int32_t c = 0; c < tileGridSize; ++c) {
            BlockCorners corners = blockCorners(state, r, c);
            blockCopy(state.tileStrip, stripCursor, 0, tileEdge, tileEdge, state.canvas, corners.xs,
                      corners.ys);
            stripCursor += tileEdge;
        }
    }
}

void scatterTiles(PictureState& state) {
    int32_t stripCursor = 0;
    for (int32_t r = 0; r < tileGridSize; ++r) {
        for (int32_t c = 0; c < tileGridSize; ++c) {
            BlockCorners corners = blockCorners(state, r, c);
            blockCopy(state.canvas, corners.xd, corners.yd, tileEdge, tileEdge, state.tileStrip,
                      stripCursor, 0);
            stripCursor += tileEdge;
        }
    }
}

void moveTiles(PictureState& state) {
    // Row r's destinations reach into the sources of row r + 1 but never of row r + 2 (the
    // destinations end at 32r + 47 + g, row r + 2's sources begin at 31r + 78 + g).
    int32_t fetched = 0;
    fetchCanvasRows(state.canvas, fetched, rowsReachedBy(state, fetchAheadRows - 1));
    gatherRow(state, 0);
    for (int32_t r = 0; r < tileGridSize; ++r) {
        if (r + fetchAheadRows < tileGridSize) {
            fetchCanvasRows(state.canvas, fetched, rowsReachedBy(state, r + fetchAheadRows));
        }
        if (r + 1 < tileGridSize) gatherRow(state, r + 1);
        scatterRow(state, r);
    }
}

void stepTileFeedback(PictureState& state) {
    advanceGridPhase(state);
    moveTiles(state);
}
