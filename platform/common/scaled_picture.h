// SPDX-License-Identifier: MIT
// The picture of a PictureView (platform/platform.h: the shown square of the Canvas) in an area of
// another size: scaled with nearest-neighbour sampling to the largest square that fits, by a whole
// factor when the area holds at least the picture's side on its shorter side and smaller than the
// picture otherwise, centred, black around it. Also the cheap form of that copy for a target in
// another pixel format: each picture row converted once and widened, each pixel k times, straight
// into each of the k rows it shows in (at factors that are not whole, each row sampled once and
// copied for its repeats), into an image of the square alone; a large square, told what the image
// shows, writes only the cells that changed. Plain arithmetic on pixels, no platform.
#pragma once

#include <cstdint>

#include "gfx/surfaces.h"
#include "platform/platform.h"

struct ScaledSquare {
    int32_t left, top, side;  // side 0 when the area is empty
};

// The square a picture of pictureSide pixels takes in an area of width by height pixels.
ScaledSquare scaledSquare(int32_t pictureSide, int32_t areaWidth, int32_t areaHeight);
// The square of the demo's own window `factor` times as large: the picture inside the band, in
// cells of factor by factor pixels.
ScaledSquare cellSquare(const PictureView& view, int32_t factor);
// The square of the demo's own window drawn at `deviceSide` pixels a side (a fractional scale):
// each device pixel shows the own window's pixel nearest below it, so the band stays the band and
// the square shows the picture; cellSquare's at whole factors.
ScaledSquare windowSquare(const PictureView& view, int32_t deviceSide);
// The first pixel of the picture's row j in the Canvas.
const uint32_t* pictureRow(const PictureView& view, int32_t j);

// target = the picture of `view`, scaled into the square of target's size, every pixel outside
// the square black. The plain form, pixel by pixel.
void drawScaledPicture(const PictureView& view, Surface& target);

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

// The picture's column (of pictureSide) for each of the square's `side` columns (the same map
// serves the rows).
void fillSourceMap(int32_t pictureSide, int32_t side, int32_t* sourceOfColumn);
// The picture an image shows, kept beside it so that the next draw into the image writes only the
// cells that changed: `side` by `side` pixels of ours, and whether they are what the image shows
// (false for an image drawn by anything else since).
struct ShownPicture {
    uint32_t* pixels;
    int32_t side;
    bool known;
};
// Whether drawScaledSquare of a picture of pictureSide at `side` keeps a ShownPicture (a square
// written past the caches by a factor of 2 to 4 in our own order); elsewhere it only sets `known`
// false.
bool remembersShownPicture(const PixelConverter& converter, int32_t pictureSide, int32_t side);
// The pixels drawScaledSquare's rowBuffer holds for a picture of pictureSide drawn at `side`.
int32_t scaledRowBufferPixels(int32_t pictureSide, int32_t side);
// The square alone, of `side` by `side` pixels, into `image` (rows of `bytesPerLine` bytes, each
// aligned to its pixels' size) in the converter's format: the picture of `view` scaled as
// drawScaledPicture scales it.
// `sourceOfColumn` is fillSourceMap's for `side`; `rowBuffer` holds scaledRowBufferPixels. A
// large square's rows are written past the caches. With `shown` (or null), what the image shows,
// only the changed cells are written where remembersShownPicture, and `shown` is updated.
// Allocates nothing.
void drawScaledSquare(const PixelConverter& converter, const PictureView& view, int32_t side,
                      const int32_t* sourceOfColumn, uint8_t* image, int32_t bytesPerLine,
                      uint32_t* rowBuffer, ShownPicture* shown = nullptr);
