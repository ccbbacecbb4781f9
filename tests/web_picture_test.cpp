// SPDX-License-Identifier: MIT
// The web page's layout (platform/web/web_picture.h), built for this machine: the window with its
// band at device ratios whole and fractional, full screen's square against the plain scaled
// picture, and the picture's rectangle alone against a whole drawing.
#include "platform/web/web_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/scaled_picture.h"

namespace {

// A Canvas whose pixels say where they are, and the picture of 482 at (30, 21) in it inside a
// band of 15, so that a mix-up of the axes shows.
struct Fixture {
    Surface canvas = allocateSurface(512, 512);
    Fixture() {
        for (int32_t y = 0; y < 512; ++y) {
            for (int32_t x = 0; x < 512; ++x) canvas.pixels[y * 512 + x] = uint32_t(x) << 12 | y;
        }
    }
    ~Fixture() { freeSurface(canvas); }
    PictureView view() const { return PictureView{canvas, 30, 21, 482, 15, 0x00F0F0F0u, 509}; }
};

// The window pixel (x, y) of the view, band or picture, in the screen's order.
uint32_t windowPixel(const PictureView& view, int32_t x, int32_t y) {
    const int32_t i = x - view.bandWidth, j = y - view.bandWidth;
    if (i < 0 || j < 0 || i >= view.pictureSide || j >= view.pictureSide) return view.bandPixel;
    return pictureRow(view, j)[i];
}

std::vector<uint32_t> drawn(const PictureView& view, PageArea area, bool pictureOnly = false,
                            std::vector<uint32_t> image = {}) {
    image.resize(static_cast<size_t>(area.width) * static_cast<size_t>(area.height), 0x12345678u);
    std::vector<int32_t> columns, rows;
    drawPagePicture(view, area, pictureOnly, image.data(), columns, rows);
    return image;
}

}  // namespace

TEST(WebPicture, CanvasPixelsAreRedFirstAndOpaque) {
    EXPECT_EQ(canvasPixel(0x00112233u), 0xFF332211u);
    EXPECT_EQ(canvasPixel(0), 0xFF000000u);
}

// Device pixel (X, Y) of a canvas of W by H shows window pixel (X * 512 / W, Y * 512 / H): cells
// of 2 at ratio 2, of 1 and 2 in turn at 1.5, never a colour the window lacks.
TEST(WebPicture, TheWindowAtAnyDeviceRatioShowsItsNearestPixels) {
    const Fixture fixture;
    const PictureView view = fixture.view();
    const struct {
        int32_t width, height;
        PageRectangle picture;
    } cases[] = {
        {512, 512, {15, 15, 482, 482}}, {1024, 1024, {30, 30, 964, 964}},
        {768, 768, {23, 23, 723, 723}}, {640, 896, {19, 27, 603, 843}},
        {300, 300, {9, 9, 283, 283}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const PageArea area{c.width, c.height, false};
        const PageRectangle picture = pictureRectangle(view, area);
        EXPECT_EQ(picture.left, c.picture.left);
        EXPECT_EQ(picture.top, c.picture.top);
        EXPECT_EQ(picture.width, c.picture.width);
        EXPECT_EQ(picture.height, c.picture.height);
        const std::vector<uint32_t> image = drawn(view, area);
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                const uint32_t expected =
                    canvasPixel(windowPixel(view, x * 512 / c.width, y * 512 / c.height));
                ASSERT_EQ(image[static_cast<size_t>(y * c.width + x)], expected)
                    << "at (" << x << ", " << y << ")";
            }
        }
    }
}

// Full screen is the plain scaled picture (whole cells, black around), converted pixel by pixel.
TEST(WebPicture, FullScreenIsTheScaledPictureWithBlackAround) {
    const Fixture fixture;
    const PictureView view = fixture.view();
    for (const auto& [width, height] :
         {std::pair{1600, 1144}, std::pair{2400, 1716}, std::pair{800, 544}, std::pair{300, 420}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Surface plain = allocateSurface(width, height);
        drawScaledPicture(view, plain);
        const std::vector<uint32_t> image = drawn(view, PageArea{width, height, true});
        for (int32_t i = 0; i < width * height; ++i) {
            ASSERT_EQ(image[static_cast<size_t>(i)], canvasPixel(plain.pixels[i]))
                << "at (" << i % width << ", " << i / width << ")";
        }
        freeSurface(plain);
    }
}

// After a whole drawing of an area, drawing the picture's rectangle alone for a changed Canvas
// gives what a whole drawing of it gives.
TEST(WebPicture, ThePictureAloneAfterAWholeDrawingIsAWholeDrawing) {
    Fixture fixture;
    for (const PageArea area :
         {PageArea{512, 512, false}, PageArea{768, 768, false}, PageArea{1600, 1144, true}}) {
        SCOPED_TRACE(std::to_string(area.width) + "x" + std::to_string(area.height));
        std::vector<uint32_t> image = drawn(fixture.view(), area);
        for (int32_t i = 0; i < 512 * 512; ++i) fixture.canvas.pixels[i] ^= 0x00A5A5A5u;
        image = drawn(fixture.view(), area, true, image);
        EXPECT_EQ(image, drawn(fixture.view(), area));
    }
}
