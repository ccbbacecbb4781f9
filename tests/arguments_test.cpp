// SPDX-License-Identifier: MIT
// The demo's command line, on both platforms' forms, and the square the scaled picture takes.
#include "app/arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/help_layout.h"
#include "platform/common/printable_text.h"
#include "platform/common/scaled_picture.h"

namespace {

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
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const DemoArguments parsed =
            parseDemoArguments(c.arguments, programName, c.screenSaverWindow);
        EXPECT_EQ(parsed.action, DemoAction::run) << parsed.output;
        EXPECT_EQ(parsed.target.kind, c.kind);
        EXPECT_EQ(parsed.target.hostWindow, c.window);
        EXPECT_EQ(targetTraits(parsed.target.kind).playsMusic, c.startPlayer);
    }
}

// A case of help, the version or a mistake: its exit code and the start of its output.
struct EndingCase {
    std::vector<std::string> arguments;
    int exitCode;
    const char* output;
};

}  // namespace

#ifndef _WIN32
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

TEST(Arguments, BackendOptionForcesTheWindowSystem) {
    const struct {
        std::vector<std::string> arguments;
        WindowSystem system;
    } cases[] = {
        {{}, WindowSystem::chosen},
        {{"--backend", "x11"}, WindowSystem::x11},
        {{"--backend=wayland"}, WindowSystem::wayland},
        {{"-backend", "wayland", "--fullscreen"}, WindowSystem::wayland},
        {{"--backend=wayland", "--backend=x11"}, WindowSystem::x11},
        {{"--root", "--backend=x11"}, WindowSystem::x11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const DemoArguments parsed = parseDemoArguments(c.arguments, "kelvarine", nullptr);
        EXPECT_EQ(parsed.action, DemoAction::run) << parsed.output;
        EXPECT_EQ(parsed.target.system, c.system);
    }
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--backend"}, {"--backend=Wayland"}, {"--backend", ""}, {"--backend", "sdl"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const DemoArguments parsed = parseDemoArguments(arguments, "kelvarine", nullptr);
        EXPECT_EQ(parsed.action, DemoAction::end);
        EXPECT_EQ(parsed.exitCode, 2);
    }
    EXPECT_EQ(parseDemoArguments({"--backend", "sdl"}, "kelvarine", nullptr).output,
              "kelvarine: 'sdl' is not a window system (x11 or wayland)\n"
              "Try 'kelvarine --help'.\n");
}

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
#else
TEST(Arguments, OnlyTheHackModesEndByTheirCloseSignal) {
    EXPECT_FALSE(targetTraits(parseDemoArguments({"/s"}, "kelvarine.scr", nullptr).target.kind)
                     .endsBySignal);
}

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

TEST(Arguments, HelpVersionAndMistakes) {
    const EndingCase cases[] = {
#ifdef _WIN32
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
#else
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
        EXPECT_EQ(parsed.output.rfind(c.output, 0), 0u) << parsed.output;
        if (c.exitCode == 2) {
            EXPECT_NE(parsed.output.find("\nTry 'kelvarine --help'.\n"), std::string::npos);
        }
    }
}

// The words of a text, its blanks and line breaks aside.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c != ' ' && c != '\n') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

TEST(Arguments, HelpFitsAnEightyColumnConsoleAndTheMessageHasNoColumns) {
    std::vector<std::vector<std::string>> asks = {{"--help"}};
#ifdef _WIN32
    asks.push_back({"/?"});
#endif
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask[0]);
        const DemoArguments parsed = parseDemoArguments(ask, "kelvarine", nullptr);
        ASSERT_EQ(parsed.action, DemoAction::end);
        size_t start = 0;
        for (size_t end; (end = parsed.output.find('\n', start)) != std::string::npos;
             start = end + 1) {
            EXPECT_LE(end - start, 79u) << parsed.output.substr(start, end - start);
        }
        EXPECT_EQ(start, parsed.output.size()) << "the help ends in a line break";
#ifdef _WIN32
        // One line a paragraph and an option, with no spaces to make columns, in the same words.
        const std::string& message = parsed.message;
        EXPECT_EQ(message.find("  "), std::string::npos) << message;
        EXPECT_EQ(message.find("\n "), std::string::npos) << message;
        for (const char* line :
             {"\n--fullscreen: the demo over", "\n/s: the screen saver",
              "\n/p HWND: ", "\n/c: ", "\n--scale N: ", "\n/?, --help: ", "\n--version: "}) {
            EXPECT_NE(message.find(line), std::string::npos) << line;
        }
        std::vector<std::string> console = wordsOf(parsed.output);
        for (std::string& word : console) {
            if (word.back() == ':') word.pop_back();
        }
        std::vector<std::string> inTheBox = wordsOf(message);
        for (std::string& word : inTheBox) {
            if (word.back() == ':') word.pop_back();
        }
        EXPECT_EQ(inTheBox, console);
#else
        EXPECT_EQ(parsed.message, parsed.output);
#endif
    }
    // A mistake is one short line and a hint: the same in a message.
    const DemoArguments mistake = parseDemoArguments({"--scale", "9"}, "kelvarine", nullptr);
    EXPECT_EQ(mistake.message, mistake.output);
}

TEST(Arguments, HelpTextIsWrappedAtItsSpaces) {
    struct WrapCase {
        const char* name;
        const char* text;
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

#ifndef _WIN32
TEST(Arguments, HelpListsEveryHackOption) {
    const std::string help = parseDemoArguments({"--help"}, "kelvarine", nullptr).output;
    for (const char* option : {"--root", "--window-id ID", "--window ", "--display DISPLAY",
                               "--backend NAME", "--fps", "--no-fps", "--install", "--noinstall",
                               "--mono", "--pair", "--visual NAME", "--fullscreen"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST(Arguments, AnXScreenSaverWindowThatIsNoWindowIdIsOneLineAndExit1) {
    for (const auto& [arguments, value] :
         std::vector<std::pair<std::vector<std::string>, const char*>>{{{}, "not a window"},
                                                                       {{"--root"}, "0x"},
                                                                       {{"-root"}, "0x100000000"},
                                                                       {{}, "\x1b[2J"}}) {
        SCOPED_TRACE(value);
        const DemoArguments parsed = parseDemoArguments(arguments, "kelvarine", value);
        EXPECT_EQ(parsed.action, DemoAction::end);
        EXPECT_EQ(parsed.exitCode, 1);
        EXPECT_EQ(parsed.output.rfind("kelvarine: XSCREENSAVER_WINDOW is '", 0), 0u)
            << parsed.output;
        EXPECT_EQ(std::count(parsed.output.begin(), parsed.output.end(), '\n'), 1);
        EXPECT_EQ(parsed.output.find('\x1b'), std::string::npos);
    }
}

#endif

TEST(PrintableText, EscapesControlCharactersAndStrayBytesAndKeepsTheRest) {
    const struct {
        std::string text, printed;
    } cases[] = {
        {"plain /path/to/music", "plain /path/to/music"},
        {"\x1b]0;x\a\x1b[2J", "\\e]0;x\\a\\e[2J"},
        {"a\nb\rc\td\x7f", "a\\nb\\rc\\td\\x7f"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"\b\f\v\x01\x1f", "\\b\\f\\v\\x01\\x1f"},
        {"\xce\xbc\xce\xbf\xcf\x85\xcf\x83\xce\xb9\xce\xba\xce\xae \xe9\x9f\xb3\xe6\xa5\xbd "
         "\xf0\x9f\x8e\xb5",
         "\xce\xbc\xce\xbf\xcf\x85\xcf\x83\xce\xb9\xce\xba\xce\xae \xe9\x9f\xb3\xe6\xa5\xbd "
         "\xf0\x9f\x8e\xb5"},
        // C1 controls (U+009B is a CSI to some terminals), bytes that are not UTF-8, an overlong
        // form, a cut sequence and a surrogate.
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b"
         "2J"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"end\xe6\xa5", "end\\xe6\\xa5"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(printableText(c.text), c.printed);
    }
}

TEST(ScaledPicture, TakesTheLargestSquareByWholeFactorsOrSmallerCentred) {
    const struct {
        int32_t width, height, left, top, side;
    } cases[] = {
        {1280, 1024, 158, 30, 964},
        {1024, 768, 271, 143, 482},
        {482, 482, 0, 0, 482},
        {481, 600, 0, 59, 481},
        {300, 200, 50, 0, 200},
        {3840, 2160, 956, 116, 1928},
        {1, 1, 0, 0, 1},
        {0, 100, 0, 50, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const ScaledSquare square = scaledSquare(c.width, c.height);
        EXPECT_EQ(square.left, c.left);
        EXPECT_EQ(square.top, c.top);
        EXPECT_EQ(square.side, c.side);
    }
}

TEST(ScaledPicture, SamplesTheNearestPicturePixelAndBlackensTheRest) {
    // A client whose pixels say where they are.
    Surface client = allocateSurface(512, 512);
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) client.pixels[y * 512 + x] = uint32_t(x) << 12 | y;
    }
    for (const auto& [width, height] : {std::pair{1100, 1000}, std::pair{250, 301}}) {
        Surface target = allocateSurface(width, height);
        for (int32_t i = 0; i < width * height; ++i) target.pixels[i] = 0xFFFFFFu;
        drawScaledPicture(client, target);
        const ScaledSquare square = scaledSquare(width, height);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const int32_t i = x - square.left, j = y - square.top;
                const bool inside = i >= 0 && j >= 0 && i < square.side && j < square.side;
                const uint32_t expected = inside ? uint32_t(15 + i * 482 / square.side) << 12 |
                                                       uint32_t(15 + j * 482 / square.side)
                                                 : 0u;
                ASSERT_EQ(target.pixels[y * width + x], expected)
                    << width << "x" << height << " at (" << x << ", " << y << ")";
            }
        }
        freeSurface(target);
    }
    freeSurface(client);
}

// The demo's cheap scaled copy against the plain one it replaces: for each pixel layout and each
// kind of square (smaller than the picture, whole factors), every pixel of the square's image is
// the plain copy's pixel converted channel by channel.
TEST(ScaledPicture, TheCheapCopyInEachLayoutIsThePlainCopyConverted) {
    Surface client = allocateSurface(512, 512);
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) {
            client.pixels[y * 512 + x] =
                uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x * 7 + y) & 0xFF);
        }
    }
    const struct {
        const char* name;
        int32_t bytesPerPixel;
        uint32_t red, green, blue;
        PixelConversion conversion;
    } layouts[] = {
        {"32-bit, our order", 4, 0xFF0000u, 0xFF00u, 0xFFu, PixelConversion::copy},
        {"32-bit, swapped", 4, 0xFFu, 0xFF00u, 0xFF0000u, PixelConversion::swapRedBlue},
        {"30-bit", 4, 0x3FF00000u, 0xFFC00u, 0x3FFu, PixelConversion::tables32},
        {"16-bit 5-6-5", 2, 0xF800u, 0x7E0u, 0x1Fu, PixelConversion::tables16},
        {"15-bit 5-5-5", 2, 0x7C00u, 0x3E0u, 0x1Fu, PixelConversion::tables16},
    };
    for (const auto& layout : layouts) {
        PixelConverter converter{};
        ASSERT_TRUE(makePixelConverter(layout.bytesPerPixel, layout.red, layout.green, layout.blue,
                                       converter));
        EXPECT_EQ(converter.conversion, layout.conversion) << layout.name;
        for (int32_t side : {200, 481, 482, 964, 1446}) {
            SCOPED_TRACE(std::string(layout.name) + ", side " + std::to_string(side));
            Surface plain = allocateSurface(side, side);
            drawScaledPicture(client, plain);
            const int32_t bytesPerLine = side * layout.bytesPerPixel + 8;  // rows with a gap
            std::vector<uint8_t> image(static_cast<size_t>(bytesPerLine) * side, 0xAB);
            std::vector<int32_t> map(static_cast<size_t>(side));
            std::vector<uint32_t> row(pictureSize);
            fillSourceMap(side, map.data());
            drawScaledSquare(converter, client, side, map.data(), image.data(), bytesPerLine,
                             row.data());
            for (int32_t y = 0; y < side; ++y) {
                for (int32_t x = 0; x < side; ++x) {
                    const uint32_t p = plain.pixels[y * side + x];
                    const uint32_t expected = placeChannel(p >> 16 & 0xFF, layout.red) |
                                              placeChannel(p >> 8 & 0xFF, layout.green) |
                                              placeChannel(p & 0xFF, layout.blue);
                    const uint8_t* at = image.data() + y * bytesPerLine + x * layout.bytesPerPixel;
                    uint32_t got = 0;
                    if (layout.bytesPerPixel == 2) {
                        uint16_t value;
                        std::memcpy(&value, at, 2);
                        got = value;
                    } else {
                        std::memcpy(&got, at, 4);
                    }
                    ASSERT_EQ(got, expected) << "at (" << x << ", " << y << ")";
                }
                // Nothing is written past the square's row.
                ASSERT_EQ(image[y * bytesPerLine + side * layout.bytesPerPixel], 0xAB);
            }
            freeSurface(plain);
        }
    }
    // Our order with the top byte set (Wayland's buffers): the plain copy, made opaque.
    PixelConverter opaque{};
    ASSERT_TRUE(makePixelConverter(4, 0xFF0000u, 0xFF00u, 0xFFu, opaque));
    opaque.conversion = PixelConversion::opaqueCopy;
    for (int32_t side : {300, 482, 964}) {
        SCOPED_TRACE("opaque copy, side " + std::to_string(side));
        Surface plain = allocateSurface(side, side);
        drawScaledPicture(client, plain);
        std::vector<uint32_t> image(static_cast<size_t>(side) * side);
        std::vector<int32_t> map(static_cast<size_t>(side));
        std::vector<uint32_t> row(pictureSize);
        fillSourceMap(side, map.data());
        drawScaledSquare(opaque, client, side, map.data(), reinterpret_cast<uint8_t*>(image.data()),
                         side * 4, row.data());
        for (int32_t i = 0; i < side * side; ++i) {
            ASSERT_EQ(image[static_cast<size_t>(i)], plain.pixels[i] | 0xFF000000u) << i;
        }
        freeSurface(plain);
    }
    PixelConverter refused{};
    EXPECT_FALSE(makePixelConverter(3, 0xFF0000u, 0xFF00u, 0xFFu, refused));
    EXPECT_FALSE(makePixelConverter(2, 0xFF0000u, 0xFF00u, 0xFFu, refused));
    EXPECT_EQ(placeChannel(255, 0x3FF00000u), 0x3FF00000u);
    EXPECT_EQ(placeChannel(128, 0xF800u), 16u << 11);  // (128 * 31 + 127) / 255 = 16
    freeSurface(client);
}

TEST(Arguments, ScaleSizesTheOwnFixedWindowOnly) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;  // after a mistake; 0 when the demo goes on
        int32_t scale;
        const char* output;
    } cases[] = {
#ifdef _WIN32
        {{}, 0, 1, ""},
        {{"--scale", "2"}, 0, 2, ""},
        {{"--scale=auto"}, 0, autoScale, ""},
        {{"--scale", "0"}, 2, 1, "kelvarine: '0' is not a scale (1 to 8"},
        {{"--scale"}, 2, 1, "kelvarine: '--scale' needs a factor from 1"},
        {{"/s", "--scale", "2"}, 2, 1, "kelvarine: '--scale' sizes the"},
#else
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
        EXPECT_EQ(parsed.action, c.exitCode == 0 ? DemoAction::run : DemoAction::end);
        EXPECT_EQ(parsed.exitCode, c.exitCode);
        EXPECT_EQ(parsed.output.rfind(c.output, 0), 0u) << parsed.output;
        if (c.exitCode == 0) {
            EXPECT_EQ(parsed.target.kind, TargetKind::ownWindow);
            EXPECT_EQ(parsed.target.scale, c.scale);
            EXPECT_TRUE(targetTraits(parsed.target.kind).playsMusic);
        }
    }
}
