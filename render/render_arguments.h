// SPDX-License-Identifier: MIT
// The renderer's command line: its options as one table (getopt_long's), read by one pure
// function into the settings of a run, or into the words of help, the version or a mistake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How each frame is written.
enum class PictureFormat {
    png,   // 8-bit RGB PNG
    ppm,   // binary PPM (P6): a short header and the raw red, green, blue bytes
    webp,  // all the frames as one lossless animated WebP
};

// Where the frames go, as far as the command line says.
enum class OutputKind {
    still,      // one frame, to the output named (its name taken literally)
    animation,  // the frames as one animated WebP
    sequence,   // one file a frame: the name holds a number field ("%d", "%04d"; "%%" is "%")
    stream,     // the frames one after another into one output that is not a regular file
};

// The largest frame count an animated WebP can hold: a RIFF file stops at 4 GiB, and no frame
// takes fewer bytes than its chunk headers and the smallest lossless picture.
constexpr int64_t webpMaximumFrames = (int64_t{0xFFFFFFFE} - 64) / 40;
constexpr int32_t maximumJobs = 1024;

struct RenderOptions {
    int32_t frames = 600;  // the first (or only) frame written
    int32_t count = 1;     // how many consecutive frames
    bool seeded = false;
    uint64_t seed = 0;
    bool canvasView = false;
    bool quiet = false;
    bool force = false;  // replace a read-only file; write to a terminal
    int32_t jobs = 0;    // encoding threads; 0 for the processors the process may use
    std::string output;
    PictureFormat format = PictureFormat::png;
    OutputKind kind = OutputKind::still;
};

struct RenderArguments {
    bool proceed;      // true: render with `options`; false: print `text` and end with `exitCode`
    int exitCode;      // without `proceed`: 0 (help, version) or 2 (a mistake); 0 otherwise
    std::string text;  // what to print: on standard output for 0, standard error for 2
    RenderOptions options;
};

// `arguments` without the program's name.
RenderArguments parseRenderArguments(const std::vector<std::string>& arguments);
// The words of a mistake on the command line, as the renderer prints them on standard error:
// "kelvarine-render: WHAT" and a line that points to --help, WHAT's control characters escaped
// (an option's value, a file name) as printableText does.
std::string mistakeText(const std::string& what);

// The name of frame `frame` in a sequence named `pattern` (a name of OutputKind::sequence).
std::string sequenceName(const std::string& pattern, int64_t frame);
