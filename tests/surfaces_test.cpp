// SPDX-License-Identifier: MIT
// The drawing surfaces: the trimmed block copy, the pixel write, making and releasing surfaces, and
// the present's footprint on the window.
#include "gfx/surfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/demo.h"
#include "platform/headless/headless.h"

namespace {

// A memory surface whose pixel values say where they are: tag + 256 y + x.
Surface patterned(int32_t width, int32_t height, uint32_t tag) {
    // The loop steps by pitch rather than width, so the pattern lands on the right rows even where
    // a surface's rows are longer than its width.
    Surface surface = allocateSurface(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            surface.pixels[y * surface.pitch + x] = tag + 256u * y + x;
    }
    return surface;
}

// Copies pitch times height values into a vector of its own, so the snapshot stays as it was when
// the surface is written or freed later, and covers whatever lies between the rows too.
std::vector<uint32_t> pixelsOf(const Surface& surface) {
    return std::vector<uint32_t>(surface.pixels, surface.pixels + surface.pitch * surface.height);
}

void release(Surface& a, Surface& b) {
    freeSurface(a);
    freeSurface(b);
}

struct CopyCase {
    const char* name;
    int32_t dx, dy, w, h, sx, sy;
    // Worked out by hand for each case, so it checks the test's own model of the copy as well as
    // blockCopy.
    int32_t changed;  // destination pixels the copy must change
};

// Destination 7 by 5, source 6 by 4: odd, asymmetric, and of different sizes, so that a swapped
// axis, a swapped surface or an off-by-one shows.
const CopyCase copyCases[] = {
    {"wholly inside", 1, 1, 3, 2, 2, 1, 6},
    {"whole source onto the destination's corner", 0, 0, 6, 4, 0, 0, 24},
    {"negative destination x", -2, 1, 4, 2, 0, 0, 4},
    {"negative destination y", 1, -3, 3, 5, 0, 0, 3},
    {"negative source x", 2, 0, 4, 3, -3, 0, 3},
    {"negative source y", 0, 1, 2, 4, 1, -2, 4},
    {"overhang past the destination's right edge", 5, 0, 4, 2, 0, 0, 4},
    {"overhang past the destination's bottom edge", 0, 3, 2, 4, 0, 0, 4},
    {"overhang past the source's right edge", 0, 0, 5, 2, 3, 1, 6},
    {"overhang past the source's bottom edge", 0, 0, 2, 4, 0, 2, 4},
    {"overhang past every edge at once", -1, -1, 20, 20, -1, -1, 24},
    {"source wholly outside the source", 0, 0, 3, 3, 6, 0, 0},
    {"destination wholly outside the destination", 0, 5, 3, 3, 0, 0, 0},
    {"destination wholly left of the destination", -3, 0, 3, 3, 0, 0, 0},
    {"zero width", 1, 1, 0, 3, 0, 0, 0},
    {"zero height", 1, 1, 3, 0, 0, 0, 0},
    {"negative size", 3, 3, -2, -2, 2, 2, 0},
    {"corners near the 32-bit limit", 2147483647, 0, 2147483647, 2, 0, 0, 0},
};

}  // namespace

TEST(BlockCopy, WritesExactlyThePixelsInsideBothSurfaces) {
    for (const CopyCase& test : copyCases) {
        SCOPED_TRACE(test.name);
        // The two tags keep the value ranges apart, so a copied pixel cannot equal the one it
        // replaces and every copied pixel shows as a change.
        Surface destination = patterned(7, 5, 0x100000u);
        Surface source = patterned(6, 4, 0x200000u);
        const std::vector<uint32_t> before = pixelsOf(destination);
        const std::vector<uint32_t> sourceBefore = pixelsOf(source);

        blockCopy(destination, test.dx, test.dy, test.w, test.h, source, test.sx, test.sy);

        int32_t changed = 0;
        for (int32_t y = 0; y < destination.height; ++y) {
            for (int32_t x = 0; x < destination.width; ++x) {
                // Maps a destination pixel back to its place (i, j) in the requested block, then
                // to the source pixel. For "negative destination x" (dx -2, w 4), x = 0 gives i =
                // 2 and x = 1 gives i = 3, while x = 2 gives i = 4 and is out: two columns by two
                // rows make the 4 of the table. The sums are 64-bit so that corners near the
                // 32-bit limit cannot overflow here.
                int64_t i = int64_t{x} - test.dx, j = int64_t{y} - test.dy;
                int64_t fromX = test.sx + i, fromY = test.sy + j;
                bool copied = i >= 0 && j >= 0 && i < test.w && j < test.h && fromX >= 0 &&
                              fromY >= 0 && fromX < source.width && fromY < source.height;
                uint32_t expected = copied ? sourceBefore[fromY * source.pitch + fromX]
                                           : before[y * destination.pitch + x];
                ASSERT_EQ(destination.pixels[y * destination.pitch + x], expected)
                    << "at (" << x << ", " << y << ")";
                changed += copied ? 1 : 0;
            }
        }
        EXPECT_EQ(changed, test.changed);
        // The source is only read, also when the block hangs over its edges.
        EXPECT_EQ(pixelsOf(source), sourceBefore);
        release(destination, source);
    }
}

// Traced by axis: dx -2 moves to 0, which takes sx from 1 to 3 and w from 5 to 3. The row above
// the source moves sy from -1 to 0 and dy from 1 to 2 and leaves h at 8; the source then has 4
// rows to give and the destination 5 - 2 = 3, and the smaller number stands.
TEST(BlockCopy, TrimReportsTheRemainingRectangle) {
    Surface destination = allocateSurface(7, 5);
    Surface source = allocateSurface(6, 4);
    // Two columns fall left of the destination, one row above the source, and the source's bottom
    // edge ends the copy three rows further down.
    TrimmedCopy copy = trimBlockCopy(destination, -2, 1, 5, 9, source, 1, -1);
    EXPECT_EQ(copy.dx, 0);
    EXPECT_EQ(copy.dy, 2);
    EXPECT_EQ(copy.sx, 3);
    EXPECT_EQ(copy.sy, 0);
    EXPECT_EQ(copy.w, 3);
    EXPECT_EQ(copy.h, 3);
    release(destination, source);
}

TEST(PixelWrite, SetsOnePixelInsideAndNothingOutside) {
    struct {
        int32_t x, y;
        bool inside;
    } const cases[] = {
        {0, 0, true},   {6, 4, true},  {3, 2, true},  {-1, 0, false},
        {0, -1, false}, {7, 0, false}, {0, 5, false}, {2147483647, -2147483647 - 1, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "(" << test.x << ", " << test.y << ")");
        Surface surface = patterned(7, 5, 0x300000u);
        std::vector<uint32_t> expected = pixelsOf(surface);
        // The packed colour has red 0xEF, green 0xCD, blue 0xAB; the surface holds 0x00RRGGBB.
        if (test.inside) expected[test.y * surface.pitch + test.x] = 0x00EFCDABu;
        setPixel(surface, test.x, test.y, 0x00ABCDEFu);
        // Comparing the whole surface, not just the target, shows a write that strays: with a
        // pitch of 7, an unchecked (7, 0) would land on (0, 1).
        EXPECT_EQ(pixelsOf(surface), expected);
        // release takes two surfaces, so an empty one fills the second place.
        Surface none{};
        release(surface, none);
    }
}

namespace {

// The demo's three surfaces made from a window kept in memory of the given client size.
struct WindowFixture : testing::Test {
    PictureState state{};

    // An ASSERT that fails in here returns from open only; the calling test's body goes on.
    void open(int32_t width, int32_t height) {
        ASSERT_TRUE(openWindow("Kelvarine", width, height));
        setEffectParameters(state);
        ASSERT_TRUE(createSurfaces(state));
    }
    // Runs after the test body even when an assertion failed. A test may already have released the
    // surfaces itself, so a second release of emptied surfaces has to be harmless.
    void TearDown() override {
        releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
        closeWindow();
    }
};

}  // namespace

TEST_F(WindowFixture, SurfacesStartBlackAtTheirSizesAndAreGivenBackWhole) {
    open(512, 512);
    EXPECT_EQ(state.windowSurface.width, 512);
    EXPECT_EQ(state.windowSurface.height, 512);
    EXPECT_EQ(state.canvas.width, 512);
    EXPECT_EQ(state.canvas.height, 512);
    // 10368 is 324 * 32: room for 324 tiles of 32 by 32 side by side.
    EXPECT_EQ(state.tileStrip.width, 10368);
    EXPECT_EQ(state.tileStrip.height, 32);
    // The window's surface is left out because it starts in the button face colour, not in black.
    for (const Surface* surface : {&state.canvas, &state.tileStrip}) {
        for (uint32_t pixel : pixelsOf(*surface)) ASSERT_EQ(pixel, 0u);
    }
    EXPECT_TRUE(headlessRecord().windowSurfaceHeld);

    releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
    EXPECT_FALSE(headlessRecord().windowSurfaceHeld);
    EXPECT_EQ(state.canvas.pixels, nullptr);
    EXPECT_EQ(state.tileStrip.pixels, nullptr);
    EXPECT_EQ(state.windowSurface.pixels, nullptr);
}

TEST_F(WindowFixture, ThePresentChangesExactlyThe482By482PictureAndShowsIt) {
    open(512, 512);
    for (int32_t y = 0; y < 512; ++y) {
        // x + 1 runs from 1 to 512, below the 1024 added per row, so no pixel is 0 and a picture
        // shifted by one column or row shows.
        for (int32_t x = 0; x < 512; ++x)
            state.canvas.pixels[y * 512 + x] = 0x00010000u * (y % 7) + 1024u * y + x + 1;
    }
    const std::vector<uint32_t> before = pixelsOf(state.windowSurface);

    presentCanvas(state);

    int32_t changed = 0;
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) {
            // 15 to 496 inclusive is 482 pixels on each axis. Window pixel (15, 15) shows Canvas
            // pixel (30, 30), and (496, 496) shows (511, 511), the Canvas's last.
            bool picture = x >= 15 && x <= 496 && y >= 15 && y <= 496;
            uint32_t expected =
                picture ? state.canvas.pixels[(y + 15) * 512 + x + 15] : before[y * 512 + x];
            ASSERT_EQ(state.windowSurface.pixels[y * 512 + x], expected) << x << ", " << y;
            // Counts pixels whose value differs, so the total reaches 482 * 482 only if no picture
            // pixel happens to equal the window's starting colour.
            changed += state.windowSurface.pixels[y * 512 + x] != before[y * 512 + x] ? 1 : 0;
        }
    }
    EXPECT_EQ(changed, 482 * 482);
    EXPECT_EQ(before[0], fallbackButtonFacePixel);
    EXPECT_EQ(headlessRecord().presents, 1);
    EXPECT_EQ(headlessRecord().presentedPixels, 482 * 482);
}

TEST_F(WindowFixture, ThePresentIsCutAtTheEdgeOfASmallerClientArea) {
    open(398, 279);
    // The Canvas keeps its size whatever the client area is; only the present is cut.
    EXPECT_EQ(state.canvas.width, 512);
    for (int32_t i = 0; i < 512 * 512; ++i) state.canvas.pixels[i] = 0x00000101u;
    presentCanvas(state);
    // The picture still starts at 15, so 383 columns and 264 rows remain, 101112 pixels in place
    // of 482 * 482.
    EXPECT_EQ(headlessRecord().presentedPixels, (398 - 15) * (279 - 15));
    // The client area's last pixel belongs to the picture, while (14, 14), just before its corner,
    // keeps the band's colour. Rows are 398 apart here, not 512.
    EXPECT_EQ(state.windowSurface.pixels[278 * 398 + 397], 0x00000101u);
    EXPECT_EQ(state.windowSurface.pixels[14 * 398 + 14], fallbackButtonFacePixel);
}
