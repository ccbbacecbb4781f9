// SPDX-License-Identifier: MIT
// The tile feedback: once a frame the Canvas is cut into 17 by 17 blocks of 32 by 32 pixels, every
// block goes into a slot of its own in the TileStrip and comes back a little farther out and a
// little turned, so that the picture spirals outward counter-clockwise. Both block grids are offset
// by gridPhase, the bit-reversed five low bits of frameCounter.
//
// Two ways of doing the same frame: gatherTiles then scatterTiles, the plain two passes over the
// whole TileStrip, kept as the reference; and moveTiles, the one the demo runs, which gives the
// same Canvas and the same TileStrip slots 14, 15 and 253 (the only slots whose pixels outlive a
// frame) in one pass, with the other blocks going through a small ring of two block rows.
#pragma once

#include <cstdint>

#include "effects/picture_state.h"

constexpr int32_t tileEdge = 32;       // width and height of every block copy and of every slot
constexpr int32_t tileGridSize = 17;   // blocks a row and a column
constexpr int32_t tileGridLast = 16;   // last row and column index
constexpr int32_t tileGridCentre = 8;  // row and column of the centre block

// Raises frameCounter by one (wrapping) and sets gridPhase to its five low bits reversed.
void advanceGridPhase(PictureState& state);
// Copies block (r, c) of the Canvas, corner (xs, ys), into slot 17r + c of the TileStrip:
// xs = tileSize c + g + (16 - r) skewA + c skewB, ys = tileSize r + g + c skewA - (16 - r) skewB.
void gatherTiles(PictureState& state);
// Copies slot 17r + c back into the Canvas with its corner at (xd, yd):
// xd = tileSize c + g + 8 skewA + 8 skewB, yd = tileSize r + g + 8 skewA - 8 skewB.
void scatterTiles(PictureState& state);
// gatherTiles and scatterTiles in one pass: gathers block row r + 1 before it scatters row r, so
// that no scatter covers a source pixel still to be read. Needs skewA 1 and skewB -1.
void moveTiles(PictureState& state);
// advanceGridPhase, then moveTiles.
void stepTileFeedback(PictureState& state);
