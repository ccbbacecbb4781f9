// The demo's drawing surfaces and the two operations on them: the block copy, trimmed to both
// surfaces, and the pixel write. A surface is a plain block of 32-bit pixels 0x00BBGGRR (red in the
// low byte, top byte 0). The WindowSurface is the window's client area: a block copy into it is on
// the screen when the copy returns.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct Surface {
    uint32_t* pixels;  // row-major, `pitch` pixels a row; null when the surface was not made
    int32_t width;
    int32_t height;
    int32_t pitch;
    NativeWindow* window;  // set for the WindowSurface only: copies into it are shown at once
};

using WindowSurface = Surface;
using Canvas = Surface;
using TileStrip = Surface;

// Red, green and blue, each 0..255.
struct Colour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// red + 256 * green + 65536 * blue: the value the pixel write takes.
constexpr uint32_t packColour(Colour colour) {
    return uint32_t{colour.red} | uint32_t{colour.green} << 8 | uint32_t{colour.blue} << 16;
}

constexpr int32_t TileStripWidth = 10368;  // 324 slots of 32 by 32 side by side
constexpr int32_t TileStripHeight = 32;

// Coordinate key for the copies: d* is the destination corner, s* the source corner, w and h the
// size; the destination and the source are always two different surfaces.

// What remains of a copy once trimmed to both surfaces; w or h is 0 when nothing remains.
struct CopyRect {
    int32_t dx, dy, sx, sy, w, h;
};

// The window's client area, from the window's native handle.
WindowSurface createWindowSurface(NativeWindow* window);
// A memory surface of width by height pixels, all black; its pixels are null when out of memory.
Surface createMemorySurface(int32_t width, int32_t height);

// Trims a copy so that it writes only destination pixels inside `destination` whose source pixels
// lie inside `source`.
CopyRect trimBlockCopy(const Surface& destination, int32_t dx, int32_t dy, int32_t w, int32_t h,
                       const Surface& source, int32_t sx, int32_t sy);
// destination(dx + i, dy + j) = source(sx + i, sy + j) for 0 <= i < w, 0 <= j < h, trimmed as
// above; every other destination pixel keeps its value.
void blockCopy(Surface& destination, int32_t dx, int32_t dy, int32_t w, int32_t h,
               const Surface& source, int32_t sx, int32_t sy);
// Sets pixel (x, y) to colour; outside the surface it does nothing.
void setPixel(Surface& surface, int32_t x, int32_t y, uint32_t colour);

// Gives everything back: the TileStrip's pixels, the Canvas's, then the WindowSurface to its
// window, which must still be open. Each surface is left empty.
void releaseSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas);
