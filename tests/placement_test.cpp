// SPDX-License-Identifier: MIT
// The centring rule every window backend follows: frame included, cut to a small screen.
#include "platform/common/placement.h"

#include <gtest/gtest.h>

#include <string>

// The expected corner is that of the outer window: what the screen leaves beside client and frame,
// halved and rounded down. With the asymmetric frame the outer size is 512 + 1 + 3 = 516 by 512 +
// 20 + 5 = 537, so left is (1024 - 516) / 2 = 254 and top is 231 / 2 = 115. An axis that does not
// fit starts at 0 and takes the whole screen, and the client loses the difference: 400 - 2 - 2 =
// 396.
TEST(Placement, CentresTheOuterWindowAndCutsItToTheScreen) {
    struct {
        const char* name;
        int32_t screenWidth, screenHeight;
        FrameExtents frame;
        WindowPlacement expected;
    } const cases[] = {
        {"no frame, even screen", 1024, 768, {0, 0, 0, 0}, {256, 128, 512, 512, 512, 512}},
        {"odd leftovers round down", 1023, 767, {0, 0, 0, 0}, {255, 127, 512, 512, 512, 512}},
        {"an asymmetric frame", 1024, 768, {1, 3, 20, 5}, {254, 115, 516, 537, 512, 512}},
        {"narrower than the window", 400, 768, {2, 2, 22, 2}, {0, 116, 400, 536, 396, 512}},
        {"lower than the window", 1024, 300, {2, 2, 22, 2}, {254, 0, 516, 300, 512, 276}},
        {"smaller on both axes", 398, 279, {0, 0, 0, 0}, {0, 0, 398, 279, 398, 279}},
        {"exactly the screen", 516, 538, {2, 2, 24, 2}, {0, 0, 516, 538, 512, 512}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        WindowPlacement got =
            placeWindow(test.screenWidth, test.screenHeight, 512, 512, test.frame);
        EXPECT_EQ(got.left, test.expected.left);
        EXPECT_EQ(got.top, test.expected.top);
        EXPECT_EQ(got.outerWidth, test.expected.outerWidth);
        EXPECT_EQ(got.outerHeight, test.expected.outerHeight);
        EXPECT_EQ(got.clientWidth, test.expected.clientWidth);
        EXPECT_EQ(got.clientHeight, test.expected.clientHeight);
    }
}

// The scaled client and its frame must fit together, so the limit is (room - frame) / 512 rounded
// down: (2160 - 64) / 512 gives 4. A scale of 0 is raised to 1.
TEST(Placement, AScaleTooLargeForTheScreenGivesWayToTheLargestThatFits) {
    const struct {
        int32_t scale, room, frame, expected;
    } cases[] = {
        {2, 1024, 64, 1},  // 1280 by 1024: 1024 and a frame do not fit
        {2, 1088, 64, 2},  // exactly room for it and its frame
        {3, 1087, 64, 1},  // one pixel short of 2
        {8, 2160, 64, 4},  // a 4K screen
        {1, 300, 64, 1},   // never below 1
        {0, 2160, 64, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE("scale " + std::to_string(test.scale) + " in " + std::to_string(test.room));
        EXPECT_EQ(fittingScale(512, test.scale, test.room, test.frame), test.expected);
    }
    // The numbers go in as scale asked for, scale taken, screen width, screen height.
    char line[200];
    describeScaleTaken(line, sizeof line, 2, 1, 1280, 1024);
    EXPECT_STREQ(line,
                 "kelvarine: --scale 2 does not fit the screen of 1280 by 1024 pixels; the window "
                 "takes 1, the largest that fits");
}
