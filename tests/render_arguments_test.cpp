// SPDX-License-Identifier: MIT
// The renderer's command line: what each form sets, the output's kind and format from the name
// and the options, the mistakes and their words, and the names of a sequence's frames.
#include "render/render_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// For the tests whose command lines must be accepted: an accepted line has no text to print, so
// anything in it is a failure here. The checks are EXPECT and not ASSERT because an ASSERT can't
// return from a function that gives back a value; after a failure the options are still returned
// and the caller's comparisons run too.
RenderOptions parsedOptions(const Words& arguments) {
    const RenderArguments parsed = parseRenderArguments(arguments);
    EXPECT_TRUE(parsed.proceed) << parsed.text;
    EXPECT_EQ(parsed.text, "");
    return parsed.options;
}

}  // namespace

// Covers the long form, the short form with its value attached (-n9), the value after '=', and
// long names cut to an unambiguous beginning (--out, --fr, --vi).
TEST(RenderArguments, EveryFormSetsItsOption) {
    // A row that leaves an option out pins its default: frame 600, a count of 1, no seed, the
    // window view and 0 jobs, a number that --jobs itself refuses. The seeded flag is needed
    // beside the seed because -s0 is a seed that was given, though its value equals the default.
    // The m.webp row ends exactly on the highest frame number: 2147483600 + 48 - 1 = 2147483647. A
    // closing "--" with nothing after it is accepted.
    const struct {
        Words arguments;
        int32_t frames, count;
        bool seeded;
        uint64_t seed;
        bool canvasView, quiet, force;
        int32_t jobs;
        const char* output;
    } cases[] = {
        {{"-o", "a.png"}, 600, 1, false, 0, false, false, false, 0, "a.png"},
        {{"--output", "a.png", "--frames", "9", "--seed", "4"},
         9,
         1,
         true,
         4,
         false,
         false,
         false,
         0,
         "a.png"},
        {{"-oa.png", "-n9", "-s0", "-q", "-f", "-j3"},
         9,
         1,
         true,
         0,
         false,
         true,
         true,
         3,
         "a.png"},
        {{"--out=a.png", "--fr=7", "--vi", "canvas", "--jobs", "1024", "--force", "--quiet"},
         7,
         1,
         false,
         0,
         true,
         true,
         true,
         1024,
         "a.png"},
        {{"-o", "m.webp", "-n", "2147483600", "--count", "48", "--seed", "18446744073709551615"},
         2147483600,
         48,
         true,
         18446744073709551615u,
         false,
         false,
         false,
         0,
         "m.webp"},
        {{
             "-o",
             "a.png",
             "--view=window",
             "--",
         },
         600,
         1,
         false,
         0,
         false,
         false,
         false,
         0,
         "a.png"},
        {{"-o", "-"}, 600, 1, false, 0, false, false, false, 0, "-"},
    };
    // The trace prints the whole command line, since the rows have no names of their own.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const RenderOptions options = parsedOptions(c.arguments);
        EXPECT_EQ(options.frames, c.frames);
        EXPECT_EQ(options.count, c.count);
        EXPECT_EQ(options.seeded, c.seeded);
        EXPECT_EQ(options.seed, c.seed);
        EXPECT_EQ(options.canvasView, c.canvasView);
        EXPECT_EQ(options.quiet, c.quiet);
        EXPECT_EQ(options.force, c.force);
        EXPECT_EQ(options.jobs, c.jobs);
        EXPECT_EQ(options.output, c.output);
    }
}

// The format comes from --format if given, otherwise from the name's ending in either letter case,
// and is PNG for standard output. WebP makes an animation whatever the count. For the other
// formats a frame number field together with --count makes a sequence, even with a count of 1,
// while standard output becomes a stream only from 2 frames on. The ending does not win over the
// option: a.webp with --format png is a still PNG.
TEST(RenderArguments, TheNameAndTheCountChooseTheKindAndTheFormat) {
    const struct {
        Words arguments;
        OutputKind kind;
        PictureFormat format;
    } cases[] = {
        {{"-o", "still.png"}, OutputKind::still, PictureFormat::png},
        {{"-o", "still.PPM"}, OutputKind::still, PictureFormat::ppm},
        {{"-o", "one.webp"}, OutputKind::animation, PictureFormat::webp},
        {{"-o", "m.WebP", "--count", "3"}, OutputKind::animation, PictureFormat::webp},
        {{"-o", "-", "--count", "3", "--format", "webp"},
         OutputKind::animation,
         PictureFormat::webp},
        // '%' is a pattern only with --count: without it the name is taken as it is.
        {{"-o", "50%.png"}, OutputKind::still, PictureFormat::png},
        {{"-o", "f-%04d.png"}, OutputKind::still, PictureFormat::png},
        {{"-o", "100%%.png"}, OutputKind::still, PictureFormat::png},
        {{"-o", "f-%04d.png", "--count", "2"}, OutputKind::sequence, PictureFormat::png},
        {{"-o", "f-%d.ppm", "--count", "1"}, OutputKind::sequence, PictureFormat::ppm},
        {{"-o", "100%%-%d.png", "--count", "2"}, OutputKind::sequence, PictureFormat::png},
        {{"-o", "f-%d.png", "--count", "2", "--format", "ppm"},
         OutputKind::sequence,
         PictureFormat::ppm},
        {{"-o", "-", "--count", "2"}, OutputKind::stream, PictureFormat::png},
        {{"-o", "/dev/stdout", "--count", "2", "--format", "ppm"},
         OutputKind::stream,
         PictureFormat::ppm},
        {{"-o", "-", "--count", "1"}, OutputKind::still, PictureFormat::png},
        {{"-o", "a.webp", "--format", "png"}, OutputKind::still, PictureFormat::png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const RenderOptions options = parsedOptions(c.arguments);
        EXPECT_EQ(options.kind, c.kind);
        EXPECT_EQ(options.format, c.format);
    }
}

// Each problem needs to be only a part of the message's first line, so a row can stop before the
// words that other rows already pin. Some rows are wrong only in combination: frame 2147483647
// with a count of 2 would end on 2147483648, and a pattern such as a%s.png is refused because
// --count is there. --v and --fo fail as beginnings of more than one option, --view and --version
// or --format and --force. After "--" even -o is a plain argument.
TEST(RenderArguments, MistakesSayWhatIsWrongAndExit2) {
    // Kept as text because the parser takes words; the check after the loop uses it as the highest
    // count that must still be accepted.
    const std::string max = std::to_string(webpMaximumFrames);
    const struct {
        Words arguments;
        const char* problem;
    } cases[] = {
        {{}, "--output FILE is required"},
        {{"--frames", "10"}, "--output FILE is required"},
        {{"--output"}, "'--output' needs a value"},
        {{"-o"}, "'-o' needs a value"},
        {{"-o", "a.png", "-j"}, "'-j' needs a value"},
        {{"--output="}, "--output needs a file name"},
        {{"-o", "a.png", "--frames", "0"}, "--frames takes a whole number from 1 to 2147483647"},
        {{"-o", "a.png", "--frames", "-5"}, "--frames takes a whole number"},
        {{"-o", "a.png", "--frames", "2147483648"}, "--frames takes a whole number"},
        {{"-o", "a.png", "-n", "12x"},
         "--frames takes a whole number from 1 to 2147483647, "
         "not '12x'"},
        {{"-o", "a.png", "--count", "0"}, "--count takes a whole number"},
        {{"-o", "a.png", "-n", "2147483647", "--count", "2"}, "past 2147483647"},
        {{"-o", "a.png", "--seed", "18446744073709551616"}, "--seed takes a whole number"},
        {{"-o", "a.png", "--seed", ""}, "--seed takes a whole number"},
        {{"-o", "a.png", "--view", "screen"}, "--view takes 'window' or 'canvas', not 'screen'"},
        {{"-o", "a.png", "--format", "gif"}, "--format takes 'png', 'ppm' or 'webp', not 'gif'"},
        {{"-o", "a.png", "--jobs", "0"}, "--jobs takes a whole number from 1 to 1024"},
        {{"-o", "a.png", "-j", "1025"}, "--jobs takes a whole number from 1 to 1024"},
        {{"-o", "a.png", "--quiet=x"}, "'--quiet' takes no value"},
        {{"-o", "a.png", "--force=yes"}, "'--force' takes no value"},
        {{"-o", "a.png", "--colour", "red"}, "unknown or ambiguous option '--colour'"},
        {{"-o", "a.png", "--v"}, "unknown or ambiguous option '--v'"},
        {{"-o", "a.png", "--fo"}, "unknown or ambiguous option '--fo'"},
        {{"-o", "a.png", "-x"}, "unknown option '-x'"},
        {{"-o", "a.png", "extra"}, "unexpected argument 'extra'"},
        {{"--", "-o", "a.png"}, "unexpected argument '-o'"},
        {{"-o", "a%s.png", "--count", "2"}, "has a '%' that is not a frame number field"},
        {{"-o", "a%d-%d.png", "--count", "2"}, "more than one frame number field"},
        {{"-o", "a%0d.png", "--count", "2"}, "not a frame number field"},
        {{"-o", "a-%d.webp", "--count", "2"}, "an animated WebP is one file"},
        {{"-o", "a.webp", "--count", "200000000"}, "a WebP file holds at most 4 GiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const RenderArguments parsed = parseRenderArguments(c.arguments);
        EXPECT_FALSE(parsed.proceed);
        EXPECT_EQ(parsed.exitCode, 2);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the text begins with the program's name.
        EXPECT_EQ(parsed.text.rfind("kelvarine-render: ", 0), 0u) << parsed.text;
        // Splits the text at its first line break: the problem must stand before it, and
        // everything after it must equal the hint exactly, which also proves that the message
        // itself is one line. Without a line break end + 1 would wrap to 0, the whole text would
        // be compared with the hint, and the check would fail.
        const size_t end = parsed.text.find('\n');
        EXPECT_NE(parsed.text.substr(0, end).find(c.problem), std::string::npos) << parsed.text;
        EXPECT_EQ(parsed.text.substr(end + 1), "Try 'kelvarine-render --help'.\n");
    }
    // The largest animation that fits is taken.
    EXPECT_TRUE(parseRenderArguments({"-o", "a.webp", "--count", max}).proceed);
}

// Hostile cases: text from outside (a value, an option, a name) that would act on a terminal or
// split the line comes back escaped, as the demo escapes it; letters beyond ASCII stay.
TEST(RenderArguments, HostileCasesControlBytesInAMistakeAreEscaped) {
    // Holds an escape sequence, a bell, both line breaks, a stray 0x9b byte, the same control as
    // valid UTF-8 (0xc2 0x9b), a byte that UTF-8 never uses, and last a letter beyond ASCII that
    // must come through unchanged.
    const std::string hostile = "a\x1b]0;owned\x07\nb\rc\x9b\xc2\x9b\xff\u00e9";
    // The doubled backslashes stand for single ones in the output: the escape byte becomes the two
    // characters \e, and 0xff becomes the four characters \xff.
    const std::string shown = "a\\e]0;owned\\a\\nb\\rc\\x9b\\xc2\\x9b\\xff\u00e9";
    // The rows take the bytes through each place that quotes the user's words: option values, a
    // long and a short option name, a stray argument and the output name. The last row gives -o
    // twice and expects the second name in the message, so the later value replaces the earlier
    // one.
    const struct {
        Words arguments;
        std::string problem;
    } cases[] = {
        {{"-o", "a.png", "--view", hostile},
         "--view takes 'window' or 'canvas', not '" + shown + "'"},
        {{"-o", "a.png", "--format", hostile},
         "--format takes 'png', 'ppm' or 'webp', not '" + shown + "'"},
        {{"-o", "a.png", "--jobs", hostile},
         "--jobs takes a whole number from 1 to 1024, not '" + shown + "'"},
        {{"-o", "a.png", "--" + hostile}, "unknown or ambiguous option '--" + shown + "'"},
        {{"-o", "a.png", "-\x1b"}, "unknown option '-\\e'"},
        {{"-o", "a.png", hostile}, "unexpected argument '" + shown + "'"},
        {{"-o", hostile + "%s", "--count", "2"},
         "'" + shown +
             "%s' has a '%' that is not a frame number field such as %d or %04d (a "
             "literal '%' is '%%')"},
        {{"-o", hostile + ".webp", "--count", "2", "--format", "webp", "-o", hostile + "%d.webp"},
         "an animated WebP is one file: '" + shown + "%d.webp' has a frame number field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const RenderArguments parsed = parseRenderArguments(c.arguments);
        EXPECT_EQ(parsed.exitCode, 2);
        // The whole text is compared, not a part of it, so an unescaped copy of the bytes anywhere
        // in the message would fail.
        EXPECT_EQ(parsed.text,
                  "kelvarine-render: " + c.problem + "\nTry 'kelvarine-render --help'.\n");
    }
}

// Neither answer lets the renderer proceed, so exit code 0 is what tells them from a mistake.
TEST(RenderArguments, HelpAndVersionComeFirstAndSayEveryOption) {
    // The unknown --bogus after --help must not turn the answer into a mistake.
    const RenderArguments help = parseRenderArguments({"-o", "a.png", "--help", "--bogus"});
    EXPECT_FALSE(help.proceed);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"--output", "--frames", "--count", "--seed", "--view window",
                             "--view canvas", "--format", "--jobs", "--force", "--quiet",
                             "--version", ".webp", "%04d", "must exist", "Exit codes"}) {
        EXPECT_NE(help.text.find(word), std::string::npos) << word;
    }
    // No output is named here or for -h below, so the check for a required --output must not come
    // before these two.
    const RenderArguments version = parseRenderArguments({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.text.rfind("kelvarine-render ", 0), 0u);
    EXPECT_EQ(parseRenderArguments({"-h"}).text, help.text);
}

// The width in a field is a least width: %04d pads 7 to 0007 but leaves 123456 uncut, and without
// the 0 the padding is spaces. Each %% becomes one %, before or after the field, so
// 100%%-%02d%%.png with frame 3 gives 100%-03%.png.
TEST(RenderArguments, ASequenceNamesEachFrameByItsNumber) {
    const struct {
        const char* pattern;
        int64_t frame;
        const char* name;
    } cases[] = {
        {"f-%d.png", 7, "f-7.png"},
        {"f-%04d.png", 7, "f-0007.png"},
        {"f-%04d.png", 123456, "f-123456.png"},
        {"%3d", 5, "  5"},
        {"100%%-%02d%%.png", 3, "100%-03%.png"},
        {"frames/%d/x.ppm", 2147483647, "frames/2147483647/x.ppm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sequenceName(c.pattern, c.frame), c.name) << c.pattern;
    }
}

// The values are text because the one past the seed's highest, 18446744073709551616, fits no
// 64-bit integer. Each bound is tried from both sides: accepted at the limit, refused one step
// beyond it.
TEST(RenderArguments, EveryNumberTakesItsBoundsAndRefusesPastThemInTheSameWords) {
    const struct {
        const char* option;
        const char* least;
        const char* most;
        const char* belowLeast;  // null where the least is 0: no whole number lies below it
        const char* pastMost;
    } cases[] = {
        {"--frames", "1", "2147483647", "0", "2147483648"},
        {"--count", "1", "2147483647", "0", "2147483648"},
        {"--seed", "0", "18446744073709551615", nullptr, "18446744073709551616"},
        {"--jobs", "1", "1024", "0", "1025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // --count up to its most needs the first frame 1 and a stream to go to.
        for (const char* value : {c.least, c.most}) {
            // With -n 1 the highest count ends on 1 + 2147483647 - 1 = 2147483647, the last valid
            // frame; from the default 600 it would run past it. In the --frames row the option
            // comes after -n and replaces its value.
            const RenderArguments parsed =
                parseRenderArguments({"-o", "-", "-n", "1", c.option, value});
            EXPECT_TRUE(parsed.proceed) << parsed.text;
            EXPECT_EQ(parsed.exitCode, 0);
        }
        for (const char* value : {c.belowLeast, c.pastMost}) {
            // Must come before the value is used, since a std::string can't be made from a null
            // pointer.
            if (value == nullptr) continue;
            // No -n 1 is needed here: the number's own range is reported first, so --count
            // 2147483648 gets the range message and not the one about running past the last frame.
            const RenderArguments parsed = parseRenderArguments({"-o", "-", c.option, value});
            EXPECT_FALSE(parsed.proceed);
            // The limits in the expected words are the same strings that were tried above, so a
            // changed limit with an unchanged message fails, as does the reverse. For --jobs the
            // text has to contain "--jobs takes a whole number from 1 to 1024, not '1025'".
            EXPECT_EQ(parsed.text,
                      mistakeText(std::string(c.option) + " takes a whole number from " + c.least +
                                  " to " + c.most + ", not '" + value + "'"));
        }
    }
}
