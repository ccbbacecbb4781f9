// SPDX-License-Identifier: MIT
// The demo's command line, on both platforms' forms, and the square the scaled picture takes.
#include "app/arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/help_layout.h"

namespace {

// Hands argument lists to parseDemoArguments and checks the DemoArguments that come back; no
// window is opened. The tests run tables of cases in a loop: those that go on are checked for
// their target and what targetTraits says of its kind, those that end for their exit code and the
// text they leave. The program's name and the value of XSCREENSAVER_WINDOW are passed in as plain
// parameters, so a case states all that it gives the parser. The platform macros choose which
// tests and which rows are built, and some tests exist on one platform only.
struct ArgumentCase {
    std::vector<std::string> arguments;
    const char* screenSaverWindow;
    TargetKind kind;
    uint64_t window;
    bool startPlayer;
};

// Each case, parsed by a program of this name, goes on with its target, its window and its music.
void expectModes(const std::vector<ArgumentCase>& cases, const std::string& programName) {
    for (const ArgumentCase& c : cases) {
        // The cases share the same checks, so a failure's line number alone would not tell which
        // one broke; the trace adds its arguments to the report.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const DemoArguments parsed =
            parseDemoArguments(c.arguments, programName, c.screenSaverWindow);
        // A case that is refused by mistake shows the parser's own message here, which usually
        // explains the mismatches that follow.
        EXPECT_EQ(parsed.action, DemoAction::run) << parsed.output;
        EXPECT_EQ(parsed.target.kind, c.kind);
        EXPECT_EQ(parsed.target.hostWindow, c.window);
        // Whether music plays is not a parsed field: it follows from the target's kind alone, so a
        // new kind needs its traits set as well as its parsing.
        EXPECT_EQ(targetTraits(parsed.target.kind).playsMusic, c.startPlayer);
    }
}

// A case of help, the version or a mistake: its exit code and the start of its output.
struct EndingCase {
    std::vector<std::string> arguments;
    int exitCode;
    // Only the start of the text is compared, so a row may stop before wording that it does not
    // care about.
    const char* output;
};

}  // namespace

#if KELVARINE_PLATFORM_LINUX
// The rows fix an order of precedence. A window id given as an option beats the variable, as 0x10
// (16) does over 0x2a (42), and it beats the root whether it comes before or after it. The
// variable in turn beats a plain --root, giving window 42, but not --window or --fullscreen. Music
// plays in the demo's own window and in full screen, not in the root or in another program's
// window.
TEST(Arguments, X11FormsChooseTheModeTheWindowAndTheMusic) {
    expectModes(
        {
            {{}, nullptr, TargetKind::ownWindow, 0, true},
            {{"--fullscreen"}, nullptr, TargetKind::fullScreen, 0, true},
            {{"--root"}, nullptr, TargetKind::rootWindow, 0, false},
            {{"-root"}, nullptr, TargetKind::rootWindow, 0, false},
            {{"--root"}, "0x2a", TargetKind::hostWindow, 42, false},
            {{"--window-id", "12345"}, nullptr, TargetKind::hostWindow, 12345, false},
            {{"-window-id", "0x1A"}, nullptr, TargetKind::hostWindow, 26, false},
            {{"--window-id=0xff"}, nullptr, TargetKind::hostWindow, 255, false},
            {{}, "4194305", TargetKind::hostWindow, 4194305, false},
            {{}, "", TargetKind::ownWindow, 0, true},
            {{"--window-id", "0xffffffff"}, nullptr, TargetKind::hostWindow, 0xffffffffu, false},
            // XScreenSaver's settings start a preview so: the window id wins over the root.
            {{"--root", "--window-id", "0x402152"},
             "0x400001",
             TargetKind::hostWindow,
             0x402152,
             false},
            {{"-window-id", "7", "-root"}, nullptr, TargetKind::hostWindow, 7, false},
            // Of the modes the last one named wins; -window is the demo's own window, where
            // XSCREENSAVER_WINDOW plays no part.
            {{"--root", "--window"}, "0x2a", TargetKind::ownWindow, 0, true},
            {{"-window", "-root"}, nullptr, TargetKind::rootWindow, 0, false},
            {{"--fullscreen", "-window"}, nullptr, TargetKind::ownWindow, 0, true},
            {{"-window", "--fullscreen"}, "0x2a", TargetKind::fullScreen, 0, true},
            // What every hack takes, in one dash or two, is taken and changes nothing.
            {{"-root", "-fps", "--no-fps", "-install", "--noinstall", "-mono", "--pair", "-visual",
              "best", "--visual=TrueColor"},
             nullptr,
             TargetKind::rootWindow,
             0,
             false},
            {{"--fps", "-no-fps", "--install", "-noinstall", "--mono", "-pair"},
             nullptr,
             TargetKind::ownWindow,
             0,
             true},
            {{"-visual", "default", "-window-id", "0x10"},
             "0x2a",
             TargetKind::hostWindow,
             16,
             false},
        },
        "kelvarine");
}

TEST(Arguments, X11DisplayOptionNamesTheDisplayToOpen) {
    // The option is taken with one dash or two, its value as the next word or, with two dashes,
    // after '=', and also after a mode option. All must give the same name.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"-display", ":7"},
                                               {"--display", ":7"},
                                               {"--display=:7"},
                                               {"-root", "-display", ":7"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const DemoArguments parsed = parseDemoArguments(arguments, "kelvarine", nullptr);
        EXPECT_EQ(parsed.action, DemoAction::run) << parsed.output;
        EXPECT_EQ(parsed.display, ":7");
    }
    EXPECT_EQ(parseDemoArguments({}, "kelvarine", nullptr).display, "");
}

// Two rules show in the rows: the last backend named wins, so wayland and then x11 gives x11, and
// the choice is independent of the mode, so it can stand beside --fullscreen or --root.
TEST(Arguments, BackendOptionForcesTheWindowSystem) {
    const struct {
        std::vector<std::string> arguments;
        const char* backend;  // null: none asked for
    } cases[] = {
        {{}, nullptr},
        {{"--backend", "x11"}, "x11"},
        {{"--backend=wayland"}, "wayland"},
        {{"-backend", "wayland", "--fullscreen"}, "wayland"},
        {{"--backend=wayland", "--backend=x11"}, "x11"},
        {{"--root", "--backend=x11"}, "x11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const DemoArguments parsed = parseDemoArguments(c.arguments, "kelvarine", nullptr);
        EXPECT_EQ(parsed.action, DemoAction::run) << parsed.output;
        // EXPECT_STREQ compares the characters, not the pointers, and takes two nulls as equal, so
        // the row that asks for no backend needs no branch of its own.
        EXPECT_STREQ(parsed.target.backend, c.backend);
    }
    // The value must match exactly: 'Wayland' with a capital is refused like an unknown name, and
    // an option at the end of the line with nothing after it is a mistake too.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--backend"}, {"--backend=Wayland"}, {"--backend", ""}, {"--backend", "sdl"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const DemoArguments parsed = parseDemoArguments(arguments, "kelvarine", nullptr);
        EXPECT_EQ(parsed.action, DemoAction::end);
        EXPECT_EQ(parsed.exitCode, 2);
    }
    // Both messages are compared whole, hint included. They quote different things: a bad value is
    // shown itself ('sdl'), while a missing one can only be told by its option ('--backend').
    EXPECT_EQ(parseDemoArguments({"--backend", "sdl"}, "kelvarine", nullptr).output,
              "kelvarine: 'sdl' is not a window system (x11 or wayland)\n"
              "Try 'kelvarine --help'.\n");
    EXPECT_EQ(parseDemoArguments({"--backend"}, "kelvarine", nullptr).output,
              "kelvarine: '--backend' needs x11 or wayland\n"
              "Try 'kelvarine --help'.\n");
}

// The modes that draw in a window the demo does not own end by signal; its own window and full
// screen do not. The last row has no arguments at all: the variable alone makes the target a host
// window, which must then end in the same way as one named by --window-id.
TEST(Arguments, OnlyTheHackModesEndByTheirCloseSignal) {
    const struct {
        std::vector<std::string> arguments;
        const char* screenSaverWindow;
        bool endBySignal;
    } cases[] = {
        {{}, nullptr, false},
        {{"--fullscreen"}, nullptr, false},
        {{"-window"}, nullptr, false},
        {{"--root"}, nullptr, true},
        {{"--window-id", "9"}, nullptr, true},
        {{}, "0x9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const DemoArguments parsed =
            parseDemoArguments(c.arguments, "kelvarine", c.screenSaverWindow);
        EXPECT_EQ(targetTraits(parsed.target.kind).endsBySignal, c.endBySignal);
    }
}
#elif KELVARINE_PLATFORM_WIN32
TEST(Arguments, OnlyTheHackModesEndByTheirCloseSignal) {
    EXPECT_FALSE(targetTraits(parseDemoArguments({"/s"}, "kelvarine.scr", nullptr).target.kind)
                     .endsBySignal);
}

// A switch may start with '/' or '-', in either case, and its window may be the next word or
// follow a ':', so '/p 1234' and '/P:5678' are the same form. With no arguments the program's name
// decides: as kelvarine.exe it opens its own window, as a .SCR file, in capitals here, it shows
// the settings.
TEST(Arguments, WindowsFormsIncludeTheScreenSaversAndItsSettings) {
    expectModes(
        {
            {{}, nullptr, TargetKind::ownWindow, 0, true},
            {{"/s"}, nullptr, TargetKind::saverWindow, 0, false},
            {{"/S"}, nullptr, TargetKind::saverWindow, 0, false},
            {{"-s"}, nullptr, TargetKind::saverWindow, 0, false},
            {{"/p", "1234"}, nullptr, TargetKind::hostWindow, 1234, false},
            {{"/P:5678"}, nullptr, TargetKind::hostWindow, 5678, false},
            {{"--fullscreen"}, nullptr, TargetKind::fullScreen, 0, true},
        },
        "C:\\demo\\kelvarine.exe");
    // The settings' message is owned by the window that asked for them, when one is named.
    const struct {
        std::vector<std::string> arguments;
        std::string program;
        // The number of the window named after the switch, 0 when there is none. A word that is no
        // number, as in '/c x', also gives 0 and the settings still show, whereas '/p x' is a
        // mistake that ends with code 2.
        uint64_t owner;
    } settingsCases[] = {{{"/c"}, "kelvarine.exe", 0},
                         {{"/c:4242"}, "kelvarine.exe", 4242},
                         {{"-C", "4242"}, "kelvarine.exe", 4242},
                         {{"/c", "x"}, "kelvarine.exe", 0},
                         {{}, "C:\\Windows\\System32\\KELVARINE.SCR", 0}};
    for (const auto& [arguments, program, owner] : settingsCases) {
        SCOPED_TRACE(program + " " + testing::PrintToString(arguments));
        const DemoArguments parsed = parseDemoArguments(arguments, program, nullptr);
        EXPECT_EQ(parsed.action, DemoAction::showSettings);
        EXPECT_EQ(parsed.settingsOwner, owner);
    }
}
#endif

// Exit code 0 goes with help and the version, 2 with a mistake in the arguments. A mistake wins
// over a request for help: on Windows '/? x' ends with 2, though '--scale 2 /?' is complete and
// gives the help. On X11 the limit of window ids is tested from both ends: 0 is refused, and so is
// 4294967296, which is 2^32, one more than the 0xffffffff accepted above. Cut to 32 bits,
// 0x100402152 would have become 0x402152, a different window.
TEST(Arguments, HelpVersionAndMistakes) {
    const EndingCase cases[] = {
#if KELVARINE_PLATFORM_WIN32
        {{"--help"}, 0, "usage: kelvarine [--fullscreen | /s"},
        {{"/?"}, 0, "usage: kelvarine [--fullscreen | /s"},
        {{"-?"}, 0, "usage: kelvarine [--fullscreen | /s"},
        {{"--fullscreen", "x"}, 2, "kelvarine: unexpected argument 'x'\n"},
        {{"/?", "x"}, 2, "kelvarine: unexpected argument 'x'\n"},
        {{"--version", "x"}, 2, "kelvarine: unexpected argument 'x'\n"},
        {{"/p"}, 2, "kelvarine: '/p' needs the preview's window"},
        {{"/p", "x"}, 2, "kelvarine: '/p' needs the preview's window"},
        {{"/s", "extra"}, 2, "kelvarine: unexpected argument 'extra'\n"},
        {{"/x"}, 2, "kelvarine: unknown argument '/x'\n"},
        {{"--root"}, 2, "kelvarine: unknown argument '--root'\n"},
        // A switch is one letter, a long option a word; only a switch with a window takes one
        // after ':'.
        {{"--s"}, 2, "kelvarine: unknown argument '--s'\n"},
        {{"-fullscreen"}, 2, "kelvarine: unknown argument '-fullscreen'\n"},
        {{"/s:5"}, 2, "kelvarine: unknown argument '/s:5'\n"},
        {{"/sx"}, 2, "kelvarine: unknown argument '/sx'\n"},
        {{"/?:x"}, 2, "kelvarine: unknown argument '/?:x'\n"},
        {{"/p:0"}, 2, "kelvarine: '/p:0' needs the preview's window"},
        {{"--scale", "2", "--help", "x"}, 2, "kelvarine: unexpected argument 'x'\n"},
        {{"--scale", "2", "/?"}, 0, "usage: kelvarine [--fullscreen | /s"},
#elif KELVARINE_PLATFORM_LINUX
        {{"--help"}, 0, "usage: kelvarine [--fullscreen | --root"},
        {{"--version"}, 0, "kelvarine "},
        {{"--bogus"}, 2, "kelvarine: unknown argument '--bogus'\n"},
        {{"--window-id"}, 2, "kelvarine: '--window-id' needs a window id\n"},
        {{"--window-id", "0"}, 2, "kelvarine: '0' is not a window id"},
        {{"--window-id", "0x"}, 2, "kelvarine: '0x' is not a window id"},
        {{"--window-id", "99999999999999999999999"},
         2,
         "kelvarine: '99999999999999999999999' is not a window id"},
        // Window ids are 32-bit: one above is refused, not cut to its low bits.
        {{"--window-id", "0x100402152"},
         2,
         "kelvarine: '0x100402152' is not a window id (decimal or 0x hex, 32 bits)\n"},
        {{"--window-id=4294967296"}, 2, "kelvarine: '4294967296' is not a"},
        {{"--fullscreen", "x"}, 2, "kelvarine: unknown argument 'x'\n"},
        {{"-visual"}, 2, "kelvarine: '-visual' needs a visual name\n"},
        {{"-display"}, 2, "kelvarine: '-display' needs a display name\n"},
        {{"--display="}, 2, "kelvarine: '--display=' needs a display name\n"},
        {{"--root=1"}, 2, "kelvarine: unknown argument '--root=1'\n"},
        {{"-"}, 2, "kelvarine: unknown argument '-'\n"},
        // What is printed of an argument cannot act on the terminal or break the line.
        {{"\x1b]0;x\a\x1b[2J"}, 2, "kelvarine: unknown argument '\\e]0;x\\a\\e[2J'\n"},
        {{"--window-id", "a\nb"}, 2, "kelvarine: 'a\\nb' is not a window id"},
        {{"/s"}, 2, "kelvarine: unknown argument '/s'\n"},
        // --help and --version stand alone.
        {{"--help", "--root"}, 2, "kelvarine: unknown argument '--help'\n"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const DemoArguments parsed = parseDemoArguments(c.arguments, "kelvarine", nullptr);
        EXPECT_EQ(parsed.action, DemoAction::end);
        EXPECT_EQ(parsed.exitCode, c.exitCode);
        // rfind with position 0 can match only at the very start, so this is a test for a prefix
        // and does not search the rest of the text.
        EXPECT_EQ(parsed.output.rfind(c.output, 0), 0u) << parsed.output;
        if (c.exitCode == 2) {
            // The leading line break makes sure that the hint has a line to itself, after the
            // message and not run on to it.
            EXPECT_NE(parsed.output.find("\nTry 'kelvarine --help'.\n"), std::string::npos);
        }
    }
}

// The words of a text, its blanks and line breaks aside.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The blank added at the end closes the last word; without it "a b" would give only "a", since
    // a word is stored when the blank after it is met.
    for (char c : text + " ") {
        if (c != ' ' && c != '\n') {
            word += c;
        } else if (!word.empty()) {
            // Stored only when it has letters, so runs of blanks and indents yield no empty words.
            // The help test calls back() on each word and relies on that.
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

TEST(Arguments, HelpFitsAnEightyColumnConsoleAndTheMessageHasNoColumns) {
    std::vector<std::vector<std::string>> asks = {{"--help"}};
#if KELVARINE_PLATFORM_WIN32
    asks.push_back({"/?"});
#endif
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask[0]);
        const DemoArguments parsed = parseDemoArguments(ask, "kelvarine", nullptr);
        // The checks below measure the help's text, so they are worth running only if the parser
        // really ended with it.
        ASSERT_EQ(parsed.action, DemoAction::end);
        size_t start = 0;
        // Walks the text line by line: `end` is the next line break and `start` moves to just
        // after it, until no break is left.
        for (size_t end; (end = parsed.output.find('\n', start)) != std::string::npos;
             start = end + 1) {
            // The length leaves out the line break itself, so 79 keeps the last of the eighty
            // columns free.
            EXPECT_LE(end - start, 79u) << parsed.output.substr(start, end - start);
        }
        // For "ab\n" the loop leaves `start` at 3, which is the size. Text after the last break
        // would leave it short of the size, and would also have missed the width check above.
        EXPECT_EQ(start, parsed.output.size()) << "the help ends in a line break";
#if KELVARINE_PLATFORM_WIN32
        // One line a paragraph and an option, with no spaces to make columns, in the same words.
        const std::string& message = parsed.message;
        // Two spaces in a row or a line that starts with one would be an attempt at columns or at
        // a hanging indent, which belong to the console's form only.
        EXPECT_EQ(message.find("  "), std::string::npos) << message;
        EXPECT_EQ(message.find("\n "), std::string::npos) << message;
        // Each entry starts with a line break, so it is found only at the beginning of a line and
        // not where a paragraph mentions the option.
        for (const char* line :
             {"\n--fullscreen: the demo over", "\n/s: the screen saver",
              "\n/p HWND: ", "\n/c: ", "\n--scale N: ", "\n/?, --help: ", "\n--version: "}) {
            EXPECT_NE(message.find(line), std::string::npos) << line;
        }
        // The message puts a colon after an option where the console text uses a column, so "N:"
        // in one is "N" in the other. One colon is dropped from the end of each word on both
        // sides, as words such as "usage:" have it in both texts.
        std::vector<std::string> console = wordsOf(parsed.output);
        for (std::string& word : console) {
            if (word.back() == ':') word.pop_back();
        }
        std::vector<std::string> inTheBox = wordsOf(message);
        for (std::string& word : inTheBox) {
            if (word.back() == ':') word.pop_back();
        }
        // Comparing the lists checks order and number too, so a sentence changed or added in only
        // one of the two forms fails here.
        EXPECT_EQ(inTheBox, console);
#elif KELVARINE_PLATFORM_LINUX
        EXPECT_EQ(parsed.message, parsed.output);
#endif
    }
    // A mistake is one short line and a hint: the same in a message.
    const DemoArguments mistake = parseDemoArguments({"--scale", "9"}, "kelvarine", nullptr);
    EXPECT_EQ(mistake.message, mistake.output);
}

// In "aa bb cc" with width 6, 3 columns are already used: "aa" ends at 5, " bb" would end at 8, so
// it goes to a new line, where the indent of 3 takes the place of `used`. The width is inclusive:
// "a bc d" has exactly 6 characters and stays whole, while "a bc de" with 7 breaks.
TEST(Arguments, HelpTextIsWrappedAtItsSpaces) {
    struct WrapCase {
        const char* name;
        const char* text;
        // `used` counts only against the first line and adds no spaces to the result; `indent` is
        // written before each later line and counts against its width.
        size_t width, indent, used;
        const char* lines;
    };
    const WrapCase cases[] = {
        {"fits", "a bc d", 6, 0, 0, "a bc d"},
        {"breaks before the word that passes the width", "a bc de", 6, 0, 0, "a bc\nde"},
        {"indents every line after the first", "aa bb cc", 6, 3, 3, "aa\n   bb\n   cc"},
        {"counts what is already on the first line", "aa bb", 6, 4, 4, "aa\n    bb"},
        {"a word longer than a line stands alone", "a longword b", 5, 0, 0, "a\nlongword\nb"},
        {"runs of spaces count as one", "a  b", 6, 0, 0, "a b"},
        {"empty", "", 6, 0, 0, ""},
    };
    for (const WrapCase& c : cases) {
        EXPECT_EQ(wrapText(c.text, c.width, c.indent, c.used), c.lines) << c.name;
    }
}

#if KELVARINE_PLATFORM_LINUX
TEST(Arguments, HelpListsEveryHackOption) {
    const std::string help = parseDemoArguments({"--help"}, "kelvarine", nullptr).output;
    // The space after "--window " is needed: without it "--window-id ID" would satisfy the search
    // even if the help did not list --window.
    for (const char* option : {"--root", "--window-id ID", "--window ", "--display DISPLAY",
                               "--backend NAME", "--fps", "--no-fps", "--install", "--noinstall",
                               "--mono", "--pair", "--visual NAME", "--fullscreen"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

// The value is checked with --root and without it, and a bad one ends the demo in both cases; it
// does not fall back to the root or to a window of its own. 0x100000000 is the first number that
// does not fit in 32 bits.
TEST(Arguments, AnXScreenSaverWindowThatIsNoWindowIdIsOneLineAndExit1) {
    for (const auto& [arguments, value] :
         std::vector<std::pair<std::vector<std::string>, const char*>>{{{}, "not a window"},
                                                                       {{"--root"}, "0x"},
                                                                       {{"-root"}, "0x100000000"},
                                                                       {{}, "\x1b[2J"}}) {
        SCOPED_TRACE(value);
        const DemoArguments parsed = parseDemoArguments(arguments, "kelvarine", value);
        EXPECT_EQ(parsed.action, DemoAction::end);
        // The fault is in the environment and not in the arguments, and the exit code tells them
        // apart: 1 here, 2 for a mistake on the command line.
        EXPECT_EQ(parsed.exitCode, 1);
        EXPECT_EQ(parsed.output.rfind("kelvarine: XSCREENSAVER_WINDOW is '", 0), 0u)
            << parsed.output;
        // Exactly one line break means that the hint about --help, which follows mistakes in the
        // arguments, is not printed here.
        EXPECT_EQ(std::count(parsed.output.begin(), parsed.output.end(), '\n'), 1);
        // The message quotes the value, and one of the values holds an escape character; it must
        // not reach the terminal as it is.
        EXPECT_EQ(parsed.output.find('\x1b'), std::string::npos);
    }
}

#endif

// A scale is a whole number from 1 to 8 without leading zeros ('02' is refused) or the word auto.
// It applies only to the demo's own window, so it is a mistake together with full screen, the root
// or the screen saver, whichever of the two options comes first.
TEST(Arguments, ScaleSizesTheOwnFixedWindowOnly) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;  // after a mistake; 0 when the demo goes on
        // Compared only when the demo goes on; in the rows of mistakes the number is not looked
        // at.
        int32_t scale;
        const char* output;
    } cases[] = {
#if KELVARINE_PLATFORM_WIN32
        {{}, 0, 1, ""},
        {{"--scale", "2"}, 0, 2, ""},
        {{"--scale=auto"}, 0, autoScale, ""},
        {{"--scale", "0"}, 2, 1, "kelvarine: '0' is not a scale (1 to 8"},
        {{"--scale"}, 2, 1, "kelvarine: '--scale' needs a factor from 1"},
        {{"/s", "--scale", "2"}, 2, 1, "kelvarine: '--scale' sizes the"},
#elif KELVARINE_PLATFORM_LINUX
        {{}, 0, 1, ""},
        {{"--scale", "2"}, 0, 2, ""},
        {{"-scale", "8"}, 0, 8, ""},
        {{"--scale=3", "--window"}, 0, 3, ""},
        {{"--scale", "auto"}, 0, autoScale, ""},
        {{"--scale", "9"}, 2, 1, "kelvarine: '9' is not a scale (1 to 8"},
        {{"--scale", "02"}, 2, 1, "kelvarine: '02' is not a scale"},
        {{"--scale"}, 2, 1, "kelvarine: '--scale' needs a factor from 1"},
        {{"--scale", "2", "--root"}, 2, 1, "kelvarine: '--scale' sizes the"},
        {{"--fullscreen", "--scale", "2"}, 2, 1, "kelvarine: '--scale' sizes"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const DemoArguments parsed = parseDemoArguments(c.arguments, "kelvarine", nullptr);
        // The action follows from the exit code, so a row need not give both: 0 means that the
        // demo runs, anything else that it ends.
        EXPECT_EQ(parsed.action, c.exitCode == 0 ? DemoAction::run : DemoAction::end);
        EXPECT_EQ(parsed.exitCode, c.exitCode);
        EXPECT_EQ(parsed.output.rfind(c.output, 0), 0u) << parsed.output;
        if (c.exitCode == 0) {
            EXPECT_EQ(parsed.target.kind, TargetKind::ownWindow);
            EXPECT_EQ(parsed.target.scale, c.scale);
            // A scale changes the size and nothing else: the target is still the demo's own window
            // and keeps its music.
            EXPECT_TRUE(targetTraits(parsed.target.kind).playsMusic);
        }
    }
}
