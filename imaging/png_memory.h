// SPDX-License-Identifier: MIT
// PNG files in memory, through libpng's simplified writer: the one PNG encoder of the programs
// (the renderer's stills and frames, the icon tool's theme icons), kept apart from both.
#pragma once

#include <cstdint>
#include <vector>

// `pixels` are width by height 8-bit pixels, rows of red, green, blue (and alpha with `alpha`)
// bytes without padding. Returns the PNG file, or nothing when libpng fails.
std::vector<uint8_t> pngInMemory(int32_t width, int32_t height, bool alpha,
                                 const std::vector<uint8_t>& pixels);
// The same into `png`, whose memory is used again (for a picture a frame); false when libpng
// fails.
bool writePngInMemory(int32_t width, int32_t height, bool alpha, const std::vector<uint8_t>& pixels,
                      std::vector<uint8_t>& png);
