// SPDX-License-Identifier: MIT
// The renderer's options: the table, the parse, the checks of the whole, and the help text.
#include "render/render_arguments.h"

#include <getopt.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/printable_text.h"

namespace {

constexpr const char* programName = "kelvarine-render";

const char* const usageText =
    "usage: kelvarine-render -o FILE [-n N] [--count M] [-s S] [--view window|canvas]\n"
    "                        [--format png|ppm|webp] [-j J] [-f] [-q]\n"
    "\n"
    "Runs the demo's frames with no window and no music and writes them as pictures.\n"
    "\n"
    "  -o, --output FILE  where to write (required); '-' is standard output, never a terminal.\n"
    "                     One frame (no --count): one picture, the name taken as it is. With\n"
    "                     --count: NAME.webp one animated WebP (lossless, 20 ms a frame,\n"
    "                     looping); a name with a number field such as frames/f-%04d.png one\n"
    "                     picture a frame, numbered by frame ('%%' is '%'), in a folder that\n"
    "                     must exist (mkdir -p frames first); standard output, a pipe, a\n"
    "                     FIFO or a device one stream of pictures, one after another, as\n"
    "                     ffmpeg's image2pipe reads them. A file is replaced whole or not at\n"
    "                     all, keeping its mode and owner; a symbolic link is written through,\n"
    "                     unless it leads to nothing or is another user's in a sticky folder\n"
    "                     that anyone may write to (/tmp); anything that is not a regular\n"
    "                     file is written in place\n"
    "  -n, --frames N     the first (or only) frame to write, 1 to 2147483647 (default 600)\n"
    "      --count M      how many consecutive frames to write, from frame N on (default 1)\n"
    "  -s, --seed S       a fixed seed for the spark's colours, 0 to 18446744073709551615;\n"
    "                     without it every run draws its own colours. The same seed and N\n"
    "                     give the same file, byte for byte\n"
    "      --view window  the 512 by 512 client area as the window shows it after a frame's\n"
    "                     present, its 15-pixel band included (default)\n"
    "      --view canvas  the whole 512 by 512 Canvas at the end of a frame, that frame's\n"
    "                     spark and the rows and columns the window never shows included\n"
    "      --format F     png (8-bit RGB), ppm (binary P6, uncompressed: the fastest stream)\n"
    "                     or webp (one animated WebP); default webp for a name ending in\n"
    "                     .webp, ppm for .ppm, png for any other\n"
    "  -j, --jobs J       encode on J threads, 1 to 1024 (default: every processor this\n"
    "                     process may use); the bytes written are the same for every J.\n"
    "                     Every format uses fewer where memory would grow past its budget:\n"
    "                     PNG at most 37 and PPM at most 56 threads (128 MiB in all); an\n"
    "                     animated WebP fewer while its file stays small (the file's size\n"
    "                     plus 64 MiB)\n"
    "  -f, --force        replace a read-only file (not on a read-only file system);\n"
    "                     write pictures to a terminal\n"
    "  -q, --quiet        no progress line on a terminal\n"
    "  -h, --help         this text\n"
    "      --version      the version\n"
    "\n"
    "Exit codes: 0 written, 1 a file could not be written, 2 a bad or missing option.\n";

// What an option sets, and what it takes: nothing, a whole number within its row's range, or a
// word.
enum class Setting { output, frames, count, seed, view, format, jobs, force, quiet, help, version };
enum class Takes { nothing, number, word };

// The options as data: each one's long form, its short form (0 for none), what it sets and takes,
// and for a number the least and the most it may be. getopt_long's table and short forms are made
// from this one; an option's key is its short form, or 256 plus its row for one without.
struct RenderOption {
    const char* name;
    char letter;
    Setting setting;
    Takes takes;
    uint64_t least, most;
};
const RenderOption renderOptions[] = {
    {"output", 'o', Setting::output, Takes::word, 0, 0},
    {"frames", 'n', Setting::frames, Takes::number, 1, INT32_MAX},
    {"count", 0, Setting::count, Takes::number, 1, INT32_MAX},
    {"seed", 's', Setting::seed, Takes::number, 0, UINT64_MAX},
    {"view", 0, Setting::view, Takes::word, 0, 0},
    {"format", 0, Setting::format, Takes::word, 0, 0},
    {"jobs", 'j', Setting::jobs, Takes::number, 1, maximumJobs},
    {"force", 'f', Setting::force, Takes::nothing, 0, 0},
    {"quiet", 'q', Setting::quiet, Takes::nothing, 0, 0},
    {"help", 'h', Setting::help, Takes::nothing, 0, 0},
    {"version", 0, Setting::version, Takes::nothing, 0, 0},
};
constexpr int optionCount = static_cast<int>(sizeof renderOptions / sizeof renderOptions[0]);

int keyOf(int row) {
    return renderOptions[row].letter != 0 ? renderOptions[row].letter : 256 + row;
}

// The option that getopt_long's `key` stands for, or null for none.
const RenderOption* optionOfKey(int key) {
    for (int row = 0; row < optionCount; ++row) {
        if (keyOf(row) == key) return &renderOptions[row];
    }
    return nullptr;
}

// getopt_long's table, and its short forms with ':' first, so that a missing value is told
// apart from an unknown option.
struct GetoptTable {
    std::vector<option> options;
    std::string shortForms = ":";
};

GetoptTable getoptTable() {
    GetoptTable table;
    for (int row = 0; row < optionCount; ++row) {
        const RenderOption& entry = renderOptions[row];
        const int argument = entry.takes == Takes::nothing ? no_argument : required_argument;
        table.options.push_back(option{entry.name, argument, nullptr, keyOf(row)});
        if (entry.letter != 0) {
            table.shortForms.push_back(entry.letter);
            if (argument == required_argument) table.shortForms.push_back(':');
        }
    }
    table.options.push_back(option{nullptr, 0, nullptr, 0});
    return table;
}

RenderArguments stop(int exitCode, const std::string& text) {
    return RenderArguments{false, exitCode, text, RenderOptions{}};
}

// 'text', in quotes (appended piece by piece: GCC 12 warns wrongly on "'" + text).
std::string quote(const std::string& text) {
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted.push_back('\'');
    return quoted;
}

RenderArguments mistake(const std::string& what) { return stop(2, mistakeText(what)); }

// A whole number from 0 to `maximum`, digits only.
bool parseWhole(const std::string& text, uint64_t maximum, uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t result = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return false;
        const auto next = static_cast<uint64_t>(digit - '0');
        if (result > (maximum - next) / 10) return false;
        result = result * 10 + next;
    }
    value = result;
    return true;
}

bool endsWith(const std::string& text, const char* end) {
    const size_t length = std::strlen(end);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[text.size() - length + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

// The number field of a sequence pattern: where it starts, how long it is, the width it pads
// the number to, and whether with zeros (else spaces), as printf does.
struct NumberField {
    size_t at = std::string::npos;
    size_t length = 0;
    int width = 0;
    bool zero = false;
};

// Finds the one number field of `name`; an empty problem when the name is a good pattern or has
// no field at all.
NumberField findNumberField(const std::string& name, std::string& problem) {
    NumberField field;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') continue;
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        const bool zero = j < name.size() && name[j] == '0';
        if (zero) ++j;
        int width = 0;
        while (j < name.size() && name[j] >= '0' && name[j] <= '9' && width < 100) {
            width = width * 10 + (name[j++] - '0');
        }
        if (j >= name.size() || name[j] != 'd' || width > 20 || (zero && width == 0)) {
            problem = quote(name) + " has a '%' that is not a frame number field such as %d or " +
                      "%04d (a literal '%' is '%%')";
            return field;
        }
        if (field.at != std::string::npos) {
            problem = quote(name) + " has more than one frame number field";
            return field;
        }
        field = NumberField{i, j + 1 - i, width, zero};
        i = j;
    }
    return field;
}

// The one reading of a number option: a whole number within the row's range into `number`; an
// empty string, or what is wrong, in the same words for every such option.
std::string takeNumber(const RenderOption& entry, const std::string& value, uint64_t& number) {
    if (parseWhole(value, entry.most, number) && number >= entry.least) return "";
    return std::string("--") + entry.name + " takes a whole number from " +
           std::to_string(entry.least) + " to " + std::to_string(entry.most) + ", not " +
           quote(value);
}

// A word option's value into the options; an empty string, or what is wrong.
std::string takeWord(const RenderOption& entry, const std::string& value, RenderOptions& options,
                     bool& formatGiven) {
    switch (entry.setting) {
        case Setting::output:
            if (value.empty()) return "--output needs a file name";
            options.output = value;
            return "";
        case Setting::view:
            if (value != "window" && value != "canvas") {
                return "--view takes 'window' or 'canvas', not " + quote(value);
            }
            options.canvasView = value == "canvas";
            return "";
        default:  // Setting::format
            if (value != "png" && value != "ppm" && value != "webp") {
                return "--format takes 'png', 'ppm' or 'webp', not " + quote(value);
            }
            options.format = value == "png"   ? PictureFormat::png
                             : value == "ppm" ? PictureFormat::ppm
                                              : PictureFormat::webp;
            formatGiven = true;
            return "";
    }
}

// A number option's value into the options; an empty string, or what is wrong.
std::string takeNumberOption(const RenderOption& entry, const std::string& value,
                             RenderOptions& options, bool& countGiven) {
    uint64_t number = 0;
    const std::string problem = takeNumber(entry, value, number);
    if (!problem.empty()) return problem;
    switch (entry.setting) {
        case Setting::seed:
            options.seeded = true;
            options.seed = number;
            break;
        case Setting::jobs:
            options.jobs = static_cast<int32_t>(number);
            break;
        case Setting::count:
            options.count = static_cast<int32_t>(number);
            countGiven = true;
            break;
        default:  // Setting::frames
            options.frames = static_cast<int32_t>(number);
            break;
    }
    return "";
}

// One option and its value into the options; an empty string, or what is wrong.
std::string takeOption(const RenderOption& entry, const std::string& value, RenderOptions& options,
                       bool& countGiven, bool& formatGiven) {
    switch (entry.takes) {
        case Takes::word:
            return takeWord(entry, value, options, formatGiven);
        case Takes::number:
            return takeNumberOption(entry, value, options, countGiven);
        case Takes::nothing:
            (entry.setting == Setting::force ? options.force : options.quiet) = true;
            return "";
    }
    return "";
}

// The kind of output and its format, from the name and the options; an empty string, or what is
// wrong.
std::string chooseOutput(RenderOptions& options, bool countGiven, bool formatGiven) {
    if (!formatGiven) {
        options.format = endsWith(options.output, ".webp")  ? PictureFormat::webp
                         : endsWith(options.output, ".ppm") ? PictureFormat::ppm
                                                            : PictureFormat::png;
    }
    std::string problem;
    // Without --count a name is only a name: '%' is a pattern with --count alone.
    const bool numbered =
        countGiven && findNumberField(options.output, problem).at != std::string::npos;
    if (!problem.empty()) return problem;
    if (options.format == PictureFormat::webp) {
        if (numbered) {
            return "an animated WebP is one file: " + quote(options.output) +
                   " has a frame number field";
        }
        if (options.count > webpMaximumFrames) {
            return "a WebP file holds at most 4 GiB, not " + std::to_string(options.count) +
                   " frames: at most " + std::to_string(webpMaximumFrames);
        }
        options.kind = OutputKind::animation;
    } else if (numbered) {
        options.kind = OutputKind::sequence;
    } else {
        options.kind = options.count > 1 ? OutputKind::stream : OutputKind::still;
    }
    return "";
}

// The whole set makes sense together: an empty string, or what is wrong.
std::string checkOptions(RenderOptions& options, bool countGiven, bool formatGiven) {
    if (options.output.empty()) return "--output FILE is required";
    if (static_cast<int64_t>(options.frames) + options.count - 1 > INT32_MAX) {
        return "the last frame, --frames plus --count less one, is past 2147483647";
    }
    return chooseOutput(options, countGiven, formatGiven);
}

// What getopt_long's '?' stands for, in words.
std::string unknownOption(const std::string& given, int optionCharacter) {
    if (given.rfind("--", 0) == 0) {
        const size_t equals = given.find('=');
        if (optionCharacter != 0 && equals != std::string::npos) {
            // A long option without a value, given one.
            return quote(given.substr(0, equals)) + " takes no value";
        }
        return "unknown or ambiguous option " + quote(given);
    }
    if (optionCharacter != 0)
        return "unknown option " + quote(std::string("-") + static_cast<char>(optionCharacter));
    return "unknown option " + quote(given);
}

}  // namespace

std::string mistakeText(const std::string& what) {
    return std::string(programName) + ": " + printableText(what) + "\nTry '" + programName +
           " --help'.\n";
}

RenderArguments parseRenderArguments(const std::vector<std::string>& arguments) {
    // getopt_long wants a writable argv of C strings with the program's name first.
    std::vector<std::string> words{programName};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    const GetoptTable table = getoptTable();
    RenderOptions options;
    bool countGiven = false, formatGiven = false;
    opterr = 0;  // our own messages, in our own form
    optind = 0;  // 0, not 1: glibc starts afresh, forgetting any earlier parse
    for (;;) {
        const int previous = optind == 0 ? 1 : optind;
        const int key =
            getopt_long(argc, argv.data(), table.shortForms.c_str(), table.options.data(), nullptr);
        if (key == -1) break;
        const std::string given = previous < argc ? words[static_cast<size_t>(previous)] : "";
        if (key == '?') return mistake(unknownOption(given, optopt));
        if (key == ':') return mistake(quote(given) + " needs a value");
        const RenderOption* entry = optionOfKey(key);
        if (entry == nullptr) return mistake("unknown option");
        if (entry->setting == Setting::help) return stop(0, usageText);
        if (entry->setting == Setting::version) {
            return stop(0, std::string(programName) + " " + KELVARINE_VERSION + "\n");
        }
        const std::string problem =
            takeOption(*entry, optarg != nullptr ? optarg : "", options, countGiven, formatGiven);
        if (!problem.empty()) return mistake(problem);
    }
    if (optind < argc) return mistake("unexpected argument " + quote(words[optind]));
    const std::string problem = checkOptions(options, countGiven, formatGiven);
    if (!problem.empty()) return mistake(problem);
    return RenderArguments{true, 0, "", options};
}

std::string sequenceName(const std::string& pattern, int64_t frame) {
    std::string problem;
    const NumberField field = findNumberField(pattern, problem);
    std::string number = std::to_string(frame);
    if (static_cast<int>(number.size()) < field.width) {
        number.insert(0, static_cast<size_t>(field.width) - number.size(), field.zero ? '0' : ' ');
    }
    std::string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (i == field.at) {
            name += number;
            i += field.length - 1;
        } else {
            name += pattern[i];
            if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') ++i;
        }
    }
    return name;
}
