// SPDX-License-Identifier: MIT
// kelvarine-render: runs the demo's own frames (tile feedback, present, spark) on its own surfaces
// with the window kept in memory, no music and no pacing, and writes them as pictures: one still,
// consecutive frames as one animated WebP, as a numbered sequence of files, or as one stream of
// pictures into a pipe. The frames are drawn in order on one thread and encoded on all the others
// (render/encoding_pool.h); this thread writes them in order and shows the progress.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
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
constexpr int32_t progressWaitMilliseconds = 100;  // how long the writer waits between looks

// The one way the renderer writes text of its own: all of `text` to `stream`, flushed; false, with
// errno set, when it could not.
bool writeText(std::FILE* stream, const std::string& text) {
    errno = 0;
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

// A line of the renderer's own on standard error: "kelvarine-render: LINE".
void say(const std::string& line) {
    writeText(stderr, std::string(programName) + ": " + line + "\n");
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

int reportWriteError(const std::string& path, int error) {
    say("cannot write " + path + ": " + outputErrorText(error));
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

int writeFrame(FrameWriter& writer, int64_t frame, Bytes& bytes) {
    const RenderOptions& options = *writer.options;
    if (options.kind == OutputKind::sequence) {
        writer.failedPath = sequenceName(options.output, frame);
        return writeWholeOutput(writer.failedPath, options.force, bytes.data(), bytes.size());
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

// Takes the encoded frames in order and writes them, showing the progress; returns the error.
int writeFrames(FrameWriter& writer, EncodingPool* pool, Drawing& drawing, Progress& progress) {
    Bytes bytes;
    int64_t written = 0;
    for (;;) {
        const Taken taken = takeEncodedFrame(pool, bytes, progressWaitMilliseconds);
        if (taken == Taken::end) return 0;
        if (taken == Taken::failed) return ENOMEM;
        if (taken == Taken::frame) {
            const int error = writeFrame(writer, drawing.first + written, bytes);
            if (error != 0) return error;
            ++written;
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
    const int32_t jobs = std::min(options.jobs, options.count);
    EncodingPool* pool = startEncodingPool(options.format, animationFrameMilliseconds, jobs,
                                           view.width, view.height);
    if (pool == nullptr) {
        abandonWriting(writer);
        return reportWriteError(options.output, ENOMEM);
    }
    Drawing drawing{&state, &view, pool, options.frames,
                    static_cast<int64_t>(options.frames) + options.count - 1};
    Progress progress = startProgress(options, drawing.last);
    std::thread drawer;
    try {
        drawer = std::thread(drawFrames, &drawing);
    } catch (const std::system_error& failure) {
        releaseEncodingPool(pool);
        abandonWriting(writer);
        return reportWriteError(options.output, failure.code().value());
    }
    int error = writeFrames(writer, pool, drawing, progress);
    stopEncodingPool(pool);
    drawer.join();
    releaseEncodingPool(pool);
    if (error == 0) {
        error = finishWriting(writer);
    } else {
        abandonWriting(writer);
    }
    endProgress();
    return error != 0 ? reportWriteError(writer.failedPath, error) : 0;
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
    setEffectParameters(state);
    if (!openWindow(windowTitle, state.canvasSize, state.canvasSize) ||
        !createSurfaces(state, windowNativeHandle())) {
        releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
        closeWindow();
        say("not enough memory for the drawing surfaces");
        return 1;
    }
    const int exitCode = renderFrames(state, options);
    releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
    closeWindow();
    return exitCode;
}
