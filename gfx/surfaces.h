// SPDX-License-Identifier: MIT
// The demo's drawing surfaces and the operations on their pixels: the block copy, trimmed to both
// surfaces, and the pixel write. A surface is a block of 32-bit pixels in the screen's order,
// 0x00RRGGBB (red in bits 16..23, blue in the low byte, top byte 0), the order of a 32-bit X11
// TrueColor image and of a 32-bit GDI bitmap. This module owns no memory but what allocateSurface
// hands out and draws on nothing but pixels; making the window's surfaces and showing them is the
// platform's (platform/platform.h).
#pragma once

#include <cstdint>

// The platform's own record behind a surface (a bitmap and its drawing context, say); gfx/ never
// looks into it.
struct NativeSurface;

struct Surface {
    uint32_t* pixels;  // row-major, `pitch` pixels a row; null when the surface has no pixels here
    int32_t width;
    int32_t height;
    int32_t pitch;
    NativeSurface* native;  // null for surfaces made by allocateSurface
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

// red + 256 * green + 65536 * blue: the packed value the pixel write takes.
constexpr uint32_t packColour(Colour colour) {
    return uint32_t{colour.red} | uint32_t{colour.green} << 8 | uint32_t{colour.blue} << 16;
}
// A packed colour as a surface holds it, and back: red and blue change places; so the two are each
// other's inverse.
constexpr uint32_t screenPixel(uint32_t packed) {
    return (packed & 0x0000FF00u) | (packed & 0xFFu) << 16 | (packed >> 16 & 0xFFu);
}
constexpr uint32_t packedColourOf(uint32_t pixel) { return screenPixel(pixel); }

constexpr int32_t TileStripWidth = 10368;  // 324 slots of 32 by 32 side by side
constexpr int32_t TileStripHeight = 32;

// Coordinate key for the copies: (dx, dy) is the destination corner, (sx, sy) the source corner,
// (w, h) the size; the destination and the source are always two different surfaces.

// What remains of a copy once trimmed to both surfaces' sizes; w and h are 0 when nothing remains.
struct TrimmedCopy {
    int32_t dx, dy, sx, sy, w, h;
};

// A surface of width by height pixels in ordinary memory, all black; its pixels are null when the
// sizes are not positive or memory is short. Given back by freeSurface.
Surface allocateSurface(int32_t width, int32_t height);
// Gives back what allocateSurface made and leaves the surface empty; an empty surface is a no-op.
void freeSurface(Surface& surface);

// Trims a copy so that it covers only destination pixels inside `destination` whose source pixels
// lie inside `source`; looks at the sizes only.
TrimmedCopy trimBlockCopy(const Surface& destination, int32_t dx, int32_t dy, int32_t w, int32_t h,
                          const Surface& source, int32_t sx, int32_t sy);
// destination(dx + i, dy + j) = source(sx + i, sy + j) for 0 <= i < w, 0 <= j < h, trimmed as
// above; every other destination pixel keeps its value. A surface without pixels takes or gives
// nothing.
void blockCopy(Surface& destination, int32_t dx, int32_t dy, int32_t w, int32_t h,
               const Surface& source, int32_t sx, int32_t sy);
// Sets pixel (x, y) to the packed colour, stored in the screen's order; outside the surface it
// does nothing.
void setPixel(Surface& surface, int32_t x, int32_t y, uint32_t packedColour);
