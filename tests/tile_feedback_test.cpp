// SPDX-License-Identifier: MIT
// The tile feedback: the grid phase and the counter's wrap, the worked blocks, single pixels, the
// unmoved centre, the edges of the Canvas and the pixels the TileStrip carries over.
#include "effects/tile_feedback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "effects/random_source.h"
#include "effects/spark.h"
#include "gfx/surfaces.h"

namespace {

// Canvas pixels that say where they are: 0x010000 + 512 y + x can never be 0.
uint32_t positionValue(int32_t x, int32_t y) { return 0x00010000u + 512u * y + x; }

struct TileFixture : testing::Test {
    PictureState state{};

    void SetUp() override {
        state.canvasSize = 512;
        state.tileSize = 32;
        state.skewA = 1;
        state.skewB = -1;
        state.canvas = allocateSurface(512, 512);
        state.tileStrip = allocateSurface(TileStripWidth, TileStripHeight);
        ASSERT_NE(state.canvas.pixels, nullptr);
        ASSERT_NE(state.tileStrip.pixels, nullptr);
    }
    void TearDown() override {
        freeSurface(state.tileStrip);
        freeSurface(state.canvas);
    }

    uint32_t& at(int32_t x, int32_t y) { return state.canvas.pixels[y * 512 + x]; }
    void fillWithPositions() {
        for (int32_t y = 0; y < 512; ++y) {
            for (int32_t x = 0; x < 512; ++x) at(x, y) = positionValue(x, y);
        }
    }
    std::vector<uint32_t> canvasPixels() const {
        return std::vector<uint32_t>(state.canvas.pixels, state.canvas.pixels + 512 * 512);
    }
    // Runs one frame whose grid phase is `phase`.
    void stepAtPhase(int32_t phase) {
        for (int32_t counter = 0; counter < 32; ++counter) {
            PictureState probe{};
            probe.frameCounter = counter;
            advanceGridPhase(probe);
            if (probe.gridPhase == phase) {
                state.frameCounter = counter;
                stepTileFeedback(state);
                ASSERT_EQ(state.gridPhase, phase);
                return;
            }
        }
        FAIL() << "no frame has phase " << phase;
    }
};

}  // namespace

TEST(GridPhase, IsTheCountersLowFiveBitsReversed) {
    struct {
        int32_t counterBefore;
        int32_t frame;
        int32_t phase;
    } const cases[] = {
        {0, 1, 16},
        {1, 2, 8},
        {15, 16, 1},
        {30, 31, 31},
        {31, 32, 0},
        {32, 33, 16},
        {2147483646, 2147483647, 31},
        {2147483647, INT_MIN, 0},
        {INT_MIN, INT_MIN + 1, 16},
        {-1, 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << test.counterBefore);
        PictureState state{};
        state.frameCounter = test.counterBefore;
        state.gridPhase = 5;
        advanceGridPhase(state);
        EXPECT_EQ(state.frameCounter, test.frame);
        EXPECT_EQ(state.gridPhase, test.phase);
    }
}

TEST(GridPhase, ThirtyTwoFramesSeeEveryPhaseOnceInBitReversedOrder) {
    const int32_t order[32] = {16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 1,
                               17, 9, 25, 5, 21, 13, 29, 3, 19, 11, 27, 7, 23, 15, 31, 0};
    PictureState state{};
    state.frameCounter = INT_MAX - 40;  // the wrap falls inside these frames
    std::vector<int32_t> seen;
    for (int32_t frame = 0; frame < 64; ++frame) {
        advanceGridPhase(state);
        seen.push_back(state.gridPhase);
    }
    for (int32_t frame = 0; frame < 64; ++frame) {
        uint32_t counter = static_cast<uint32_t>(INT_MAX - 40) + 1u + static_cast<uint32_t>(frame);
        EXPECT_EQ(seen[frame], order[(counter - 1u) % 32u]) << "frame " << frame;
    }
}

TEST_F(TileFixture, WorkedBlocksAtPhaseZeroLandWhereTheTableSays) {
    struct {
        int32_t r, c;
        int32_t xs, ys;   // source corner
        int32_t xd, yd;   // destination corner
        int32_t rows;     // pixel rows of the block that land in the Canvas
        int32_t columns;  // pixel columns that land (the slot's last one is checked elsewhere)
    } const cases[] = {
        // clang-format off
        {0, 0, 16, 16, 0, 16, 32, 32},     {0, 8, 264, 24, 256, 16, 32, 32},
        {0, 15, 481, 31, 480, 16, 32, 31}, {7, 8, 257, 241, 256, 240, 32, 32},
        {8, 0, 8, 264, 0, 272, 32, 32},    {8, 7, 225, 271, 224, 272, 32, 32},
        {8, 8, 256, 272, 256, 272, 32, 32}, {8, 9, 287, 273, 288, 272, 32, 32},
        {9, 8, 255, 303, 256, 304, 32, 32}, {15, 0, 1, 481, 0, 496, 16, 32},
        // clang-format on
    };
    fillWithPositions();
    const std::vector<uint32_t> before = canvasPixels();
    ASSERT_NO_FATAL_FAILURE(stepAtPhase(0));
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "block (" << test.r << ", " << test.c << ")");
        for (int32_t j = 0; j < test.rows; ++j) {
            for (int32_t i = 0; i < test.columns; ++i) {
                ASSERT_EQ(at(test.xd + i, test.yd + j), before[(test.ys + j) * 512 + test.xs + i])
                    << "pixel (" << i << ", " << j << ")";
            }
        }
    }
}

TEST_F(TileFixture, BlocksThatLandOffTheCanvasWriteNothing) {
    // At phase 0 blocks (0, 16) and (16, 16) land wholly outside; the rest of the frame is not
    // needed to see that: with only those two slots marked, no Canvas pixel takes the mark.
    ASSERT_NO_FATAL_FAILURE(stepAtPhase(0));
    for (int32_t slot : {16, 288}) {
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x)
                state.tileStrip.pixels[y * TileStripWidth + slot * 32 + x] = 0x00FACADEu;
        }
    }
    scatterTiles(state);
    for (uint32_t pixel : canvasPixels()) ASSERT_NE(pixel, 0x00FACADEu);
}

TEST_F(TileFixture, ALonePixelAndASeamPixelMoveAsTheBlocksDo) {
    struct {
        int32_t x, y;
        std::vector<std::pair<int32_t, int32_t>> landings;
    } const cases[] = {
        {300, 290, {{301, 289}}},              // read only by block (8, 9)
        {287, 273, {{287, 273}, {288, 272}}},  // on the seam of blocks (8, 8) and (8, 9)
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "(" << test.x << ", " << test.y << ")");
        for (int32_t i = 0; i < 512 * 512; ++i) state.canvas.pixels[i] = 0;
        at(test.x, test.y) = 0x00C0FFEEu;
        ASSERT_NO_FATAL_FAILURE(stepAtPhase(0));
        std::vector<std::pair<int32_t, int32_t>> lit;
        for (int32_t y = 0; y < 512; ++y) {
            for (int32_t x = 0; x < 512; ++x) {
                if (at(x, y) == 0) continue;
                EXPECT_EQ(at(x, y), 0x00C0FFEEu);
                lit.push_back({x, y});
            }
        }
        auto expected = test.landings;
        std::sort(expected.begin(), expected.end(), [](auto a, auto b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        EXPECT_EQ(lit, expected);
    }
}

TEST_F(TileFixture, TheCentreBlockStaysPutAtEveryPhase) {
    for (int32_t phase = 0; phase < 32; ++phase) {
        SCOPED_TRACE(testing::Message() << "phase " << phase);
        fillWithPositions();
        ASSERT_NO_FATAL_FAILURE(stepAtPhase(phase));
        for (int32_t y = 272 + phase; y <= 303 + phase; ++y) {
            for (int32_t x = 256 + phase; x <= 287 + phase; ++x) {
                ASSERT_EQ(at(x, y), positionValue(x, y)) << x << ", " << y;
            }
        }
    }
}

TEST_F(TileFixture, AtPhase31TheLeftAndTopBandsKeepTheirPixels) {
    fillWithPositions();
    ASSERT_NO_FATAL_FAILURE(stepAtPhase(31));
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) {
            if (x <= 30 || y <= 46) {
                ASSERT_EQ(at(x, y), positionValue(x, y)) << x << ", " << y;
            }
        }
    }
    // Just inside the bands the scatter has written.
    EXPECT_NE(at(31, 100), positionValue(31, 100));
    EXPECT_NE(at(100, 47), positionValue(100, 47));
}

TEST_F(TileFixture, AtPhaseZeroColumn511TurnsBlackFromRow16To47) {
    fillWithPositions();
    ASSERT_NO_FATAL_FAILURE(stepAtPhase(0));
    for (int32_t y = 0; y < 512; ++y) {
        if (y >= 16 && y <= 47) {
            EXPECT_EQ(at(511, y), 0u) << "row " << y;
        } else if (y >= 48) {
            EXPECT_NE(at(511, y), 0u) << "row " << y;
        }
    }
}

TEST_F(TileFixture, EdgePixelsComeFromTheLastGatherThatReachedThem) {
    // A frame at phase 8, then one at phase 20. In the second, Canvas column 511 rows 36..67 is
    // slot 15's pixel column 11, and row 511 columns 500..511 is slot 253's pixel row 27: their
    // sources lie past the Canvas's edge, so the second gather leaves them as the first one wrote
    // them.
    fillWithPositions();
    ASSERT_NO_FATAL_FAILURE(stepAtPhase(8));
    auto slot = [&](int32_t index, int32_t x, int32_t y) {
        return state.tileStrip.pixels[y * TileStripWidth + index * 32 + x];
    };
    std::vector<uint32_t> slot15Column11, slot253Row27;
    for (int32_t y = 0; y < 32; ++y) slot15Column11.push_back(slot(15, 11, y));
    for (int32_t x = 0; x < 12; ++x) slot253Row27.push_back(slot(253, x, 27));

    ASSERT_NO_FATAL_FAILURE(stepAtPhase(20));
    for (int32_t y = 0; y < 32; ++y) {
        EXPECT_EQ(at(511, 36 + y), slot15Column11[y]) << "row " << 36 + y;
        EXPECT_NE(slot15Column11[y], 0u);
    }
    for (int32_t x = 0; x < 12; ++x) {
        EXPECT_EQ(at(500 + x, 511), slot253Row27[x]) << "column " << 500 + x;
        EXPECT_NE(slot253Row27[x], 0u);
    }
}

TEST_F(TileFixture, ABlackPictureStaysBlack) {
    for (int32_t frame = 0; frame < 64; ++frame) stepTileFeedback(state);
    for (uint32_t pixel : canvasPixels()) ASSERT_EQ(pixel, 0u);
    EXPECT_EQ(state.frameCounter, 64);
}

namespace {

// Two states that must stay equal: one runs the demo's one-pass stage, the other the two plain
// passes over the whole TileStrip.
struct PairFixture : testing::Test {
    PictureState fast{}, reference{};

    void SetUp() override {
        for (PictureState* state : {&fast, &reference}) {
            state->canvasSize = 512;
            state->tileSize = 32;
            state->skewA = 1;
            state->skewB = -1;
            state->canvas = allocateSurface(512, 512);
            state->tileStrip = allocateSurface(TileStripWidth, TileStripHeight);
            ASSERT_NE(state->canvas.pixels, nullptr);
            ASSERT_NE(state->tileStrip.pixels, nullptr);
        }
    }
    void TearDown() override {
        for (PictureState* state : {&fast, &reference}) {
            freeSurface(state->tileStrip);
            freeSurface(state->canvas);
        }
    }
    // The same noise in both Canvases and both TileStrips.
    void fillWithNoise() {
        uint32_t seed = 12345u;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int32_t i = 0; i < 512 * 512; ++i) {
            fast.canvas.pixels[i] = reference.canvas.pixels[i] = next();
        }
        for (int32_t i = 0; i < TileStripWidth * TileStripHeight; ++i) {
            fast.tileStrip.pixels[i] = reference.tileStrip.pixels[i] = next();
        }
    }
    bool sameCarriedSlots() const {
        for (int32_t slot : {14, 15, 253}) {
            for (int32_t y = 0; y < 32; ++y) {
                const int32_t at = y * TileStripWidth + 32 * slot;
                if (!std::equal(fast.tileStrip.pixels + at, fast.tileStrip.pixels + at + 32,
                                reference.tileStrip.pixels + at)) {
                    return false;
                }
            }
        }
        return true;
    }
    // Frames with a spark each, the same spark in both: drawn into the fast state, copied over.
    void runAndCompare(int32_t frames) {
        for (int32_t frame = 1; frame <= frames; ++frame) {
            stepTileFeedback(fast);
            advanceGridPhase(reference);
            gatherTiles(reference);
            scatterTiles(reference);
            ASSERT_TRUE(std::equal(fast.canvas.pixels, fast.canvas.pixels + 512 * 512,
                                   reference.canvas.pixels))
                << "frame " << frame << ", phase " << fast.gridPhase;
            ASSERT_TRUE(sameCarriedSlots()) << "frame " << frame << ", phase " << fast.gridPhase;
            drawSpark(fast);
            for (int32_t y = 293; y <= 310; ++y) {
                for (int32_t x = 277; x <= 296; ++x) {
                    reference.canvas.pixels[y * 512 + x] = fast.canvas.pixels[y * 512 + x];
                }
            }
        }
    }
};

}  // namespace

TEST_F(PairFixture, TheOnePassStageMatchesTheTwoPassesFrameByFrameFromBlack) {
    seedRandomSource(8);
    ASSERT_NO_FATAL_FAILURE(runAndCompare(2100));
}

TEST_F(PairFixture, TheOnePassStageMatchesTheTwoPassesFrameByFrameFromNoise) {
    fillWithNoise();
    seedRandomSource(9);
    ASSERT_NO_FATAL_FAILURE(runAndCompare(2100));
}
