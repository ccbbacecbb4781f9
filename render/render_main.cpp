// kelvarine-render: runs the demo's own frames (tile feedback, present, spark) on its own surfaces
// with the window kept in memory, no music and no pacing, and writes one still as PNG.
#include <png.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/demo_state.h"
#include "effects/random_source.h"
#include "gfx/surfaces.h"
#include "platform/platform.h"

namespace {

constexpr int32_t defaultFrames = 600;

const char* const usageText =
    "usage: kelvarine-render --output FILE [--frames N] [--seed S] [--view window|canvas]\n"
    "\n"
    "Runs the demo's frames with no window and no music and writes one picture as PNG.\n"
    "\n"
    "  --output FILE   the PNG file to write (required); it appears whole or not at all\n"
    "  --frames N      how many frames to run, 1 to 2147483647 (default 600)\n"
    "  --seed S        a fixed seed for the spark's colours, 0 to 18446744073709551615;\n"
    "                  without it every run draws its own colours. The same seed and N\n"
    "                  give the same file, byte for byte\n"
    "  --view window   the 512 by 512 client area as the window shows it after frame N's\n"
    "                  present, its 15-pixel band included (default)\n"
    "  --view canvas   the whole 512 by 512 Canvas at the end of frame N, that frame's\n"
    "                  spark and the rows and columns the window never shows included\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Exit codes: 0 written, 1 the file could not be written, 2 a bad or missing option.\n";

struct RenderOptions {
    int32_t frames = defaultFrames;
    bool seeded = false;
    uint64_t seed = 0;
    bool canvasView = false;
    std::string output;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "kelvarine-render: %s\n\n%s", message.c_str(), usageText);
    return 2;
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

// Fills options from the command line; returns -1 to go on, else the exit code.
int parseOptions(int argc, char** argv, RenderOptions& options) {
    bool haveOutput = false;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usageText, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("kelvarine-render %s\n", KELVARINE_VERSION);
            return 0;
        }
        std::string name = argument, value;
        bool inlineValue = false;
        if (size_t equals = argument.find('=');
            argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            inlineValue = true;
        }
        if (name != "--frames" && name != "--seed" && name != "--view" && name != "--output") {
            return usageError("unknown option '" + argument + "'");
        }
        if (!inlineValue) {
            if (index + 1 >= argc) return usageError(name + " needs a value");
            value = argv[++index];
        }
        uint64_t number = 0;
        if (name == "--frames") {
            if (!parseWhole(value, INT32_MAX, number) || number == 0) {
                return usageError("--frames takes a whole number from 1 to 2147483647, not '" +
                                  value + "'");
            }
            options.frames = static_cast<int32_t>(number);
        } else if (name == "--seed") {
            if (!parseWhole(value, UINT64_MAX, number)) {
                return usageError("--seed takes a whole number from 0 to " +
                                  std::to_string(UINT64_MAX) + ", not '" + value + "'");
            }
            options.seeded = true;
            options.seed = number;
        } else if (name == "--view") {
            if (value != "window" && value != "canvas") {
                return usageError("--view takes 'window' or 'canvas', not '" + value + "'");
            }
            options.canvasView = value == "canvas";
        } else {
            if (value.empty()) return usageError("--output needs a file name");
            options.output = value;
            haveOutput = true;
        }
    }
    if (!haveOutput) return usageError("--output FILE is required");
    return -1;
}

// Writes the surface as 8-bit RGB into a fresh file beside `path`, then renames it over `path`, so
// that no partial file is ever left. Returns 0, or errno.
int writePng(const Surface& surface, const std::string& path) {
    std::vector<uint8_t> rgb(static_cast<size_t>(surface.width) * surface.height * 3);
    for (int32_t y = 0; y < surface.height; ++y) {
        for (int32_t x = 0; x < surface.width; ++x) {
            uint32_t pixel = surface.pixels[static_cast<std::ptrdiff_t>(y) * surface.pitch + x];
            uint8_t* to = &rgb[(static_cast<size_t>(y) * surface.width + x) * 3];
            uint32_t packed = packedColourOf(pixel);  // red in the low byte
            to[0] = static_cast<uint8_t>(packed);
            to[1] = static_cast<uint8_t>(packed >> 8);
            to[2] = static_cast<uint8_t>(packed >> 16);
        }
    }

    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string temporary = directory + ".kelvarine-render-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return errno;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        int error = errno;
        close(fd);
        unlink(temporary.c_str());
        return error;
    }

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(surface.width);
    image.height = static_cast<png_uint_32>(surface.height);
    image.format = PNG_FORMAT_RGB;
    errno = 0;
    bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    png_image_free(&image);
    if (std::fflush(file) != 0 && error == 0) error = errno;
    if (error == 0 && fsync(fileno(file)) != 0 && errno != EINVAL) error = errno;
    // A new file from mkstemp is private (0600); the still is an ordinary file.
    if (error == 0) {
        mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fileno(file), 0666 & ~mask) != 0) error = errno;
    }
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temporary.c_str());
    return error;
}

}  // namespace

int main(int argc, char** argv) {
    RenderOptions options;
    int exitCode = parseOptions(argc, argv, options);
    if (exitCode >= 0) return exitCode;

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
        std::fprintf(stderr, "kelvarine-render: not enough memory for the drawing surfaces\n");
        return 1;
    }
    for (int32_t frame = 0; frame < options.frames; ++frame) drawFrame(state);

    int error = writePng(options.canvasView ? state.canvas : state.windowSurface, options.output);
    releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
    closeWindow();
    if (error != 0) {
        std::fprintf(stderr, "kelvarine-render: cannot write %s: %s\n", options.output.c_str(),
                     std::strerror(error));
        return 1;
    }
    return 0;
}
