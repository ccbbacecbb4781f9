// SPDX-License-Identifier: MIT
// The encoding pool: a ring of frame slots, the pixels they borrow, one lock, and the threads
// that encode.
#include "render/encoding_pool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int32_t slotsBeyondJobs = 2;  // room for a frame waiting beside those being encoded

struct FrameSlot {
    Surface pixels;  // the frame as queued, until it is encoded
    EncodedFrame encoded;
    bool done;  // `encoded` holds this frame
};

}  // namespace

struct EncodingPool {
    const RenderOptions* options;
    int32_t frameMilliseconds;
    std::vector<FrameSlot> slots;
    // Pixels for the frames to come, the last given back used first: a pool allowed fewer
    // encoders than it has threads never touches the others' memory.
    std::vector<Surface> spare;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable workWaiting;  // for the encoders: a frame queued, or the end
    std::condition_variable slotChanged;  // for the drawer and the writer
    // Frames counted from 0: queued so far, handed to an encoder, taken back by the writer.
    int64_t queued = 0, started = 0, taken = 0;
    int32_t allowed = 0;  // the threads that encode: the first so many
    bool ended = false, stopped = false;
};

namespace {

FrameSlot& slotOf(EncodingPool* pool, int64_t frame) {
    return pool->slots[static_cast<size_t>(frame % static_cast<int64_t>(pool->slots.size()))];
}

// The alpha that the WebP encoder reads in the pixels' top bytes, opaque (here, on the encoding
// thread, rather than on the drawing thread, which every frame waits for).
void makeOpaque(Surface& surface) {
    for (int32_t y = 0; y < surface.height; ++y) {
        uint32_t* row = surface.pixels + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        for (int32_t x = 0; x < surface.width; ++x) row[x] |= 0xFF000000u;
    }
}

bool encodePicture(const EncodingPool* pool, Surface& pixels, Bytes& scratch, Bytes& bytes) {
    switch (pool->options->format) {
        case PictureFormat::png:
            return encodePng(pixels, scratch, bytes);
        case PictureFormat::ppm:
            encodePpm(pixels, bytes);
            return true;
        case PictureFormat::webp:
            makeOpaque(pixels);
            return encodeWebpFrame(pixels, pool->frameMilliseconds, bytes);
    }
    return false;
}

// A sequence's frame into its own file, all but its last step (finishOutput, the writer's).
int writeFrameFile(const EncodingPool* pool, int64_t frame, EncodedFrame& encoded) {
    const RenderOptions& options = *pool->options;
    Output& file = encoded.file;
    int error =
        openOutput(sequenceName(options.output, options.frames + frame), options.force, file);
    if (error != 0) return error;
    error = writeOutput(file, encoded.bytes.data(), encoded.bytes.size());
    if (error == 0) error = syncOutput(file);
    if (error != 0) abandonOutput(file);
    return error;
}

void encodeFrame(const EncodingPool* pool, int64_t frame, FrameSlot& slot, Bytes& scratch) {
    EncodedFrame& encoded = slot.encoded;
    encoded.error = encodePicture(pool, slot.pixels, scratch, encoded.bytes) ? 0 : ENOMEM;
    if (encoded.error == 0 && pool->options->kind == OutputKind::sequence) {
        encoded.error = writeFrameFile(pool, frame, encoded);
    }
}

// One encoding thread, the `index`th: the next frame queued, encoded outside the lock, until
// the end. Only the first threads allowed take frames, so that the others' memory (libwebp's,
// their malloc arenas) is never taken.
void encodeFrames(EncodingPool* pool, int32_t index) {
    Bytes scratch;  // this thread's, for the encoders that need one
    std::unique_lock<std::mutex> held(pool->lock);
    for (;;) {
        pool->workWaiting.wait(held, [pool, index] {
            return pool->stopped || (pool->ended && pool->started == pool->queued) ||
                   (pool->started < pool->queued && index < pool->allowed);
        });
        if (pool->stopped || pool->started == pool->queued) return;
        const int64_t frame = pool->started++;
        FrameSlot& slot = slotOf(pool, frame);
        held.unlock();
        encodeFrame(pool, frame, slot, scratch);
        held.lock();
        pool->spare.push_back(slot.pixels);
        slot.pixels = Surface{};
        slot.done = true;
        pool->slotChanged.notify_all();
    }
}

}  // namespace

EncodingPool* startEncodingPool(const RenderOptions& options, int32_t frameMilliseconds,
                                int32_t jobs, int32_t width, int32_t height) {
    auto* pool = new (std::nothrow) EncodingPool{};
    if (pool == nullptr) return nullptr;
    pool->options = &options;
    pool->frameMilliseconds = frameMilliseconds;
    pool->allowed = jobs;
    bool ready = true;
    try {
        pool->slots.resize(static_cast<size_t>(jobs + slotsBeyondJobs));
        pool->spare.reserve(pool->slots.size());
    } catch (const std::bad_alloc&) {
        ready = false;
    }
    // Made at once (no frame can then fail for its memory), but untouched until used.
    for (size_t i = 0; ready && i < pool->slots.size(); ++i) {
        pool->spare.push_back(allocateSurface(width, height));
        ready = pool->spare.back().pixels != nullptr;
    }
    for (int32_t i = 0; ready && i < jobs; ++i) {
        try {
            pool->threads.emplace_back(encodeFrames, pool, i);
        } catch (const std::system_error&) {
            ready = false;
        }
    }
    if (!ready) {
        releaseEncodingPool(pool);
        return nullptr;
    }
    return pool;
}

void allowEncoders(EncodingPool* pool, int32_t encoders) {
    std::lock_guard<std::mutex> held(pool->lock);
    pool->allowed = std::max<int32_t>(
        1, std::min<int32_t>(encoders, static_cast<int32_t>(pool->threads.size())));
    pool->workWaiting.notify_all();
    pool->slotChanged.notify_all();
}

bool queueFrame(EncodingPool* pool, const Surface& view) {
    std::unique_lock<std::mutex> held(pool->lock);
    pool->slotChanged.wait(held, [pool] {
        return pool->stopped || (pool->queued < pool->taken + pool->allowed + slotsBeyondJobs &&
                                 !pool->spare.empty());
    });
    if (pool->stopped) return false;
    FrameSlot& slot = slotOf(pool, pool->queued);
    slot.pixels = pool->spare.back();
    pool->spare.pop_back();
    held.unlock();
    // The slot is the drawer's alone until it is counted as queued.
    blockCopy(slot.pixels, 0, 0, view.width, view.height, view, 0, 0);
    slot.done = false;
    held.lock();
    ++pool->queued;
    // Any waiting thread may take it, unless some are held back: then one that may.
    if (pool->allowed == static_cast<int32_t>(pool->threads.size())) {
        pool->workWaiting.notify_one();
    } else {
        pool->workWaiting.notify_all();
    }
    return true;
}

void endFrames(EncodingPool* pool) {
    std::lock_guard<std::mutex> held(pool->lock);
    pool->ended = true;
    pool->workWaiting.notify_all();
    pool->slotChanged.notify_all();
}

Taken takeEncodedFrame(EncodingPool* pool, EncodedFrame& frame, int32_t waitMilliseconds) {
    std::unique_lock<std::mutex> held(pool->lock);
    const bool ready =
        pool->slotChanged.wait_for(held, std::chrono::milliseconds(waitMilliseconds), [pool] {
            return pool->stopped ||
                   (pool->taken < pool->queued && slotOf(pool, pool->taken).done) ||
                   (pool->ended && pool->taken == pool->queued);
        });
    if (!ready) return Taken::notYet;
    if (pool->stopped || pool->taken == pool->queued) return Taken::end;
    FrameSlot& slot = slotOf(pool, pool->taken);
    std::swap(frame, slot.encoded);
    slot.done = false;
    ++pool->taken;
    pool->slotChanged.notify_all();
    return frame.error == 0 ? Taken::frame : Taken::failed;
}

void stopEncodingPool(EncodingPool* pool) {
    std::lock_guard<std::mutex> held(pool->lock);
    pool->stopped = true;
    pool->workWaiting.notify_all();
    pool->slotChanged.notify_all();
}

void releaseEncodingPool(EncodingPool* pool) {
    if (pool == nullptr) return;
    stopEncodingPool(pool);
    for (std::thread& thread : pool->threads) thread.join();
    for (FrameSlot& slot : pool->slots) {
        freeSurface(slot.pixels);
        abandonOutput(slot.encoded.file);  // a sequence's file not taken: its temporary removed
    }
    for (Surface& pixels : pool->spare) freeSurface(pixels);
    delete pool;
}
