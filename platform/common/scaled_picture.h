// SPDX-License-Identifier: MIT
// The picture of the demo's window (its client pixels 15..496 on each axis, inside the band) shown
// in an area of another size: scaled with nearest-neighbour sampling to the largest square that
// fits, by a whole factor when the area holds at least 482 pixels on its shorter side and smaller
// than 482 otherwise, centred, black around it. Also the cheap form of that copy for a target in
// another pixel format: each picture pixel converted once, written k times, each row copied k - 1
// times, into an image of the square alone. Plain arithmetic on pixels, no platform.
#pragma once

#include <cstdint>

#include "gfx/surfaces.h"

constexpr int32_t pictureOrigin = 15;  // the picture's first client pixel on each axis
constexpr int32_t pictureSize = 482;   // its width and height

struct ScaledSquare {
    int32_t left, top, side;  // side 0 when the area is empty
};

// The square the picture takes in an area of width by height pixels.
ScaledSquare scaledSquare(int32_t areaWidth, int32_t areaHeight);

// target = the picture of `client` (a surface the size of the demo's window), scaled into the
// square of target's size, every pixel outside the square black. The plain form, pixel by pixel.
void drawScaledPicture(const Surface& client, Surface& target);

// How a pixel of ours (0x00RRGGBB) becomes a target's: 2 or 4 bytes in this machine's order, each
// channel scaled to its mask's width (rounded: channel * top / 255) and put where the mask says.
enum class PixelConversion {
    copy,         // 32-bit, red high, 8 bits a channel: our own order
    opaqueCopy,   // our own order with the top byte 0xFF (Wayland's XRGB8888, read back as ARGB)
    swapRedBlue,  // 32-bit, blue high, 8 bits a channel
    tables32,     // any other 32-bit layout (30-bit screens): three table look-ups a pixel
    tables16,     // 16-bit layouts (5-6-5, 5-5-5): three table look-ups a pixel
};
struct PixelConverter {
    PixelConversion conversion;
    int32_t bytesPerPixel;
    uint32_t red[256], green[256], blue[256];  // each channel's value, in place
};
// The converter for a layout; false when the layout has none (bytes per pixel neither 2 nor 4, or
// a mask wider than the pixel).
bool makePixelConverter(int32_t bytesPerPixel, uint32_t redMask, uint32_t greenMask,
                        uint32_t blueMask, PixelConverter& converter);
// One channel of 0..255 put into its mask, rounded as the converter does.
uint32_t placeChannel(uint32_t channel, uint32_t mask);
// to[0..count) = from[0..count) converted; `to` holds count pixels of the converter's size.
void convertPixels(const PixelConverter& converter, const uint32_t* from, int32_t count, void* to);

// The source column of each of the square's `side` columns (the same map serves the rows).
void fillSourceMap(int32_t side, int32_t* sourceOfColumn);
// The square alone, of `side` by `side` pixels, into `image` (rows of `bytesPerLine` bytes) in
// the converter's format: the picture of `client` scaled as drawScaledPicture scales it.
// `sourceOfColumn` is fillSourceMap's for `side`; `rowBuffer` holds pictureSize pixels. Allocates
// nothing.
void drawScaledSquare(const PixelConverter& converter, const Surface& client, int32_t side,
                      const int32_t* sourceOfColumn, uint8_t* image, int32_t bytesPerLine,
                      uint32_t* rowBuffer);
