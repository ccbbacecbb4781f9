// SPDX-License-Identifier: MIT
// How many threads the renderer encodes on at once, within its memory goals: PNG and PPM frames
// on as many as a fixed goal allows, an animated WebP on as many as a peak resident set of about
// its file's size allows, growing as the file grows; and the foresight that stops an animation
// that would pass the format's 4 GiB.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "render/encoding_pool.h"
#include "render/render_arguments.h"

// An animated WebP's encoders: as many at once as its memory goal allows, a peak resident set at
// most the file's size plus a margin; the file's size foreseen from the frames written so far,
// those to come as large as the last few. Never fewer than before: what the threads took stays
// taken.
struct EncoderBudget {
    int32_t jobs = 1;                   // the most: the threads started
    int32_t allowed = 1;                // encoders at once so far
    int64_t frames = 0;                 // in the animation
    std::array<uint64_t, 16> recent{};  // the sizes of the last frames written, by frame
    uint64_t recentBytes = 0;           // their sum
};

// The budget of an animation of `frames` frames on at most `jobs` threads, its first encoders
// allowed.
void startBudget(EncoderBudget& budget, EncodingPool* pool, int32_t jobs, int64_t frames);
// After frame `written` (counted from 1) of `bytes`, the file being `fileSize` so far: more
// encoders allowed where the foreseen file allows them.
void updateBudget(EncoderBudget& budget, EncodingPool* pool, int64_t written, uint64_t bytes,
                  uint64_t fileSize);
// Whether the animation is foreseen past the format's 4 GiB after frame `written`; `detail` then
// says how many frames would fit.
bool foreseenTooLarge(const EncoderBudget& budget, int64_t written, uint64_t fileSize,
                      std::string& detail);
// The most threads that `format` may encode on at once within its memory goal: a WebP's grow
// with its file (EncoderBudget), from 1 to any number.
int32_t encodersWithinMemory(PictureFormat format);
// PNG and PPM: the heap keeps what a frame's compressor freed for the next one.
void keepFreedMemory(PictureFormat format);
