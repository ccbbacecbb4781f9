// SPDX-License-Identifier: MIT
// kelvarine-render: runs the demo's own frames (tile feedback, present, spark) on its own surfaces
// with the window kept in memory, no music and no pacing, and writes them as pictures: one still,
// consecutive frames as one animated WebP, as a numbered sequence of files, or as one stream of
// pictures into a pipe. The frames are drawn in order on one thread and encoded on all the others
// (render/encoding_pool.h, within the memory budget of render/encoder_budget.h); this thread writes
// them in order (render/render_writer.h) and shows the progress (render/render_progress.h). Here:
// the command line's words, the signals, the drawing thread and the order of the work.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/demo.h"
#include "app/printable_text.h"
#include "effects/picture_state.h"
#include "effects/random_source.h"
#include "gfx/surfaces.h"
#include "platform/platform.h"
#include "render/encoder_budget.h"
#include "render/encoding_pool.h"
#include "render/render_arguments.h"
#include "render/render_output.h"
#include "render/render_pictures.h"
#include "render/render_progress.h"
#include "render/render_writer.h"

namespace {

constexpr const char* programName = "kelvarine-render";
constexpr int32_t animationFrameMilliseconds = 20;  // the demo's own pace
constexpr int32_t progressWaitMilliseconds = 100;   // how long the writer waits between looks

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

// Interrupted: no temporary file is left behind, and the signal ends the program as it would.
void leaveNothingBehind(int signalNumber) {
    removeTemporaryOutput();
    endProgressOnSignal();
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
