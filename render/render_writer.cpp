// SPDX-License-Identifier: MIT
// The renderer's frame writer: the output opened, the frames written in order, the animation's
// size set once it is known.
#include "render/render_writer.h"

#include <unistd.h>

#include <cerrno>

// For a sequence, writer.output was never opened, so it is left alone. The spool has no name, so
// closing it is enough to be rid of it.
void abandonWriting(FrameWriter& writer) {
    if (writer.spool >= 0) close(writer.spool);
    writer.spool = -1;
    if (writer.options->kind != OutputKind::sequence) abandonOutput(writer.output);
}

namespace {

std::string spoolName(const FrameWriter& writer) {
    return "the animation's temporary file in " + writer.spoolFolder + " (TMPDIR)";
}

// The animation's bytes so far: into its temporary file, or into the output itself.
int writeAnimation(FrameWriter& writer, const Bytes& bytes) {
    // No spool means the output is seekable, and its size field can be rewritten there at the end.
    if (writer.spool < 0) return writeOutput(writer.output, bytes.data(), bytes.size());
    int error = 0;
    for (size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t written = write(writer.spool, bytes.data() + done, bytes.size() - done);
        // EINTR is no error: `done` stays and the same bytes are tried again. After a short write,
        // say 600 of 1000 bytes, the next starts at 600.
        if (written < 0 && errno != EINTR) error = errno;
        if (written > 0) done += static_cast<size_t>(written);
    }
    if (error != 0) writer.failedPath = spoolName(writer);
    return error;
}

}  // namespace

int beginWriting(FrameWriter& writer) {
    const RenderOptions& options = *writer.options;
    writer.failedPath = options.output;
    if (options.kind == OutputKind::sequence) return 0;
    int error = openOutput(options.output, options.force, writer.output);
    if (error != 0 || options.kind != OutputKind::animation) return error;
    // Counted from the header's 44 bytes on, so that adding each chunk gives the whole file's
    // length.
    writer.fileSize = webpHeaderSize;
    if (!writer.output.seekable) {
        error = openSpool(writer.spool, writer.spoolFolder);
        if (error != 0) {
            writer.failedPath = spoolName(writer);
            abandonOutput(writer.output);
            return error;
        }
    }
    error = writeAnimation(writer, webpHeader(writer.width, writer.height, 0));
    if (error != 0) abandonWriting(writer);
    return error;
}

// Bytes are appended as they come, so frames must be passed in order. An error does not abandon
// the output here, as it does in beginWriting and finishWriting: that is left to abandonWriting.
int writeFrame(FrameWriter& writer, int64_t frame, EncodedFrame& encoded) {
    const RenderOptions& options = *writer.options;
    const Bytes& bytes = encoded.bytes;
    if (options.kind == OutputKind::sequence) {
        // Written by its encoding thread: here it takes its name, in order.
        writer.failedPath = sequenceName(options.output, frame);
        return finishOutput(encoded.file);
    }
    if (options.kind == OutputKind::animation) {
        writer.fileSize += bytes.size();
        // Checked before the chunk is written; a file of exactly the maximum still passes, its
        // size field then 0xFFFFFFFE.
        if (writer.fileSize > webpMaximumFileSize) return outputTooLarge;
        return writeAnimation(writer, bytes);
    }
    return writeOutput(writer.output, bytes.data(), bytes.size());
}

namespace {

// The animation's size in its first bytes, and its temporary file, if any, sent on.
int finishAnimation(FrameWriter& writer) {
    // With chunks of 1000 and 500 bytes, fileSize is 1544 and the field holds 1536.
    const Bytes size = webpSizeField(writer.fileSize);
    if (writer.spool < 0) {
        return rewriteOutput(writer.output, webpSizeFieldOffset, size.data(), size.size());
    }
    const ssize_t written = pwrite(writer.spool, size.data(), size.size(), webpSizeFieldOffset);
    if (written != static_cast<ssize_t>(size.size())) {
        writer.failedPath = spoolName(writer);
        // A short write sets no errno, hence EIO.
        return written < 0 ? errno : EIO;
    }
    // Only now, with the size in place: what has gone into a pipe cannot be rewritten.
    return sendSpool(writer.spool, writer.output);
}

}  // namespace

int finishWriting(FrameWriter& writer) {
    const RenderOptions& options = *writer.options;
    writer.failedPath = options.output;
    if (options.kind == OutputKind::sequence) return 0;
    const int error = options.kind == OutputKind::animation ? finishAnimation(writer) : 0;
    if (error != 0) {
        abandonWriting(writer);
        return error;
    }
    if (writer.spool >= 0) close(writer.spool);
    // Keeps a later abandonWriting from closing the same descriptor number twice.
    writer.spool = -1;
    return finishOutput(writer.output);
}
