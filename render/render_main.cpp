// SPDX-License-Identifier: MIT
// kelvarine-render: runs the demo's own frames (tile feedback, present, spark) on its own surfaces
// with the window kept in memory, no music and no pacing, and writes them as pictures: one still,
// consecutive frames as one animated WebP, as a numbered sequence of files, or as one stream of
// pictures into a pipe. The frames are drawn in order on one thread and encoded on all the others
// (render/encoding_pool.h); this thread writes them in order (a sequence's files, written on the
// encoding threads, it names in order) and shows the progress.
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/demo.h"
#include "effects/picture_state.h"
#include "effects/random_source.h"
#include "gfx/surfaces.h"
#include "app/printable_text.h"
#include "platform/platform.h"
#include "render/encoding_pool.h"
#include "render/render_arguments.h"
#include "render/render_output.h"
#include "render/render_pictures.h"

namespace {

constexpr const char* programName = "kelvarine-render";
constexpr int32_t animationFrameMilliseconds = 20;  // the demo's own pace
constexpr double progressAfterSeconds = 1.0;        // shorter work shows no progress
constexpr double progressEverySeconds = 0.1;
constexpr int32_t progressWaitMilliseconds = 100;   // how long the writer waits between looks
constexpr size_t pngKeptMemory = size_t{64} << 20;  // free memory kept by the heap, at most

// The one way the renderer writes text of its own: all of `text` to `stream`, flushed; false, with
// errno set, when it could not.
bool writeText(std::FILE* stream, const std::string& text) {
    errno = 0;
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

// A line of the renderer's own on standard error: "kelvarine-render: LINE", whatever came from
// outside in it (a file name, TMPDIR) escaped, so that it can neither act on a terminal nor split
// the line.
void say(const std::string& line) {
    writeText(stderr, std::string(programName) + ": " + printableText(line) + "\n");
}

// The words of help, the version or a mistake; exit 1 when they cannot be written.
int endWith(const RenderArguments& arguments) {
    std::FILE* stream = arguments.exitCode == 0 ? stdout : stderr;
    if (writeText(stream, arguments.text)) return arguments.exitCode;
    say(std::string("cannot write to standard output: ") + std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

int usageError(const std::string& message) {
    writeText(stderr, mistakeText(message));
    return 2;
}

// `detail`, if any, follows the error's words in brackets.
int reportWriteError(const std::string& path, int error, const std::string& detail = "") {
    say("cannot write " + path + ": " + outputErrorText(error) +
        (detail.empty() ? "" : " (" + detail + ")"));
    return 1;
}

// The processors this process may run on (its affinity), at least 1.
int32_t availableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int32_t>(online) : 1;
}

// Whether a progress line stands on the terminal: for its end, and for an interrupt to end it.
volatile std::sig_atomic_t progressOnTheTerminal = 0;

// A line on a terminal that says how far the work has come, rewritten in place.
struct Progress {
    bool enabled;
    int64_t total;
    std::chrono::steady_clock::time_point start, last;
};

Progress startProgress(const RenderOptions& options, int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    return Progress{!options.quiet && isatty(STDERR_FILENO) != 0, total, now, now};
}

// `done` counts the frames finished: drawn, for those before the first written; written, after.
void showProgress(Progress& progress, int64_t done) {
    if (!progress.enabled) return;
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - progress.start).count();
    if (elapsed < progressAfterSeconds ||
        std::chrono::duration<double>(now - progress.last).count() < progressEverySeconds) {
        return;
    }
    progress.last = now;
    progressOnTheTerminal = 1;
    const double rate = done / elapsed;
    const double left = rate > 0 ? (progress.total - done) / rate : 0;
    std::fprintf(stderr, "\r\033[K%s: frame %lld of %lld, %.0f frames/s, %.0f s left", programName,
                 static_cast<long long>(done), static_cast<long long>(progress.total), rate, left);
    std::fflush(stderr);
}

void endProgress() {
    if (progressOnTheTerminal) std::fputs("\r\033[K", stderr);
    progressOnTheTerminal = 0;
}

// Interrupted: no temporary file is left behind, and the signal ends the program as it would.
void leaveNothingBehind(int signalNumber) {
    removeTemporaryOutput();
    if (progressOnTheTerminal) {
        ssize_t ignored = write(STDERR_FILENO, "\n", 1);  // the shell's prompt on a line of its own
        (void)ignored;
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// The drawing thread's work: every frame from the first, those from options.frames queued.
struct Drawing {
    PictureState* state;
    const Surface* view;
    EncodingPool* pool;
    int64_t first, last;
    std::atomic<int64_t> drawn{0};
};

void drawFrames(Drawing* drawing) {
    for (int64_t frame = 1; frame <= drawing->last; ++frame) {
        drawFrame(*drawing->state);
        drawing->drawn.store(frame, std::memory_order_relaxed);
        if (frame >= drawing->first && !queueFrame(drawing->pool, *drawing->view)) break;
    }
    endFrames(drawing->pool);
}

// Where the encoded frames go: one output for a still, a stream or an animation (written first
// to an unnamed temporary file when the output cannot be written again at its start: a pipe); a
// file a frame for a sequence.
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

void abandonWriting(FrameWriter& writer) {
    if (writer.spool >= 0) close(writer.spool);
    writer.spool = -1;
    if (writer.options->kind != OutputKind::sequence) abandonOutput(writer.output);
}

std::string spoolName(const FrameWriter& writer) {
    return "the animation's temporary file in " + writer.spoolFolder + " (TMPDIR)";
}

// The animation's bytes so far: into its temporary file, or into the output itself.
int writeAnimation(FrameWriter& writer, const Bytes& bytes) {
    if (writer.spool < 0) return writeOutput(writer.output, bytes.data(), bytes.size());
    int error = 0;
    for (size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t written = write(writer.spool, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno != EINTR) error = errno;
        if (written > 0) done += static_cast<size_t>(written);
    }
    if (error != 0) writer.failedPath = spoolName(writer);
    return error;
}

int beginWriting(FrameWriter& writer) {
    const RenderOptions& options = *writer.options;
    writer.failedPath = options.output;
    if (options.kind == OutputKind::sequence) return 0;
    int error = openOutput(options.output, options.force, writer.output);
    if (error != 0 || options.kind != OutputKind::animation) return error;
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
        if (writer.fileSize > webpMaximumFileSize) return outputTooLarge;
        return writeAnimation(writer, bytes);
    }
    return writeOutput(writer.output, bytes.data(), bytes.size());
}

// The animation's size in its first bytes, and its temporary file, if any, sent on.
int finishAnimation(FrameWriter& writer) {
    const Bytes size = webpSizeField(writer.fileSize);
    if (writer.spool < 0) {
        return rewriteOutput(writer.output, webpSizeFieldOffset, size.data(), size.size());
    }
    const ssize_t written = pwrite(writer.spool, size.data(), size.size(), webpSizeFieldOffset);
    if (written != static_cast<ssize_t>(size.size())) {
        writer.failedPath = spoolName(writer);
        return written < 0 ? errno : EIO;
    }
    return sendSpool(writer.spool, writer.output);
}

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
    writer.spool = -1;
    return finishOutput(writer.output);
}

// How many frames of an animated WebP are encoded at once: as many as its memory goal allows,
// a peak resident set at most the file's size plus memoryBeyondOutput. Each frame encoded at
// once costs about webpBytesPerEncoder (libwebp's own memory for a 512 by 512 frame, the frame
// and its thread's malloc arena), on top of webpBaseBytes. The file's size is foreseen from
// the frames written so far, those to come as large as the last few: a short animation, whose
// file is small, so runs on fewer threads (and is short anyway); a long one on all of them.
// Never fewer than before: what the threads took stays taken.
struct EncoderBudget {
    int32_t jobs = 1;                   // the most: the threads started
    int32_t allowed = 1;                // encoders at once so far
    int64_t frames = 0;                 // in the animation
    std::array<uint64_t, 16> recent{};  // the sizes of the last frames written, by frame
    uint64_t recentBytes = 0;           // their sum
};

constexpr uint64_t mebibyte = uint64_t{1} << 20;
constexpr uint64_t memoryBeyondOutput = 64 * mebibyte;
constexpr uint64_t webpBaseBytes = 10 * mebibyte;
constexpr uint64_t webpBytesPerEncoder = 7 * mebibyte;

int32_t encodersWithin(const EncoderBudget& budget, uint64_t expectedFileSize) {
    const uint64_t memory = expectedFileSize + memoryBeyondOutput - webpBaseBytes;
    const uint64_t encoders = memory / webpBytesPerEncoder;
    return static_cast<int32_t>(
        std::max<uint64_t>(1, std::min<uint64_t>(encoders, static_cast<uint64_t>(budget.jobs))));
}

// After frame `written` (counted from 1) of `bytes`, the file being `fileSize` so far.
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

// Blocks the signals that end the program, so that the threads started meanwhile never take
// them: they are handled on this thread only. Returns the mask to set again.
sigset_t blockEndingSignals() {
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, number);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    return before;
}

// Takes the encoded frames in order and writes them, showing the progress; returns the error.
int writeFrames(FrameWriter& writer, EncodingPool* pool, EncoderBudget* budget, Drawing& drawing,
                Progress& progress) {
    EncodedFrame encoded;
    int64_t written = 0;
    for (;;) {
        const Taken taken = takeEncodedFrame(pool, encoded, progressWaitMilliseconds);
        if (taken == Taken::end) return 0;
        if (taken == Taken::failed) {
            if (writer.options->kind == OutputKind::sequence) {
                writer.failedPath = sequenceName(writer.options->output, drawing.first + written);
            }
            return encoded.error;
        }
        if (taken == Taken::frame) {
            const int error = writeFrame(writer, drawing.first + written, encoded);
            if (error != 0) return error;
            ++written;
            if (budget != nullptr) {
                updateBudget(*budget, pool, written, encoded.bytes.size(), writer.fileSize);
                if (foreseenTooLarge(*budget, written, writer.fileSize, writer.detail)) {
                    return outputTooLarge;
                }
            }
        }
        const int64_t drawn = drawing.drawn.load(std::memory_order_relaxed);
        showProgress(progress, std::min(drawn, drawing.first - 1) + written);
    }
}

// Runs the frames and writes what the options ask for; returns the exit code.
int renderFrames(PictureState& state, const RenderOptions& options) {
    const Surface& view = options.canvasView ? state.canvas : state.windowSurface;
    if (options.kind == OutputKind::stream && replacesAFile(options.output)) {
        return usageError(
            "--count above 1 into one file: name it NAME.webp for one animation, or with a "
            "number field such as frame-%04d.png, or give standard output, a pipe or a FIFO");
    }
    FrameWriter writer;
    writer.options = &options;
    writer.width = view.width;
    writer.height = view.height;
    if (int error = beginWriting(writer); error != 0) {
        return reportWriteError(writer.failedPath, error);
    }
    const int32_t jobs =
        std::min({options.jobs, options.count, encodersWithinMemory(options.format)});
    keepFreedMemory(options.format);
    const sigset_t before = blockEndingSignals();  // until the threads are started
    EncodingPool* pool =
        startEncodingPool(options, animationFrameMilliseconds, jobs, view.width, view.height);
    if (pool == nullptr) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        abandonWriting(writer);
        return reportWriteError(options.output, ENOMEM);
    }
    EncoderBudget budget;
    if (options.kind == OutputKind::animation) startBudget(budget, pool, jobs, options.count);
    Drawing drawing{&state, &view, pool, options.frames,
                    static_cast<int64_t>(options.frames) + options.count - 1};
    Progress progress = startProgress(options, drawing.last);
    std::thread drawer;
    try {
        drawer = std::thread(drawFrames, &drawing);
    } catch (const std::system_error& failure) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        releaseEncodingPool(pool);
        abandonWriting(writer);
        return reportWriteError(options.output, failure.code().value());
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    int error = writeFrames(writer, pool, options.kind == OutputKind::animation ? &budget : nullptr,
                            drawing, progress);
    stopEncodingPool(pool);
    drawer.join();
    releaseEncodingPool(pool);
    if (error == 0) {
        error = finishWriting(writer);
    } else {
        abandonWriting(writer);
    }
    endProgress();
    return error != 0 ? reportWriteError(writer.failedPath, error, writer.detail) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    RenderArguments arguments =
        parseRenderArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (!arguments.proceed) return endWith(arguments);
    RenderOptions& options = arguments.options;
    if (options.jobs == 0) options.jobs = availableProcessors();
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        // One that the renderer was started with ignored stays ignored.
        if (std::signal(number, leaveNothingBehind) == SIG_IGN) std::signal(number, SIG_IGN);
    }

    if (options.seeded) {
        seedRandomSource(options.seed);
    } else {
        seedRandomSourceFromSystem();
    }

    PictureState state{};
    std::string problem;
    if (!startPicture(state, ownFixedWindow(), problem)) {
        say(problem);
        return 1;
    }
    const int exitCode = renderFrames(state, options);
    shutDown(state);
    return exitCode;
}
