// SPDX-License-Identifier: MIT
// The scaled picture: the square, then a row map and a column map of nearest source pixels; and
// its cheap form for a target's own pixel format.
#include "platform/common/scaled_picture.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

ScaledSquare scaledSquare(int32_t pictureSide, int32_t areaWidth, int32_t areaHeight) {
    const int32_t shorter = std::max(0, std::min(areaWidth, areaHeight));
    const int32_t side =
        pictureSide > 0 && shorter >= pictureSide ? pictureSide * (shorter / pictureSide) : shorter;
    return ScaledSquare{(areaWidth - side) / 2, (areaHeight - side) / 2, side};
}

ScaledSquare cellSquare(const PictureView& view, int32_t factor) {
    return ScaledSquare{view.bandWidth * factor, view.bandWidth * factor,
                        view.pictureSide * factor};
}

ScaledSquare windowSquare(const PictureView& view, int32_t deviceSide) {
    // Device pixel i shows the own window's pixel i * windowSide / deviceSide: the picture's
    // first is the first that shows a pixel past the band, its last the last before the far band.
    const int64_t windowSide = int64_t{view.pictureSide} + 2 * int64_t{view.bandWidth};
    auto firstShowing = [&](int64_t windowPixel) {
        return static_cast<int32_t>((windowPixel * deviceSide + windowSide - 1) / windowSide);
    };
    const int32_t left = firstShowing(view.bandWidth);
    return ScaledSquare{left, left, firstShowing(view.bandWidth + view.pictureSide) - left};
}

const uint32_t* pictureRow(const PictureView& view, int32_t j) {
    return view.canvas.pixels +
           static_cast<std::ptrdiff_t>(view.pictureTop + j) * view.canvas.pitch + view.pictureLeft;
}

void drawScaledPicture(const PictureView& view, Surface& target) {
    if (target.pixels == nullptr || view.canvas.pixels == nullptr) return;
    const ScaledSquare square = scaledSquare(view.pictureSide, target.width, target.height);
    // Square pixel i shows picture pixel i * side of the picture / side of the square: i / k for a
    // whole factor k.
    std::vector<int32_t> source(static_cast<size_t>(square.side));
    fillSourceMap(view.pictureSide, square.side, source.data());
    for (int32_t y = 0; y < target.height; ++y) {
        uint32_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
        const int32_t j = y - square.top;
        if (j < 0 || j >= square.side) {
            std::fill(row, row + target.width, 0u);
            continue;
        }
        const uint32_t* from = pictureRow(view, source[static_cast<size_t>(j)]);
        std::fill(row, row + square.left, 0u);
        for (int32_t i = 0; i < square.side; ++i) {
            row[square.left + i] = from[source[static_cast<size_t>(i)]];
        }
        std::fill(row + square.left + square.side, row + target.width, 0u);
    }
}

uint32_t placeChannel(uint32_t channel, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift;
    return static_cast<uint32_t>((uint64_t{channel} * top + 127) / 255) << shift;
}

bool makePixelConverter(int32_t bytesPerPixel, uint32_t redMask, uint32_t greenMask,
                        uint32_t blueMask, PixelConverter& converter) {
    if (bytesPerPixel != 2 && bytesPerPixel != 4) return false;
    const uint32_t fits = bytesPerPixel == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    if (((redMask | greenMask | blueMask) & ~fits) != 0) return false;
    converter.bytesPerPixel = bytesPerPixel;
    for (uint32_t c = 0; c < 256; ++c) {
        converter.red[c] = placeChannel(c, redMask);
        converter.green[c] = placeChannel(c, greenMask);
        converter.blue[c] = placeChannel(c, blueMask);
    }
    if (bytesPerPixel == 2) {
        converter.conversion = PixelConversion::tables16;
    } else if (redMask == 0xFF0000u && greenMask == 0xFF00u && blueMask == 0xFFu) {
        converter.conversion = PixelConversion::copy;
    } else if (redMask == 0xFFu && greenMask == 0xFF00u && blueMask == 0xFF0000u) {
        converter.conversion = PixelConversion::swapRedBlue;
    } else {
        converter.conversion = PixelConversion::tables32;
    }
    return true;
}

void convertPixels(const PixelConverter& converter, const uint32_t* from, int32_t count, void* to) {
    const auto n = static_cast<size_t>(std::max(0, count));
    switch (converter.conversion) {
        case PixelConversion::copy:
            std::memcpy(to, from, n * 4);
            break;
        case PixelConversion::opaqueCopy: {
            auto* out = static_cast<uint32_t*>(to);
            for (size_t i = 0; i < n; ++i) out[i] = from[i] | 0xFF000000u;
            break;
        }
        case PixelConversion::swapRedBlue: {
            auto* out = static_cast<uint32_t*>(to);
            for (size_t i = 0; i < n; ++i) {
                const uint32_t p = from[i];
                out[i] = (p & 0xFF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
            }
            break;
        }
        case PixelConversion::tables32: {
            auto* out = static_cast<uint32_t*>(to);
            for (size_t i = 0; i < n; ++i) {
                const uint32_t p = from[i];
                out[i] = converter.red[p >> 16 & 0xFFu] | converter.green[p >> 8 & 0xFFu] |
                         converter.blue[p & 0xFFu];
            }
            break;
        }
        case PixelConversion::tables16: {
            auto* out = static_cast<uint16_t*>(to);
            for (size_t i = 0; i < n; ++i) {
                const uint32_t p = from[i];
                out[i] = static_cast<uint16_t>(converter.red[p >> 16 & 0xFFu] |
                                               converter.green[p >> 8 & 0xFFu] |
                                               converter.blue[p & 0xFFu]);
            }
            break;
        }
    }
}

void fillSourceMap(int32_t pictureSide, int32_t side, int32_t* sourceOfColumn) {
    for (int32_t i = 0; i < side; ++i) {
        sourceOfColumn[i] = static_cast<int32_t>(int64_t{i} * pictureSide / side);
    }
}

namespace {

// One converted picture row, each pixel written `factor` times.
template <typename Pixel>
void widenRow(const Pixel* from, int32_t count, int32_t factor, Pixel* to) {
    for (int32_t i = 0; i < count; ++i) {
        const Pixel pixel = from[i];
        for (int32_t t = 0; t < factor; ++t) *to++ = pixel;
    }
}

// One converted picture row, sampled at the map's columns (a square smaller than the picture).
template <typename Pixel>
void sampleRow(const Pixel* from, int32_t side, const int32_t* sourceOfColumn, Pixel* to) {
    for (int32_t i = 0; i < side; ++i) to[i] = from[sourceOfColumn[i]];
}

template <typename Pixel>
void drawSquareRows(const PixelConverter& converter, const PictureView& view, int32_t side,
                    const int32_t* sourceOfColumn, uint8_t* image, int32_t bytesPerLine,
                    uint32_t* rowBuffer) {
    const int32_t pictureSide = view.pictureSide;
    auto imageRow = [&](int32_t y) {
        return image + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
    };
    const size_t rowBytes = static_cast<size_t>(side) * sizeof(Pixel);
    if (side % pictureSide != 0) {
        // Smaller than the picture, or by a factor that is not whole (a fractional scale): each
        // row sampled at the map's columns, once, and copied where the next row shows it again.
        for (int32_t y = 0; y < side; ++y) {
            if (y > 0 && sourceOfColumn[y] == sourceOfColumn[y - 1]) {
                std::memcpy(imageRow(y), imageRow(y - 1), rowBytes);
                continue;
            }
            convertPixels(converter, pictureRow(view, sourceOfColumn[y]), pictureSide, rowBuffer);
            sampleRow(reinterpret_cast<const Pixel*>(rowBuffer), side, sourceOfColumn,
                      reinterpret_cast<Pixel*>(imageRow(y)));
        }
        return;
    }
    const int32_t factor = side / pictureSide;
    for (int32_t j = 0; j < pictureSide; ++j) {
        uint8_t* first = imageRow(j * factor);
        if (factor == 1) {
            convertPixels(converter, pictureRow(view, j), pictureSide, first);
            continue;
        }
        convertPixels(converter, pictureRow(view, j), pictureSide, rowBuffer);
        widenRow(reinterpret_cast<const Pixel*>(rowBuffer), pictureSide, factor,
                 reinterpret_cast<Pixel*>(first));
        for (int32_t t = 1; t < factor; ++t) std::memcpy(imageRow(j * factor + t), first, rowBytes);
    }
}

}  // namespace

void drawScaledSquare(const PixelConverter& converter, const PictureView& view, int32_t side,
                      const int32_t* sourceOfColumn, uint8_t* image, int32_t bytesPerLine,
                      uint32_t* rowBuffer) {
    if (side <= 0 || view.pictureSide <= 0 || view.canvas.pixels == nullptr || image == nullptr) {
        return;
    }
    if (converter.bytesPerPixel == 2) {
        drawSquareRows<uint16_t>(converter, view, side, sourceOfColumn, image, bytesPerLine,
                                 rowBuffer);
    } else {
        drawSquareRows<uint32_t>(converter, view, side, sourceOfColumn, image, bytesPerLine,
                                 rowBuffer);
    }
}
