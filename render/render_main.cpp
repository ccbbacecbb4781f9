// SPDX-License-Identifier: MIT
// kelvarine-render: runs the demo's own frames (tile feedback, present, spark) on its own surfaces
// with the window kept in memory, no music and no pacing, and writes them as pictures: one still
// as PNG, consecutive frames as one animated WebP or as a numbered sequence of PNG files.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/demo.h"
#include "app/demo_state.h"
#include "effects/random_source.h"
#include "gfx/surfaces.h"
#include "platform/platform.h"
#include "render/render_output.h"
#include "render/render_pictures.h"

namespace {

constexpr const char* programName = "kelvarine-render";
constexpr int32_t defaultFrames = 600;
constexpr int32_t animationFrameMilliseconds = 20;  // the demo's own pace
constexpr double progressAfterSeconds = 1.0;        // shorter work shows no progress
constexpr double progressEverySeconds = 0.1;

const char* const usageText =
    "usage: kelvarine-render -o FILE [-n N] [--count M] [-s S] [--view window|canvas] [-q]\n"
    "\n"
    "Runs the demo's frames with no window and no music and writes them as pictures.\n"
    "\n"
    "  -o, --output FILE  where to write (required); '-' is standard output. The name picks\n"
    "                     the format: NAME.webp one animated WebP (lossless, 20 ms a frame,\n"
    "                     looping); a name with a number field such as frame-%04d.png one PNG\n"
    "                     a frame, numbered by frame; any other name one PNG still. A file\n"
    "                     appears whole or not at all\n"
    "  -n, --frames N     the first (or only) frame to write, 1 to 2147483647 (default 600)\n"
    "      --count M      how many consecutive frames to write, from frame N on (default 1)\n"
    "  -s, --seed S       a fixed seed for the spark's colours, 0 to 18446744073709551615;\n"
    "                     without it every run draws its own colours. The same seed and N\n"
    "                     give the same file, byte for byte\n"
    "      --view window  the 512 by 512 client area as the window shows it after a frame's\n"
    "                     present, its 15-pixel band included (default)\n"
    "      --view canvas  the whole 512 by 512 Canvas at the end of a frame, that frame's\n"
    "                     spark and the rows and columns the window never shows included\n"
    "  -q, --quiet        no progress line on a terminal\n"
    "  -h, --help         this text\n"
    "      --version      the version\n"
    "\n"
    "Exit codes: 0 written, 1 a file could not be written, 2 a bad or missing option.\n";

struct RenderOptions {
    int32_t frames = defaultFrames;
    int32_t count = 1;
    bool seeded = false;
    uint64_t seed = 0;
    bool canvasView = false;
    bool quiet = false;
    std::string output;
    OutputKind kind = OutputKind::still;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", programName, message.c_str(), programName);
    return 2;
}

// Text for standard output (help, version): a failed write is exit 1, as GNU tools do.
int printText(const std::string& text) {
    errno = 0;
    bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    if (written) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", programName,
                 std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

bool parseWhole(const std::string& text, uint64_t maximum, uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t result = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return false;
        uint64_t next = static_cast<uint64_t>(digit - '0');
        if (result > (maximum - next) / 10) return false;
        result = result * 10 + next;
    }
    value = result;
    return true;
}

enum LongOnly { countOption = 256, viewOption, versionOption };

// Takes one option's value; returns -1 to go on, else the exit code.
int takeOption(int option, const std::string& value, RenderOptions& options) {
    uint64_t number = 0;
    switch (option) {
        case 'o':
            if (value.empty()) return usageError("--output needs a file name");
            options.output = value;
            return -1;
        case 'n':
        case countOption: {
            const char* name = option == 'n' ? "--frames" : "--count";
            if (!parseWhole(value, INT32_MAX, number) || number == 0) {
                return usageError(std::string(name) +
                                  " takes a whole number from 1 to 2147483647, not '" + value +
                                  "'");
            }
            (option == 'n' ? options.frames : options.count) = static_cast<int32_t>(number);
            return -1;
        }
        case 's':
            if (!parseWhole(value, UINT64_MAX, number)) {
                return usageError("--seed takes a whole number from 0 to " +
                                  std::to_string(UINT64_MAX) + ", not '" + value + "'");
            }
            options.seeded = true;
            options.seed = number;
            return -1;
        case viewOption:
            if (value != "window" && value != "canvas") {
                return usageError("--view takes 'window' or 'canvas', not '" + value + "'");
            }
            options.canvasView = value == "canvas";
            return -1;
        case 'q':
            options.quiet = true;
            return -1;
        case 'h':
            return printText(usageText);
        case versionOption:
            return printText(std::string(programName) + " " + KELVARINE_VERSION + "\n");
        default:
            return usageError("unknown option");
    }
}

// The whole set of options makes sense together; returns -1 to go on, else the exit code.
int checkOptions(RenderOptions& options) {
    if (options.output.empty()) return usageError("--output FILE is required");
    std::string problem;
    if (!outputKindOf(options.output, options.kind, problem)) return usageError(problem);
    if (static_cast<int64_t>(options.frames) + options.count - 1 > INT32_MAX) {
        return usageError("the last frame, --frames plus --count less one, is past 2147483647");
    }
    if (options.count > 1 && options.kind == OutputKind::still) {
        return usageError(
            "--count above 1 writes many frames: name the output NAME.webp for "
            "one animation, or with a number field such as frame-%04d.png");
    }
    if (options.output == "-" && options.kind == OutputKind::sequence) {
        return usageError("a numbered sequence cannot go to standard output");
    }
    return -1;
}

// Fills options from the command line; returns -1 to go on, else the exit code.
int parseOptions(int argc, char** argv, RenderOptions& options) {
    static const option longOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"frames", required_argument, nullptr, 'n'},
        {"count", required_argument, nullptr, countOption},
        {"seed", required_argument, nullptr, 's'},
        {"view", required_argument, nullptr, viewOption},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, versionOption},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // our own messages, in our own form
    optind = 1;
    for (;;) {
        const int previous = optind;
        const int option = getopt_long(argc, argv, ":o:n:s:qh", longOptions, nullptr);
        if (option == -1) break;
        const std::string given = previous < argc ? argv[previous] : "";
        if (option == '?') {
            if (optopt != 0)
                return usageError(std::string("unknown option '-") + static_cast<char>(optopt) +
                                  "'");
            return usageError("unknown or ambiguous option '" + given + "'");
        }
        if (option == ':') return usageError("'" + given + "' needs a value");
        const int code = takeOption(option, optarg != nullptr ? optarg : "", options);
        if (code >= 0) return code;
    }
    if (optind < argc) return usageError(std::string("unexpected argument '") + argv[optind] + "'");
    return checkOptions(options);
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

int reportWriteError(const std::string& path, int error) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", programName, path.c_str(),
                 std::strerror(error));
    return 1;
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

// Runs the frames and writes what the options ask for; returns the exit code.
int renderFrames(DemoState& state, const RenderOptions& options) {
    const Surface& view = options.canvasView ? state.canvas : state.windowSurface;
    const int64_t last = static_cast<int64_t>(options.frames) + options.count - 1;
    Progress progress = startProgress(options, last);
    AnimationEncoder* animation = nullptr;
    if (options.kind == OutputKind::animation) {
        animation = beginAnimation(view.width, view.height, animationFrameMilliseconds);
        if (animation == nullptr) return reportWriteError(options.output, ENOMEM);
    }
    Bytes picture;
    for (int64_t frame = 1; frame <= last; ++frame) {
        drawFrame(state);
        showProgress(progress, frame);
        if (frame < options.frames) continue;
        if (animation != nullptr) {
            if (!addAnimationFrame(animation, view)) {
                abandonAnimation(animation);
                endProgress();
                return reportWriteError(options.output, ENOMEM);
            }
            continue;
        }
        const std::string path = options.kind == OutputKind::sequence
                                     ? sequenceName(options.output, frame)
                                     : options.output;
        int error =
            encodePng(view, picture) ? writeOutput(path, picture.data(), picture.size()) : ENOMEM;
        if (error != 0) {
            endProgress();
            return reportWriteError(path, error);
        }
    }
    int error = 0;
    if (animation != nullptr) {
        error = finishAnimation(animation, picture)
                    ? writeOutput(options.output, picture.data(), picture.size())
                    : ENOMEM;
    }
    endProgress();
    return error != 0 ? reportWriteError(options.output, error) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    RenderOptions options;
    int exitCode = parseOptions(argc, argv, options);
    if (exitCode >= 0) return exitCode;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        // One that the renderer was started with ignored stays ignored.
        if (std::signal(number, leaveNothingBehind) == SIG_IGN) std::signal(number, SIG_IGN);
    }

    if (options.seeded) {
        seedRandomSource(options.seed);
    } else {
        seedRandomSourceFromSystem();
    }

    DemoState state{};
    setEffectParameters(state);
    if (!openWindow(windowTitle, state.canvasSize, state.canvasSize) ||
        !createSurfaces(state, windowNativeHandle())) {
        releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
        closeWindow();
        std::fprintf(stderr, "%s: not enough memory for the drawing surfaces\n", programName);
        return 1;
    }
    exitCode = renderFrames(state, options);
    releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
    closeWindow();
    return exitCode;
}
