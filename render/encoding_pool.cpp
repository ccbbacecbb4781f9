// SPDX-License-Identifier: MIT
// The encoding pool: a ring of frame slots, one lock, and the threads that encode.
#include "render/encoding_pool.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int32_t slotsBeyondJobs = 2;  // room for a frame waiting beside those being encoded

struct FrameSlot {
    Surface pixels;  // the frame as queued
    Bytes encoded;
    bool done;  // `encoded` holds this frame's bytes
    bool ok;
};

}  // namespace

struct EncodingPool {
    PictureFormat format;
    int32_t frameMilliseconds;
    std::vector<FrameSlot> slots;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable workWaiting;  // for the encoders: a frame queued, or the end
    std::condition_variable slotChanged;  // for the drawer and the writer
    // Frames counted from 0: queued so far, handed to an encoder, taken back by the writer.
    int64_t queued = 0, started = 0, taken = 0;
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

bool encodeFrame(const EncodingPool* pool, FrameSlot& slot, Bytes& scratch) {
    switch (pool->format) {
        case PictureFormat::png:
            return encodePng(slot.pixels, scratch, slot.encoded);
        case PictureFormat::ppm:
            encodePpm(slot.pixels, slot.encoded);
            return true;
        case PictureFormat::webp:
            makeOpaque(slot.pixels);
            return encodeWebpFrame(slot.pixels, pool->frameMilliseconds, slot.encoded);
    }
    return false;
}

// One encoding thread: the next frame queued, encoded outside the lock, until the end.
void encodeFrames(EncodingPool* pool) {
    Bytes scratch;  // this thread's, for the encoders that need one
    std::unique_lock<std::mutex> held(pool->lock);
    for (;;) {
        pool->workWaiting.wait(
            held, [pool] { return pool->stopped || pool->started < pool->queued || pool->ended; });
        if (pool->stopped || pool->started == pool->queued) return;
        FrameSlot& slot = slotOf(pool, pool->started++);
        held.unlock();
        const bool ok = encodeFrame(pool, slot, scratch);
        held.lock();
        slot.ok = ok;
        slot.done = true;
        pool->slotChanged.notify_all();
    }
}

}  // namespace

EncodingPool* startEncodingPool(PictureFormat format, int32_t frameMilliseconds, int32_t jobs,
                                int32_t width, int32_t height) {
    auto* pool = new (std::nothrow) EncodingPool{};
    if (pool == nullptr) return nullptr;
    pool->format = format;
    pool->frameMilliseconds = frameMilliseconds;
    bool ready = true;
    pool->slots.resize(static_cast<size_t>(jobs + slotsBeyondJobs));
    for (FrameSlot& slot : pool->slots) {
        slot.pixels = allocateSurface(width, height);
        ready = ready && slot.pixels.pixels != nullptr;
    }
    for (int32_t i = 0; ready && i < jobs; ++i) {
        try {
            pool->threads.emplace_back(encodeFrames, pool);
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

bool queueFrame(EncodingPool* pool, const Surface& view) {
    std::unique_lock<std::mutex> held(pool->lock);
    const auto capacity = static_cast<int64_t>(pool->slots.size());
    pool->slotChanged.wait(held,
                           [&] { return pool->stopped || pool->queued < pool->taken + capacity; });
    if (pool->stopped) return false;
    FrameSlot& slot = slotOf(pool, pool->queued);
    held.unlock();
    // The slot is the drawer's alone until it is counted as queued.
    blockCopy(slot.pixels, 0, 0, view.width, view.height, view, 0, 0);
    slot.done = false;
    held.lock();
    ++pool->queued;
    pool->workWaiting.notify_one();
    return true;
}

void endFrames(EncodingPool* pool) {
    std::lock_guard<std::mutex> held(pool->lock);
    pool->ended = true;
    pool->workWaiting.notify_all();
    pool->slotChanged.notify_all();
}

Taken takeEncodedFrame(EncodingPool* pool, Bytes& bytes, int32_t waitMilliseconds) {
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
    if (!slot.ok) return Taken::failed;
    bytes.swap(slot.encoded);
    slot.done = false;
    ++pool->taken;
    pool->slotChanged.notify_all();
    return Taken::frame;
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
    for (FrameSlot& slot : pool->slots) freeSurface(slot.pixels);
    delete pool;
}
