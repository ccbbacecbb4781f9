// SPDX-License-Identifier: MIT
// The spark overlay: the eleven points of every angle, the angle cycle, the colour draws and their
// order, and that every run draws its own colours.
#include "effects/spark.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "effects/random_source.h"
#include "gfx/surfaces.h"

namespace {

using Offset = std::pair<int32_t, int32_t>;

struct AngleCase {
    int32_t angle;
    // Several indexes may share a pixel. Points 0 and 1 coincide at every angle but 0, and 45 also
    // repeats (3, 5), so its eleven points light nine pixels. The tests therefore compare sets of
    // pixels and not numbers of writes.
    std::array<Offset, 11> offsets;  // by point index 0..10
};

// (dx, dy) of the points by index, for every angle of the cycle.
// clang-format off
const AngleCase angleCases[] = {
    {45, {{{0, 0}, {0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {3, 5}, {3, 5}, {4, 6}, {4, 7}, {5, 8}}}},
    {90, {{{0, 0}, {0, 0}, {0, 1}, {-1, 2}, {-1, 3}, {-2, 4}, {-2, 5}, {-3, 6}, {-3, 7}, {-4, 8}, {-4, 8}}}},
    {135, {{{0, 0}, {0, 0}, {-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, {-5, 0}, {-6, 0}, {-7, 0}, {-8, 0}, {-9, 0}}}},
    {180, {{{0, 0}, {0, 0}, {-1, -1}, {-1, -2}, {-2, -3}, {-2, -4}, {-3, -4}, {-4, -5}, {-4, -6}, {-5, -7}, {-5, -8}}}},
    {225, {{{0, 0}, {0, 0}, {0, -1}, {1, -2}, {1, -3}, {1, -4}, {2, -5}, {2, -6}, {2, -7}, {3, -8}, {3, -9}}}},
    {270, {{{0, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, -1}, {6, -1}, {7, -1}, {8, -1}, {9, -1}}}},
    {315, {{{0, 0}, {0, 0}, {1, 1}, {2, 2}, {2, 2}, {3, 3}, {4, 4}, {4, 5}, {5, 5}, {6, 6}, {6, 7}}}},
    {0, {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}}},
};
// clang-format on

struct SparkFixture : testing::Test {
    // Starts with sparkAngle at 0. drawSpark moves the angle on by 45 before it draws, which is
    // why the first frame shows 45 and not 0.
    PictureState state{};

    void SetUp() override {
        // Set by hand because this fixture opens no window and makes only the one surface that the
        // spark draws on.
        state.canvasSize = 512;
        state.canvas = allocateSurface(512, 512);
        ASSERT_NE(state.canvas.pixels, nullptr);
    }
    void TearDown() override { freeSurface(state.canvas); }

    // No pixel the spark writes has its top byte set, so even a black spark shows against this.
    static constexpr uint32_t unwritten = 0xFF000000u;

    // Needed before each drawSpark whose pixels are read, or the rays of earlier frames would be
    // counted with the new one.
    void clearCanvas() {
        for (int32_t i = 0; i < 512 * 512; ++i) state.canvas.pixels[i] = unwritten;
    }
    // The written pixels of the Canvas and their values.
    std::set<Offset> litPixels(std::set<uint32_t>* colours = nullptr) const {
        std::set<Offset> lit;
        for (int32_t y = 0; y < 512; ++y) {
            for (int32_t x = 0; x < 512; ++x) {
                uint32_t pixel = state.canvas.pixels[y * 512 + x];
                if (pixel == unwritten) continue;
                lit.insert({x, y});
                // The colours are gathered only on request; a caller that needs just the places
                // leaves the pointer null.
                if (colours != nullptr) colours->insert(pixel);
            }
        }
        return lit;
    }
};

}  // namespace

TEST_F(SparkFixture, EveryAngleWritesItsElevenPointsInOneColour) {
    seedRandomSource(20261220);
    std::set<Offset> wholeStar;
    for (const AngleCase& test : angleCases) {
        SCOPED_TRACE(testing::Message() << "angle " << test.angle);
        clearCanvas();
        // One step before the angle wanted, as drawSpark steps first. For angle 0 this is (0 + 360
        // - 45) % 360 = 315; without the 360 the remainder would be -45, because % keeps the sign
        // in C++.
        state.sparkAngle = (test.angle + 360 - 45) % 360;
        drawSpark(state);
        EXPECT_EQ(state.sparkAngle, test.angle);
        std::set<Offset> expected;
        for (const Offset& offset : test.offsets) {
            expected.insert({286 + offset.first, 302 + offset.second});
        }
        std::set<uint32_t> colours;
        EXPECT_EQ(litPixels(&colours), expected);
        // Must stop the test here on failure, since the lines below read the first element and an
        // empty set has none.
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_EQ(*colours.begin(), screenPixel(packColour(state.sparkColour)));
        EXPECT_EQ(*colours.begin() >> 24, 0u);
        wholeStar.insert(expected.begin(), expected.end());
    }
    // The eight rays light 9, 9, 10, 10, 10, 10, 9 and 11 pixels, 78 in all. The centre is shared
    // by all eight, which takes off 7; 45 and 315 share (1, 1), and 270 and 0 share four pixels to
    // the right of the centre, which leaves 66.
    EXPECT_EQ(wholeStar.size(), 66u);
    for (const Offset& pixel : wholeStar) {
        EXPECT_TRUE(pixel.first >= 277 && pixel.first <= 296 && pixel.second >= 293 &&
                    pixel.second <= 310);
    }
}

TEST_F(SparkFixture, TheFirstFrameUses45AndTheEighthARightwardRun) {
    seedRandomSource(1);
    std::vector<std::set<Offset>> rays;
    // Nine frames go once round and one further: 45 to 315 in frames 1 to 7, 0 in frame 8, then 45
    // again in frame 9.
    for (int32_t frame = 1; frame <= 9; ++frame) {
        clearCanvas();
        drawSpark(state);
        rays.push_back(litPixels());
    }
    std::set<Offset> first = {{286, 302}, {287, 303}, {287, 304}, {288, 305}, {288, 306},
                              {289, 307}, {290, 308}, {290, 309}, {291, 310}};
    std::set<Offset> eighth;
    for (int32_t x = 286; x <= 296; ++x) eighth.insert({x, 302});
    EXPECT_EQ(rays[0], first);
    EXPECT_EQ(rays[7], eighth);
    EXPECT_EQ(rays[8], first);
    EXPECT_EQ(state.sparkAngle, 45);
}

TEST_F(SparkFixture, ColoursAreDrawnRedBlueGreen) {
    seedRandomSource(77);
    // The declarators are evaluated from left to right, so these are the first, second and third
    // draws. Swapping two names here would change the order being tested. Seeding again with 77
    // then makes drawSpark draw the same three.
    int32_t red = randomInteger(255), blue = randomInteger(255), green = randomInteger(255);
    seedRandomSource(77);
    drawSpark(state);
    EXPECT_EQ(state.sparkColour.red, red);
    EXPECT_EQ(state.sparkColour.blue, blue);
    EXPECT_EQ(state.sparkColour.green, green);
    // Packed as red + 256 green + 65536 blue, held in the screen's order 0x00RRGGBB.
    EXPECT_EQ(packColour(state.sparkColour),
              static_cast<uint32_t>(red + 256 * green + 65536 * blue));
    // The centre (286, 302), which is point 0 at every angle, so this pixel is written whatever
    // the angle.
    EXPECT_EQ(state.canvas.pixels[302 * 512 + 286],
              static_cast<uint32_t>(red << 16 | green << 8 | blue));
}

TEST(RandomSource, DrawsCoverTheRangeAndDifferFromRunToRun) {
    std::vector<int32_t> firstRun, secondRun;
    seedRandomSourceFromSystem();
    std::set<int32_t> seen;
    for (int32_t i = 0; i < 20000; ++i) {
        int32_t value = randomInteger(255);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 255);
        seen.insert(value);
        if (i < 48) firstRun.push_back(value);
    }
    // Both ends belong to the range, so there are 256 values. With even draws, 20000 of them miss
    // a value with a chance far below one in a billion, so this does not fail by luck.
    EXPECT_EQ(seen.size(), 256u);
    seedRandomSourceFromSystem();
    for (int32_t i = 0; i < 48; ++i) secondRun.push_back(randomInteger(255));
    EXPECT_NE(firstRun, secondRun);

    // A fixed seed must restart the same sequence however the source was seeded and used before;
    // the other tests rely on that to repeat.
    seedRandomSource(12345);
    std::vector<int32_t> fixed;
    for (int32_t i = 0; i < 48; ++i) fixed.push_back(randomInteger(255));
    seedRandomSource(12345);
    for (int32_t i = 0; i < 48; ++i) EXPECT_EQ(randomInteger(255), fixed[i]);
}
