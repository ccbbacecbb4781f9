// SPDX-License-Identifier: MIT
// The renderer's picture formats: one surface as an 8-bit RGB PNG (libpng), and frames gathered
// into one lossless animated WebP (libwebp's animation encoder), each shown 20 ms, looping.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/surfaces.h"

using Bytes = std::vector<uint8_t>;

// The surface as PNG; false if libpng fails.
bool encodePng(const Surface& surface, Bytes& png);

// An animation being gathered, frame by frame, all frames of one size.
struct AnimationEncoder;
// A new animation of width by height frames shown frameMilliseconds each; null if libwebp fails.
AnimationEncoder* beginAnimation(int32_t width, int32_t height, int32_t frameMilliseconds);
// Adds the surface as the next frame; false if libwebp fails.
bool addAnimationFrame(AnimationEncoder* animation, const Surface& surface);
// The whole animation as WebP, and the encoder given back; false if libwebp fails.
bool finishAnimation(AnimationEncoder* animation, Bytes& webp);
// Gives the encoder back without a result.
void abandonAnimation(AnimationEncoder* animation);
