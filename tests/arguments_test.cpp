// SPDX-License-Identifier: MIT
// The demo's command line, on both platforms' forms, and the square the scaled picture takes.
#include "app/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/scaled_picture.h"

namespace {

struct ArgumentCase {
    std::vector<std::string> arguments;
    const char* screenSaverWindow;
    WindowMode mode;
    uint64_t window;
    bool startPlayer;
};

// Each case, parsed in these forms by a program of this name, goes on with its mode, its window
// and its music, and asks for no settings.
void expectModes(const std::vector<ArgumentCase>& cases, ArgumentForms forms,
                 const std::string& programName) {
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const DemoArguments parsed =
            parseDemoArguments(c.arguments, programName, c.screenSaverWindow, forms);
        EXPECT_EQ(parsed.exitCode, -1) << parsed.output;
        EXPECT_EQ(parsed.target.mode, c.mode);
        EXPECT_EQ(parsed.target.window, c.window);
        EXPECT_EQ(parsed.startPlayer, c.startPlayer);
        EXPECT_FALSE(parsed.showSettings);
    }
}

}  // namespace

TEST(Arguments, X11FormsChooseTheModeTheWindowAndTheMusic) {
    expectModes(
        {
            {{}, nullptr, WindowMode::normal, 0, true},
            {{"--fullscreen"}, nullptr, WindowMode::fullscreen, 0, true},
            {{"--root"}, nullptr, WindowMode::root, 0, false},
            {{"-root"}, nullptr, WindowMode::root, 0, false},
            {{"--root"}, "0x2a", WindowMode::foreign, 42, false},
            {{"--window-id", "12345"}, nullptr, WindowMode::foreign, 12345, false},
            {{"-window-id", "0x1A"}, nullptr, WindowMode::foreign, 26, false},
            {{"--window-id=0xff"}, nullptr, WindowMode::foreign, 255, false},
            {{}, "4194305", WindowMode::foreign, 4194305, false},
            {{}, "not a window", WindowMode::normal, 0, true},
        },
        ArgumentForms::x11, "kelvarine");
}

TEST(Arguments, WindowsFormsIncludeTheScreenSaversAndItsSettings) {
    expectModes(
        {
            {{}, nullptr, WindowMode::normal, 0, true},
            {{"/s"}, nullptr, WindowMode::screenSaver, 0, false},
            {{"/S"}, nullptr, WindowMode::screenSaver, 0, false},
            {{"-s"}, nullptr, WindowMode::screenSaver, 0, false},
            {{"/p", "1234"}, nullptr, WindowMode::preview, 1234, false},
            {{"/P:5678"}, nullptr, WindowMode::preview, 5678, false},
            {{"--fullscreen"}, nullptr, WindowMode::fullscreen, 0, true},
        },
        ArgumentForms::windows, "C:\\demo\\kelvarine.exe");
    // The settings' message is owned by the window that asked for them, when one is named.
    const struct {
        std::vector<std::string> arguments;
        std::string program;
        uint64_t owner;
    } settingsCases[] = {{{"/c"}, "kelvarine.exe", 0},
                         {{"/c:4242"}, "kelvarine.exe", 4242},
                         {{"-C", "4242"}, "kelvarine.exe", 4242},
                         {{}, "C:\\Windows\\System32\\KELVARINE.SCR", 0}};
    for (const auto& [arguments, program, owner] : settingsCases) {
        SCOPED_TRACE(program + " " + testing::PrintToString(arguments));
        const DemoArguments parsed =
            parseDemoArguments(arguments, program, nullptr, ArgumentForms::windows);
        EXPECT_EQ(parsed.exitCode, -1);
        EXPECT_TRUE(parsed.showSettings);
        EXPECT_EQ(parsed.target.window, owner);
    }
}

TEST(Arguments, HelpVersionAndMistakes) {
    const struct {
        std::vector<std::string> arguments;
        ArgumentForms forms;
        int exitCode;
        const char* output;
    } cases[] = {
        {{"--help"}, ArgumentForms::x11, 0, "usage: kelvarine [--fullscreen | --root"},
        {{"--help"}, ArgumentForms::windows, 0, "usage: kelvarine [--fullscreen | /s"},
        {{"/?"}, ArgumentForms::windows, 0, "usage: kelvarine [--fullscreen | /s"},
        {{"-?"}, ArgumentForms::windows, 0, "usage: kelvarine [--fullscreen | /s"},
        {{"--fullscreen", "x"}, ArgumentForms::windows, 2, "kelvarine: unexpected argument 'x'\n"},
        {{"/?", "x"}, ArgumentForms::windows, 2, "kelvarine: unexpected argument 'x'\n"},
        {{"--version", "x"}, ArgumentForms::windows, 2, "kelvarine: unexpected argument 'x'\n"},
        {{"--version"}, ArgumentForms::x11, 0, "kelvarine "},
        {{"--bogus"}, ArgumentForms::x11, 2, "kelvarine: unknown argument '--bogus'\n"},
        {{"--window-id"}, ArgumentForms::x11, 2, "kelvarine: '--window-id' needs a window id\n"},
        {{"--window-id", "0"}, ArgumentForms::x11, 2, "kelvarine: '0' is not a window id"},
        {{"--window-id", "0x"}, ArgumentForms::x11, 2, "kelvarine: '0x' is not a window id"},
        {{"--window-id", "99999999999999999999999"},
         ArgumentForms::x11,
         2,
         "kelvarine: '99999999999999999999999' is not a window id"},
        {{"--fullscreen", "x"}, ArgumentForms::x11, 2, "kelvarine: unexpected argument 'x'\n"},
        {{"/s"}, ArgumentForms::x11, 2, "kelvarine: unknown argument '/s'\n"},
        {{"/p"}, ArgumentForms::windows, 2, "kelvarine: '/p' needs the preview's window"},
        {{"/p", "x"}, ArgumentForms::windows, 2, "kelvarine: '/p' needs the preview's window"},
        {{"/s", "extra"}, ArgumentForms::windows, 2, "kelvarine: unexpected argument 'extra'\n"},
        {{"/x"}, ArgumentForms::windows, 2, "kelvarine: unknown argument '/x'\n"},
        {{"--root"}, ArgumentForms::windows, 2, "kelvarine: unknown argument '--root'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const DemoArguments parsed = parseDemoArguments(c.arguments, "kelvarine", nullptr, c.forms);
        EXPECT_EQ(parsed.exitCode, c.exitCode);
        EXPECT_EQ(parsed.output.rfind(c.output, 0), 0u) << parsed.output;
        if (c.exitCode == 2) {
            EXPECT_NE(parsed.output.find("\nTry 'kelvarine --help'.\n"), std::string::npos);
        }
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
