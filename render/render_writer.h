// SPDX-License-Identifier: MIT
// Where the renderer's encoded frames go, in order: one output for a still, a stream or an
// animation (written first to an unnamed temporary file when the output cannot be written again
// at its start: a pipe); a file a frame for a sequence, each written by its encoding thread and
// named here, in order.
#pragma once

#include <cstdint>
#include <string>

#include "render/encoding_pool.h"
#include "render/render_arguments.h"
#include "render/render_output.h"

struct FrameWriter {
    const RenderOptions* options = nullptr;
    int32_t width = 0, height = 0;
    Output output;
    int spool = -1;           // the animation's temporary file, until its size is known
    std::string spoolFolder;  // where that is
    uint64_t fileSize = 0;    // of the animation so far
    std::string failedPath;   // what an error was about
    std::string detail;       // and more about it, if anything
};

// Each returns 0 or the error (an errno value, or outputTooLarge), `failedPath` naming what it
// was about.
// Opens the output (and the animation's temporary file) and writes the animation's header.
int beginWriting(FrameWriter& writer);
// Frame `frame`'s bytes, or for a sequence its file's name, in order.
int writeFrame(FrameWriter& writer, int64_t frame, EncodedFrame& encoded);
// The animation's size in its header, its temporary file sent on, the output put in place.
int finishWriting(FrameWriter& writer);
// After a failure: nothing of the output is left (a sequence keeps its whole frames).
void abandonWriting(FrameWriter& writer);
