// SPDX-License-Identifier: MIT
// Frames encoded on many threads and handed back in order. The frames are drawn one after another
// (each from the last) by one thread, which queues a copy of each; a pool of encoding threads
// takes them as they come; the writer takes their bytes back in the order they were queued. The
// queue holds a fixed number of frames (two more than the threads): a drawing thread that gets
// ahead waits, and so the memory taken stays the same for any number of frames.
#pragma once

#include <cstdint>

#include "gfx/surfaces.h"
#include "render/render_arguments.h"
#include "render/render_pictures.h"

struct EncodingPool;

// Starts `jobs` threads encoding width by height frames in `format` (WebP frames shown
// frameMilliseconds each). Null when memory or threads are short.
EncodingPool* startEncodingPool(PictureFormat format, int32_t frameMilliseconds, int32_t jobs,
                                int32_t width, int32_t height);
// Copies `view` in as the next frame, once there is room. False once the pool is stopped.
bool queueFrame(EncodingPool* pool, const Surface& view);
// No frame comes after those queued.
void endFrames(EncodingPool* pool);
enum class Taken {
    frame,   // the next frame's bytes
    notYet,  // none within the wait
    end,     // every frame queued was taken, and no more come (or the pool is stopped)
    failed,  // the next frame could not be encoded
};
// The next frame's bytes, in the order queued, once encoded (swapped into `bytes`), waiting for
// them at most `waitMilliseconds`.
Taken takeEncodedFrame(EncodingPool* pool, Bytes& bytes, int32_t waitMilliseconds);
// Makes queueFrame and takeEncodedFrame return false at once; frames not taken are dropped.
void stopEncodingPool(EncodingPool* pool);
// Stops the pool, waits for its threads and gives it back.
void releaseEncodingPool(EncodingPool* pool);
