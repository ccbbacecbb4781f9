// SPDX-License-Identifier: MIT
// Frames encoded on many threads and handed back in order. The frames are drawn one after another
// (each from the last) by one thread, which queues a copy of each; a pool of encoding threads
// takes them as they come; the writer takes their bytes back in the order they were queued. The
// queue holds a fixed number of frames (two more than the frames encoded at once): a drawing
// thread that gets ahead waits, and so the memory taken stays the same for any number of frames.
// A sequence's frames are each written to a file of their own on the encoding thread, the slow
// part of writing a file (making it, its data on the disk) done there; the writer makes them
// appear, in order.
#pragma once

#include <cstdint>

#include "gfx/surfaces.h"
#include "render/render_arguments.h"
#include "render/render_output.h"
#include "render/render_pictures.h"

struct EncodingPool;

// A frame as the writer takes it back.
struct EncodedFrame {
    Bytes bytes;    // its picture
    Output file;    // a sequence's frame: its own file, written and on the disk, to be finished
    int error = 0;  // why it could not be encoded (ENOMEM) or its file written; 0 when it was
};

// Starts `jobs` threads encoding width by height frames as `options` say: in options.format
// (WebP frames shown frameMilliseconds each), a sequence's frames each into its file (named from
// options.frames on). All of them may encode at once until allowEncoders says otherwise. Null
// when memory or threads are short.
EncodingPool* startEncodingPool(const RenderOptions& options, int32_t frameMilliseconds,
                                int32_t jobs, int32_t width, int32_t height);
// At most `encoders` frames encoded at once, from 1 to the threads started (the memory taken
// grows with them); the queue holds two frames more.
void allowEncoders(EncodingPool* pool, int32_t encoders);
// Copies `view` in as the next frame, once there is room. False once the pool is stopped.
bool queueFrame(EncodingPool* pool, const Surface& view);
// No frame comes after those queued.
void endFrames(EncodingPool* pool);
enum class Taken {
    frame,   // the next frame
    notYet,  // none within the wait
    end,     // every frame queued was taken, and no more come (or the pool is stopped)
    failed,  // the next frame could not be encoded or its file written: its `error` says why
};
// The next frame, in the order queued, once encoded (swapped into `frame`), waiting for it at
// most `waitMilliseconds`.
Taken takeEncodedFrame(EncodingPool* pool, EncodedFrame& frame, int32_t waitMilliseconds);
// Makes queueFrame and takeEncodedFrame return false at once; frames not taken are dropped.
void stopEncodingPool(EncodingPool* pool);
// Stops the pool, waits for its threads and gives it back, with any file not taken.
void releaseEncodingPool(EncodingPool* pool);
