// The program's icon, drawn by one piece of code for every use: the window's icon at run time and
// the icon files made at build time. It is the demo's own star: eight rays from the middle in the
// spark's eight directions (45, 90, ... 315 and 0 radians), each in a colour of its own, on black.
#pragma once

#include <cstdint>

// The sizes the icon files and the window carry.
constexpr int32_t iconSizes[] = {16, 32, 48, 64, 128, 256};

// Fills size by size pixels, row-major with no padding, as 0xAARRGGBB (alpha in the top byte,
// fully opaque). size must be at least 8.
void drawIcon(int32_t size, uint32_t* argb);
