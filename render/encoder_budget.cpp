// SPDX-License-Identifier: MIT
// The encoders' memory budget: how many frames are encoded at once, and what the heap keeps.
#include "render/encoder_budget.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>

namespace {

// Each frame of an animated WebP encoded at once costs about webpBytesPerEncoder (libwebp's own
// memory for a 512 by 512 frame, the frame and its thread's malloc arena), on top of
// webpBaseBytes; the peak resident set is kept at most the file's size plus memoryBeyondOutput. A
// short animation, whose file is small, so runs on fewer threads (and is short anyway); a long
// one on all of them.
constexpr uint64_t mebibyte = uint64_t{1} << 20;
constexpr uint64_t memoryBeyondOutput = 64 * mebibyte;
constexpr uint64_t webpBaseBytes = 10 * mebibyte;
constexpr uint64_t webpBytesPerEncoder = 7 * mebibyte;

constexpr size_t pngKeptMemory = size_t{64} << 20;  // free memory kept by the heap, at most

int32_t encodersWithin(const EncoderBudget& budget, uint64_t expectedFileSize) {
    const uint64_t memory = expectedFileSize + memoryBeyondOutput - webpBaseBytes;
    const uint64_t encoders = memory / webpBytesPerEncoder;
    return static_cast<int32_t>(
        std::max<uint64_t>(1, std::min<uint64_t>(encoders, static_cast<uint64_t>(budget.jobs))));
}

}  // namespace

void updateBudget(EncoderBudget& budget, EncodingPool* pool, int64_t written, uint64_t bytes,
                  uint64_t fileSize) {
    const auto window = static_cast<int64_t>(budget.recent.size());
    uint64_t& oldest = budget.recent[static_cast<size_t>(written % window)];
    budget.recentBytes += bytes - oldest;  // never below 0: `oldest` is in the sum
    oldest = bytes;
    const auto seen = static_cast<uint64_t>(std::min(written, window));
    const auto left = static_cast<uint64_t>(budget.frames - written);
    const int32_t encoders = encodersWithin(budget, fileSize + left * budget.recentBytes / seen);
    if (encoders > budget.allowed) {
        budget.allowed = encoders;
        allowEncoders(pool, encoders);
    }
}

// Whether the animation is foreseen past the format's 4 GiB after frame `written`, the file being
// `fileSize` so far: when even frames as small as the smallest of the last few would not fit, the
// work stops there rather than after hours of it. `detail` then says how many would fit.
bool foreseenTooLarge(const EncoderBudget& budget, int64_t written, uint64_t fileSize,
                      std::string& detail) {
    if (written < static_cast<int64_t>(budget.recent.size())) return false;
    const uint64_t smallest =
        std::max<uint64_t>(1, *std::min_element(budget.recent.begin(), budget.recent.end()));
    const auto left = static_cast<uint64_t>(budget.frames - written);
    if (fileSize > webpMaximumFileSize || left * smallest <= webpMaximumFileSize - fileSize) {
        return false;
    }
    const uint64_t fit =
        static_cast<uint64_t>(written) + (webpMaximumFileSize - fileSize) / smallest;
    detail = "about " + std::to_string(fit) + " frames fit, at the size of the last ones";
    return true;
}

void startBudget(EncoderBudget& budget, EncodingPool* pool, int32_t jobs, int64_t frames) {
    budget.jobs = jobs;
    budget.frames = frames;
    budget.allowed = encodersWithin(budget, webpHeaderSize);
    allowEncoders(pool, budget.allowed);
}

// PNG and PPM frames are encoded on as many threads as keep the memory within framesMemoryGoal,
// each costing about pngBytesPerEncoder (libpng's compressor, the frame, its bytes and its
// thread's heap, which keeps what it freed: keepFreedMemory) or ppmBytesPerEncoder, on top of
// framesBaseBytes.
constexpr uint64_t framesMemoryGoal = 128 * mebibyte;
constexpr uint64_t framesBaseBytes = 16 * mebibyte;
constexpr uint64_t pngBytesPerEncoder = 3 * mebibyte;
constexpr uint64_t ppmBytesPerEncoder = 2 * mebibyte;

// The most threads that `format` may encode on at once within its memory goal: a WebP's grow
// with its file (EncoderBudget), from 1 to any number.
int32_t encodersWithinMemory(PictureFormat format) {
    if (format == PictureFormat::webp) return maximumJobs;
    const uint64_t each = format == PictureFormat::png ? pngBytesPerEncoder : ppmBytesPerEncoder;
    return static_cast<int32_t>((framesMemoryGoal - framesBaseBytes) / each);
}

// PNG and PPM frames: the memory libpng's compressor takes for a frame, freed after every frame,
// is kept for the next rather than given back to the system. Giving it back and taking it again
// cost every thread page faults, and every processor the flushes of the others' address tables:
// about 5 % of a sequence's processor time on 15 threads. (Not for WebP: this also keeps every
// large block on the heap's own mappings, and libwebp's then cost more than they save.)
void keepFreedMemory(PictureFormat format) {
    if (format != PictureFormat::webp) mallopt(M_TRIM_THRESHOLD, static_cast<int>(pngKeptMemory));
}
