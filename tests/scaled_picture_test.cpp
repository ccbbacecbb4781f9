// SPDX-License-Identifier: MIT
// The scaled picture of the targets that fit it into a square (platform/common/scaled_picture.h):
// the square, the nearest-pixel sampling, and the cheap copy in each pixel layout against the
// plain one.
#include "platform/common/scaled_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The picture as a present hands it over: a square of 482 at (30, 21) of a 512 Canvas, so that a
// mix-up of the axes shows.
PictureView viewOf(const Surface& canvas) {
    return PictureView{canvas, 30, 21, 482, 15, 0x00F0F0F0u, 509};
}

}  // namespace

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
        const ScaledSquare square = scaledSquare(482, c.width, c.height);
        EXPECT_EQ(square.left, c.left);
        EXPECT_EQ(square.top, c.top);
        EXPECT_EQ(square.side, c.side);
    }
}

TEST(ScaledPicture, TheOwnWindowAtADevicesSizeKeepsItsBandAndPicture) {
    Surface canvas = allocateSurface(512, 512);
    const PictureView view = viewOf(canvas);
    const struct {
        int32_t deviceSide;
        ScaledSquare square;
    } cases[] = {
        {512, {15, 15, 482}}, {640, {19, 19, 603}},  {768, {23, 23, 723}},
        {896, {27, 27, 843}}, {1024, {30, 30, 964}}, {1536, {45, 45, 1446}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("device side " + std::to_string(c.deviceSide));
        const ScaledSquare square = windowSquare(view, c.deviceSide);
        EXPECT_EQ(square.left, c.square.left);
        EXPECT_EQ(square.top, c.square.top);
        EXPECT_EQ(square.side, c.square.side);
        // Whole factors: the cells of cellSquare.
        if (c.deviceSide % 512 == 0) {
            EXPECT_EQ(square.side, cellSquare(view, c.deviceSide / 512).side);
        }
        // The pixels either side of the square show the band, those inside the picture.
        EXPECT_LT(int64_t{square.left - 1} * 512 / c.deviceSide, 15);
        EXPECT_GE(int64_t{square.left} * 512 / c.deviceSide, 15);
        EXPECT_LT(int64_t{square.left + square.side - 1} * 512 / c.deviceSide, 497);
        EXPECT_GE(int64_t{square.left + square.side} * 512 / c.deviceSide, 497);
    }
    freeSurface(canvas);
}

TEST(ScaledPicture, SamplesTheNearestPicturePixelAndBlackensTheRest) {
    // A Canvas whose pixels say where they are.
    Surface canvas = allocateSurface(512, 512);
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) canvas.pixels[y * 512 + x] = uint32_t(x) << 12 | y;
    }
    const PictureView view = viewOf(canvas);
    for (const auto& [width, height] : {std::pair{1100, 1000}, std::pair{250, 301}}) {
        Surface target = allocateSurface(width, height);
        for (int32_t i = 0; i < width * height; ++i) target.pixels[i] = 0xFFFFFFu;
        drawScaledPicture(view, target);
        const ScaledSquare square = scaledSquare(482, width, height);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const int32_t i = x - square.left, j = y - square.top;
                const bool inside = i >= 0 && j >= 0 && i < square.side && j < square.side;
                const uint32_t expected = inside ? uint32_t(30 + i * 482 / square.side) << 12 |
                                                       uint32_t(21 + j * 482 / square.side)
                                                 : 0u;
                ASSERT_EQ(target.pixels[y * width + x], expected)
                    << width << "x" << height << " at (" << x << ", " << y << ")";
            }
        }
        freeSurface(target);
    }
    freeSurface(canvas);
}

// The demo's cheap scaled copy against the plain one it replaces: for each pixel layout and each
// kind of square (smaller than the picture, whole factors, factors that are not whole), every pixel
// of the square's image is the plain copy's pixel converted channel by channel.
TEST(ScaledPicture, TheCheapCopyInEachLayoutIsThePlainCopyConverted) {
    Surface canvas = allocateSurface(512, 512);
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) {
            canvas.pixels[y * 512 + x] =
                uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x * 7 + y) & 0xFF);
        }
    }
    const PictureView view = viewOf(canvas);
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
        for (int32_t side : {200, 481, 482, 603, 723, 964, 1446, 1928}) {
            SCOPED_TRACE(std::string(layout.name) + ", side " + std::to_string(side));
            Surface plain = allocateSurface(side, side);
            drawScaledPicture(view, plain);
            if (side > 482 && side % 482 != 0) {
                // No square of the area is of a factor that is not whole (a fractional scale's):
                // its plain form is each pixel the nearest picture pixel below it.
                for (int32_t y = 0; y < side; ++y) {
                    for (int32_t x = 0; x < side; ++x) {
                        plain.pixels[y * side + x] =
                            canvas.pixels[(21 + y * 482 / side) * 512 + 30 + x * 482 / side];
                    }
                }
            }
            // Rows with a gap of 4 bytes, so that they begin at each 16-byte alignment in turn
            // (past the caches, a row on a 16-byte boundary is written by vector stores).
            const int32_t bytesPerLine = side * layout.bytesPerPixel + 4;
            std::vector<uint8_t> image(static_cast<size_t>(bytesPerLine) * side, 0xAB);
            std::vector<int32_t> map(static_cast<size_t>(side));
            std::vector<uint32_t> row(static_cast<size_t>(scaledRowBufferPixels(482, side)));
            fillSourceMap(482, side, map.data());
            drawScaledSquare(converter, view, side, map.data(), image.data(), bytesPerLine,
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
    // A larger picture, so that factors 2 and 3 are written past the caches too, with a tail of
    // pixels that fill no vector (731 = 4 * 182 + 3).
    Surface large = allocateSurface(1024, 1024);
    for (int32_t i = 0; i < 1024 * 1024; ++i) large.pixels[i] = uint32_t(i) * 2654435761u >> 8;
    const PictureView largeView{large, 17, 40, 731, 0, 0, 731};
    // 1928 and 2410 are large enough to be written past the caches, at factors 4 and 5, and so
    // are all the larger picture's squares; those have rows of one pixel more than the square, so
    // that each of the vector widenings meets rows at each 16-byte alignment in turn.
    const struct {
        const PictureView& view;
        int32_t side, gap;  // gap: pixels between a row's end and the next row
    } squares[] = {{view, 300, 0},          {view, 482, 0},         {view, 964, 0},
                   {view, 1928, 0},         {view, 2410, 0},        {largeView, 731 * 2, 1},
                   {largeView, 731 * 3, 1}, {largeView, 731 * 4, 1}};
    for (const auto& square : squares) {
        const int32_t side = square.side, pitch = side + square.gap;
        const int32_t pictureSide = square.view.pictureSide;
        SCOPED_TRACE("opaque copy of a " + std::to_string(pictureSide) + " picture, side " +
                     std::to_string(side));
        Surface plain = allocateSurface(side, side);
        drawScaledPicture(square.view, plain);
        std::vector<uint32_t> image(static_cast<size_t>(pitch) * side, 0xABABABABu);
        std::vector<int32_t> map(static_cast<size_t>(side));
        std::vector<uint32_t> row(static_cast<size_t>(scaledRowBufferPixels(pictureSide, side)));
        fillSourceMap(pictureSide, side, map.data());
        drawScaledSquare(opaque, square.view, side, map.data(),
                         reinterpret_cast<uint8_t*>(image.data()), pitch * 4, row.data());
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                ASSERT_EQ(image[static_cast<size_t>(y) * pitch + x],
                          plain.pixels[y * side + x] | 0xFF000000u)
                    << "at (" << x << ", " << y << ")";
            }
            if (square.gap > 0) {
                ASSERT_EQ(image[static_cast<size_t>(y) * pitch + side], 0xABABABABu) << y;
            }
        }
        freeSurface(plain);
    }
    freeSurface(large);
    PixelConverter refused{};
    EXPECT_FALSE(makePixelConverter(3, 0xFF0000u, 0xFF00u, 0xFFu, refused));
    EXPECT_FALSE(makePixelConverter(2, 0xFF0000u, 0xFF00u, 0xFFu, refused));
    EXPECT_EQ(placeChannel(255, 0x3FF00000u), 0x3FF00000u);
    EXPECT_EQ(placeChannel(128, 0xF800u), 16u << 11);  // (128 * 31 + 127) / 255 = 16
    freeSurface(canvas);
}

// A large square told what its image shows writes only the cells of the pixels that changed since
// that image was drawn: two images take turns, as a compositor's buffers do, and after every frame
// each drawn image is the plain copy of that frame's picture. The frames change one pixel of a
// group of four, the first and the last (the tail that fills no vector) of a row, a whole row, and
// nothing at all.
TEST(ScaledPicture, ALargeSquareRedrawsOnlyWhatChangedAndShowsEveryFrame) {
    PixelConverter opaque{};
    ASSERT_TRUE(makePixelConverter(4, 0xFF0000u, 0xFF00u, 0xFFu, opaque));
    opaque.conversion = PixelConversion::opaqueCopy;
    EXPECT_FALSE(remembersShownPicture(opaque, 482, 964));  // 3.7 MB: through the caches
    EXPECT_FALSE(remembersShownPicture(opaque, 482, 2410));  // factor 5
    EXPECT_FALSE(remembersShownPicture(opaque, 482, 1927));  // not a whole factor
    PixelConverter swapped{};
    ASSERT_TRUE(makePixelConverter(4, 0xFFu, 0xFF00u, 0xFF0000u, swapped));
    EXPECT_FALSE(remembersShownPicture(swapped, 482, 1928));

    Surface canvas = allocateSurface(1024, 1024);
    for (int32_t i = 0; i < 1024 * 1024; ++i) canvas.pixels[i] = uint32_t(i) * 2654435761u >> 8;
    const struct {
        PictureView view;
        int32_t factor;
    } squares[] = {{PictureView{canvas, 30, 21, 482, 15, 0, 509}, 4},
                   {PictureView{canvas, 17, 40, 731, 0, 0, 731}, 2}};
    for (const auto& square : squares) {
        const PictureView& view = square.view;
        const int32_t pictureSide = view.pictureSide, side = pictureSide * square.factor;
        SCOPED_TRACE("a " + std::to_string(pictureSide) + " picture at factor " +
                     std::to_string(square.factor));
        ASSERT_TRUE(remembersShownPicture(opaque, pictureSide, side));
        std::vector<int32_t> map(static_cast<size_t>(side));
        fillSourceMap(pictureSide, side, map.data());
        std::vector<uint32_t> row(static_cast<size_t>(scaledRowBufferPixels(pictureSide, side)));
        const size_t pictureBytes = static_cast<size_t>(pictureSide) * pictureSide;
        std::vector<uint32_t> images[2], memories[2];
        ShownPicture shown[2];
        for (int32_t b = 0; b < 2; ++b) {
            images[b].assign(static_cast<size_t>(side) * side, 0xABABABABu);
            memories[b].assign(pictureBytes, 0u);
            shown[b] = ShownPicture{memories[b].data(), pictureSide, false};
        }
        auto at = [&](int32_t i, int32_t j) -> uint32_t& {
            return canvas.pixels[(view.pictureTop + j) * 1024 + view.pictureLeft + i];
        };
        const int32_t last = pictureSide - 1;
        const std::vector<std::vector<std::pair<int32_t, int32_t>>> changes = {
            {}, {}, {{5, 7}}, {{0, 100}, {last, 100}, {last, last}}, {}, {}};
        Surface plain = allocateSurface(side, side);
        for (size_t frame = 0; frame < changes.size(); ++frame) {
            for (const auto& [i, j] : changes[frame]) at(i, j) ^= 0x00FFFFFFu;
            if (frame == 4) {
                for (int32_t i = 0; i < pictureSide; ++i) at(i, 200) += 1;
            }
            const int32_t b = static_cast<int32_t>(frame % 2);
            drawScaledSquare(opaque, view, side, map.data(),
                             reinterpret_cast<uint8_t*>(images[b].data()), side * 4, row.data(),
                             &shown[b]);
            EXPECT_TRUE(shown[b].known);
            drawScaledPicture(view, plain);
            for (int32_t y = 0; y < side; ++y) {
                for (int32_t x = 0; x < side; ++x) {
                    ASSERT_EQ(images[b][static_cast<size_t>(y) * side + x],
                              plain.pixels[y * side + x] | 0xFF000000u)
                        << "frame " << frame << " at (" << x << ", " << y << ")";
                }
            }
        }
        // The cells of an unchanged picture are not written again; an image not known to show the
        // picture is written whole.
        const size_t cell = static_cast<size_t>(300) * side + 300;
        for (bool known : {true, false}) {
            images[0][cell] = 0x12345678u;
            shown[0].known = known;
            drawScaledSquare(opaque, view, side, map.data(),
                             reinterpret_cast<uint8_t*>(images[0].data()), side * 4, row.data(),
                             &shown[0]);
            EXPECT_EQ(images[0][cell] == 0x12345678u, known) << known;
        }
        // Drawn by a path that keeps no memory, the image is no longer known to show the picture.
        drawScaledSquare(opaque, view, pictureSide, map.data(),
                         reinterpret_cast<uint8_t*>(images[0].data()), side * 4, row.data(),
                         &shown[0]);
        EXPECT_FALSE(shown[0].known);
        freeSurface(plain);
    }
    freeSurface(canvas);
}
