// SPDX-License-Identifier: MIT
// The picture of the demo's window (its client pixels 15..496 on each axis, inside the band) shown
// in an area of another size: scaled with nearest-neighbour sampling to the largest square that
// fits, by a whole factor when the area holds at least 482 pixels on its shorter side and smaller
// than 482 otherwise, centred, black around it. Plain arithmetic on pixels, no platform.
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
// square of target's size, every pixel outside the square black.
void drawScaledPicture(const Surface& client, Surface& target);
