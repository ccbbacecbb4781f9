// SPDX-License-Identifier: MIT
// The renderer's picture formats, each frame encoded on its own (so that frames may be encoded on
// many threads at once): one surface as an 8-bit RGB PNG (libpng) or a binary PPM, and one frame
// of a lossless animated WebP (libwebp's encoder) as the chunk that holds it in the file. The
// animated WebP's container is written here as it goes, chunk after chunk, since libwebp's own
// mux would hold the whole file twice over in memory; its frames cover the whole picture, shown
// 20 ms each, looping, and carry no alpha flag (every pixel is opaque).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/surfaces.h"

using Bytes = std::vector<uint8_t>;

// The surface as PNG, through `rgb` (its memory used again from frame to frame); false if libpng
// fails.
bool encodePng(const Surface& surface, Bytes& rgb, Bytes& png);
// The surface as a binary PPM ("P6"): a short header, then rows of red, green, blue bytes.
void encodePpm(const Surface& surface, Bytes& ppm);

// The bytes before an animated WebP's first frame chunk, and the file's size field in them.
constexpr size_t webpHeaderSize = 44;
constexpr size_t webpSizeFieldOffset = 4;
// The largest file an animated WebP can be: its size field counts the bytes after the first 8.
constexpr uint64_t webpMaximumFileSize = 0xFFFFFFFEu + uint64_t{8};

// The header of an animated WebP of width by height frames, looping, for a file of `fileSize`
// bytes (0 while unknown: written again at the end).
Bytes webpHeader(int32_t width, int32_t height, uint64_t fileSize);
// The file's size as its size field holds it (4 bytes, little-endian).
Bytes webpSizeField(uint64_t fileSize);
// The surface as one frame chunk (ANMF) of an animated WebP, shown frameMilliseconds; false if
// libwebp fails. The surface's pixels must be opaque: 0xFF in their top bytes (the other
// encoders ignore those bytes).
bool encodeWebpFrame(const Surface& surface, int32_t frameMilliseconds, Bytes& chunk);
