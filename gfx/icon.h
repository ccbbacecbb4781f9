// SPDX-License-Identifier: MIT
// The program's icon, drawn by one piece of code for every use: the window's icon at run time and
// the icon files made at build time (PNG, SVG, ICO). It is the demo's own star: eight rays from the
// middle in the spark's eight directions (45, 90, ... 315 and 0 radians), each in a colour of its
// own, on black.
#pragma once

#include <cstdint>

// The sizes of the theme's PNG files; the Windows icon holds those up to 256.
constexpr int32_t iconSizes[] = {16, 32, 48, 64, 128, 256, 512};
constexpr int32_t largestWindowsIconSize = 256;

constexpr int32_t iconRayCount = 8;
constexpr uint32_t iconBackground = 0xFF000000u;  // 0xAARRGGBB

// Ray `ray` (0..7) points at `iconRayAngle(ray)` radians, clockwise from rightward on the screen,
// in `iconRayColours[ray]`.
constexpr uint32_t iconRayColours[iconRayCount] = {0xFFFF4040u, 0xFFFFB030u, 0xFFF0F040u,
                                                   0xFF40E060u, 0xFF40C0FFu, 0xFF6060FFu,
                                                   0xFFC050FFu, 0xFFFFFFFFu};
double iconRayAngle(int32_t ray);
// At `size` by `size` pixels the rays start at the centre (size / 2, size / 2), are
// iconRayWidth(size) pixels wide and iconRayLength(size) pixels long.
int32_t iconRayWidth(int32_t size);
int32_t iconRayLength(int32_t size);

// Fills size by size pixels, row-major with no padding, as 0xAARRGGBB (alpha in the top byte,
// fully opaque). size must be at least 8.
void drawIcon(int32_t size, uint32_t* argb);
