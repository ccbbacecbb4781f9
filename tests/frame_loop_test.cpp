// SPDX-License-Identifier: MIT
// The frame loop over the window kept in memory: what one frame does and in which order, how the
// loop ends, that no other event ends it, and that a host stepping one frame a tick draws the
// same; start-up and shutdown around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/demo.h"
#include "effects/random_source.h"
#include "platform/headless/headless.h"

namespace {

struct LoopFixture : testing::Test {
    PictureState state{};

    void SetUp() override {
        std::string problem;
        ASSERT_TRUE(startPicture(state, ownFixedWindow(), problem)) << problem;
        seedRandomSource(99);
    }
    void TearDown() override { shutDown(state); }
    uint32_t window(int32_t x, int32_t y) const { return state.windowSurface.pixels[y * 512 + x]; }
    uint32_t canvas(int32_t x, int32_t y) const { return state.canvas.pixels[y * 512 + x]; }
};

}  // namespace

TEST_F(LoopFixture, ACloseRequestDuringTheFirstFrameLetsThatFrameComplete) {
    queueHeadlessEvent(CloseWindowEvent);
    runFrameLoop(state);
    HeadlessRecord record = headlessRecord();
    EXPECT_EQ(state.frameCounter, 1);
    EXPECT_EQ(state.sparkAngle, 45);
    EXPECT_EQ(record.presentsAtFirstPoll, 1);  // the present ran before the poll
    EXPECT_EQ(record.presentedPixels, 482 * 482);
    EXPECT_EQ(record.sleeps, 1);
    EXPECT_EQ(record.sleptMilliseconds, 20);
    EXPECT_EQ(record.polls, 1);
}

TEST_F(LoopFixture, OtherEventsNeverEndTheLoop) {
    // Nothing pending, keys, clicks, focus, moves and repaints: every code but 16 is dropped.
    const int32_t others[] = {0, 0x300, 0x301, 0x401, 0x402, 0x200, 0x201, 1, 15, 17, -16, 0};
    for (int32_t code : others) queueHeadlessEvent(code);
    queueHeadlessEvent(CloseWindowEvent);
    queueHeadlessEvent(0);  // never reached
    runFrameLoop(state);
    const int32_t frames = static_cast<int32_t>(sizeof others / sizeof others[0]) + 1;
    HeadlessRecord record = headlessRecord();
    EXPECT_EQ(state.frameCounter, frames);
    EXPECT_EQ(record.polls, frames);
    EXPECT_EQ(record.sleeps, frames);
    EXPECT_EQ(record.sleptMilliseconds, 20 * frames);
    EXPECT_EQ(record.presents, frames);
}

TEST_F(LoopFixture, TheRayOfFrameNFirstShowsInFrameNPlusOnesPresent) {
    // The spark origin (286, 302) of the Canvas is the window pixel (271, 287).
    drawFrame(state);
    ASSERT_NE(canvas(286, 302), 0u);
    EXPECT_EQ(window(271, 287), 0u);
    const uint32_t firstColour = canvas(286, 302);
    drawFrame(state);  // phase 8: the origin lies in the centre block, which stays put
    EXPECT_EQ(window(271, 287), firstColour);
}

TEST_F(LoopFixture, TheBandIsNeverDrawn) {
    for (int32_t frame = 0; frame < 200; ++frame) drawFrame(state);
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) {
            if (x < 15 || x > 496 || y < 15 || y > 496) {
                ASSERT_EQ(window(x, y), fallbackButtonFacePixel);
            }
        }
    }
    // The picture has colour in it by now.
    EXPECT_NE(window(271, 287), 0u);
}

TEST_F(LoopFixture, AHostThatRunsOneFrameATickDrawsWhatTheLoopDraws) {
    // A browser's timer calls runFrame once a tick, until it says the window closed.
    queueHeadlessEvent(0);
    queueHeadlessEvent(0x200);
    queueHeadlessEvent(CloseWindowEvent);
    int32_t ticks = 1;
    while (runFrame(state)) ++ticks;
    const HeadlessRecord record = headlessRecord();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(state.frameCounter, 3);
    EXPECT_EQ(record.presents, 3);
    EXPECT_EQ(record.sleeps, 3);
    EXPECT_EQ(record.polls, 3);
    EXPECT_EQ(record.presentsAtFirstPoll, 1);
}

TEST(StartUp, AStartThatCannotOpenTheWindowSaysWhyAndLeavesNothingMade) {
    // The window kept in memory opens once: a second start finds it taken.
    ASSERT_TRUE(openWindow(windowTitle, 512, 512));
    PictureState state{};
    std::string problem;
    EXPECT_FALSE(startPicture(state, ownFixedWindow(), problem));
    EXPECT_EQ(problem, "cannot open the window: the window is already open or has no size");
    EXPECT_EQ(state.canvas.pixels, nullptr);
    EXPECT_FALSE(headlessRecord().windowSurfaceHeld);
    closeWindow();

    ASSERT_TRUE(startPicture(state, ownFixedWindow(), problem));
    EXPECT_TRUE(headlessRecord().windowSurfaceHeld);
    EXPECT_EQ(state.canvasSize, 512);
    shutDown(state);
    EXPECT_FALSE(headlessRecord().windowSurfaceHeld);
    EXPECT_EQ(state.canvas.pixels, nullptr);
    EXPECT_EQ(state.tileStrip.pixels, nullptr);
}
