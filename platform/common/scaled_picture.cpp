// SPDX-License-Identifier: MIT
// The scaled picture: the square, then a row map and a column map of nearest source pixels; and
// its cheap form for a target's own pixel format.
#include "platform/common/scaled_picture.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The top byte of an opaque copy's pixels.
constexpr uint32_t opaqueTop = 0xFF000000u;

}  // namespace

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
    // A zero mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined, so it
    // must leave here.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift;
    // Adding 127 rounds to the nearest value. Channel 128 in mask 0xF800: top is 31, (128 * 31 +
    // 127) / 255 = 16, shifted by 11 to 0x8000. The product is 64-bit because a mask may be up to
    // 32 bits wide.
    return static_cast<uint32_t>((uint64_t{channel} * top + 127) / 255) << shift;
}

// Both refusals come before the first write, so a false return leaves the converter as it was.
bool makePixelConverter(int32_t bytesPerPixel, uint32_t redMask, uint32_t greenMask,
                        uint32_t blueMask, PixelConverter& converter) {
    if (bytesPerPixel != 2 && bytesPerPixel != 4) return false;
    const uint32_t fits = bytesPerPixel == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    if (((redMask | greenMask | blueMask) & ~fits) != 0) return false;
    converter.bytesPerPixel = bytesPerPixel;
    // The tables are filled for every layout, even those whose conversion does not read them.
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
            for (size_t i = 0; i < n; ++i) out[i] = from[i] | opaqueTop;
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

// A square of at least this many bytes is written past the caches (it would only push out what
// its reader and our next frame need, and is read by another process after the whole of it is
// written); a smaller one through them.
constexpr size_t streamedSquareBytes = size_t{8} << 20;

// Our own order, with or without the top byte: widened straight from the Canvas.
bool isOwnOrder(const PixelConverter& converter) {
    return converter.conversion == PixelConversion::copy ||
           converter.conversion == PixelConversion::opaqueCopy;
}

bool isStreamed(int32_t side, size_t bytesPerPixel) {
    return static_cast<size_t>(side) * static_cast<size_t>(side) * bytesPerPixel >=
           streamedSquareBytes;
}

// One converted picture row, each pixel with the bits of `set` added and written `Factor` times
// (a constant, so that the repeats become one vector store).
template <typename Pixel, int32_t Factor>
void widenBy(const Pixel* from, int32_t count, Pixel set, Pixel* to) {
    for (int32_t i = 0; i < count; ++i) {
        const Pixel pixel = static_cast<Pixel>(from[i] | set);
        for (int32_t t = 0; t < Factor; ++t) to[i * Factor + t] = pixel;
    }
}

template <typename Pixel>
void widenRow(const Pixel* from, int32_t count, int32_t factor, Pixel set, Pixel* to) {
    switch (factor) {
        case 2:
            return widenBy<Pixel, 2>(from, count, set, to);
        case 3:
            return widenBy<Pixel, 3>(from, count, set, to);
        case 4:
            return widenBy<Pixel, 4>(from, count, set, to);
        default:
            for (int32_t i = 0; i < count; ++i) {
                std::fill_n(to + i * factor, factor, static_cast<Pixel>(from[i] | set));
            }
    }
}

// One converted picture row, sampled at the map's columns (a square smaller than the picture).
template <typename Pixel>
void sampleRow(const Pixel* from, int32_t side, const int32_t* sourceOfColumn, Pixel* to) {
    for (int32_t i = 0; i < side; ++i) to[i] = from[sourceOfColumn[i]];
}

// to[0..bytes) = from[0..bytes), past the caches where the machine has stores that do that.
void streamRow(uint8_t* to, const uint8_t* from, size_t bytes) {
#if defined(__SSE2__)
    const size_t head = std::min(bytes, (16 - reinterpret_cast<uintptr_t>(to) % 16) % 16);
    std::memcpy(to, from, head);
    size_t done = head;
    for (; done + 16 <= bytes; done += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + done),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done)));
    }
    std::memcpy(to + done, from + done, bytes - done);
#else
    std::memcpy(to, from, bytes);
#endif
}

// After the streamed rows: they are in memory before anything that follows (the commit that
// hands the image to its reader).
void endStreaming() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

#if defined(__SSE2__)
// One row of 32-bit pixels widened by `Factor` (2, 3 or 4) straight into an image row that begins
// on a 16-byte boundary, past the caches: each four picture pixels become `Factor` vector stores,
// skipped where `before` (the row the image shows, or null) has the same four.
template <int32_t Factor>
void streamWidened(const uint32_t* from, const uint32_t* before, int32_t count, uint32_t set,
                   uint8_t* to) {
    const __m128i top = _mm_set1_epi32(static_cast<int>(set));
    auto* out = reinterpret_cast<__m128i*>(to);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4, out += Factor) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        if (before != nullptr &&
            _mm_movemask_epi8(_mm_cmpeq_epi32(
                q, _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + i)))) == 0xFFFF) {
            continue;
        }
        const __m128i p = _mm_or_si128(q, top);
        if constexpr (Factor == 2) {
            _mm_stream_si128(out, _mm_unpacklo_epi32(p, p));
            _mm_stream_si128(out + 1, _mm_unpackhi_epi32(p, p));
        } else if constexpr (Factor == 3) {
            _mm_stream_si128(out, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 0, 0)));
            _mm_stream_si128(out + 1, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 1, 1)));
            _mm_stream_si128(out + 2, _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 2)));
        } else {
            _mm_stream_si128(out, _mm_shuffle_epi32(p, _MM_SHUFFLE(0, 0, 0, 0)));
            _mm_stream_si128(out + 1, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 1, 1, 1)));
            _mm_stream_si128(out + 2, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 2, 2)));
            _mm_stream_si128(out + 3, _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    }
    widenBy<uint32_t, Factor>(from + i, count - i, set,
                              reinterpret_cast<uint32_t*>(to) + i * Factor);
}

// Writes a picture row widened by `factor` into the image row `to` past the caches, where the
// pixels are of 32 bits, the factor 2, 3 or 4 and the row on a 16-byte boundary; false elsewhere.
template <typename Pixel>
bool streamWidenedRow(const Pixel* from, const uint32_t* before, int32_t count, int32_t factor,
                      Pixel set, uint8_t* to) {
    if constexpr (sizeof(Pixel) != 4) {
        return false;
    } else {
        if (reinterpret_cast<uintptr_t>(to) % 16 != 0) return false;
        switch (factor) {
            case 2:
                streamWidened<2>(from, before, count, set, to);
                return true;
            case 3:
                streamWidened<3>(from, before, count, set, to);
                return true;
            case 4:
                streamWidened<4>(from, before, count, set, to);
                return true;
            default:
                return false;
        }
    }
}
// Whether streamWidenedRow writes rows at all here.
constexpr bool hasStreamedWidening = true;
#else
constexpr bool hasStreamedWidening = false;
// No vector stores past the caches here: every row is copied from the widened one.
template <typename Pixel>
bool streamWidenedRow(const Pixel*, const uint32_t*, int32_t, int32_t, Pixel, uint8_t*) {
    return false;
}
#endif

// The picture's rows (a converted one in `converted`), each widened by the whole factor straight
// into its `factor` rows of the image: widening the row again for each costs less than copying one
// widened row. A streamed square's rows that streamWidenedRow cannot write are widened once into
// `wide` and copied from there past the caches. With `shown` (a square that keeps its picture),
// only the cells of the four-pixel groups that changed are written, and each row is kept.
template <typename Pixel>
void drawWholeFactorRows(const PixelConverter& converter, const PictureView& view, int32_t factor,
                         uint8_t* image, int32_t bytesPerLine, uint32_t* converted, uint8_t* wide,
                         ShownPicture* shown) {
    const int32_t pictureSide = view.pictureSide;
    const size_t rowBytes = static_cast<size_t>(pictureSide) * factor * sizeof(Pixel);
    const bool streamed = isStreamed(pictureSide * factor, sizeof(Pixel));
    bool direct = false;
    Pixel set = 0;
    if constexpr (sizeof(Pixel) == 4) {
        direct = isOwnOrder(converter);
        if (converter.conversion == PixelConversion::opaqueCopy) set = opaqueTop;
    }
    uint8_t* row = image;
    for (int32_t j = 0; j < pictureSide; ++j) {
        const uint32_t* from = pictureRow(view, j);
        uint32_t* memory =
            shown != nullptr ? shown->pixels + static_cast<ptrdiff_t>(j) * pictureSide : nullptr;
        const uint32_t* before = shown != nullptr && shown->known ? memory : nullptr;
        if (!direct) {
            convertPixels(converter, from, pictureSide, converted);
            from = converted;
        }
        const auto* pixels = reinterpret_cast<const Pixel*>(from);
        bool widened = false;
        for (int32_t t = 0; t < factor; ++t, row += bytesPerLine) {
            if (!streamed) {
                widenRow(pixels, pictureSide, factor, set, reinterpret_cast<Pixel*>(row));
            } else if (!streamWidenedRow(pixels, before, pictureSide, factor, set, row)) {
                if (!widened) {
                    widenRow(pixels, pictureSide, factor, set, reinterpret_cast<Pixel*>(wide));
                    widened = true;
                }
                streamRow(row, wide, rowBytes);
            }
        }
        if (memory != nullptr) std::memcpy(memory, from, static_cast<size_t>(pictureSide) * 4);
    }
    if (streamed) endStreaming();
    if (shown != nullptr) shown->known = true;
}

template <typename Pixel>
void drawSquareRows(const PixelConverter& converter, const PictureView& view, int32_t side,
                    const int32_t* sourceOfColumn, uint8_t* image, int32_t bytesPerLine,
                    uint32_t* rowBuffer, ShownPicture* shown) {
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
    if (factor == 1) {
        for (int32_t j = 0; j < pictureSide; ++j) {
            convertPixels(converter, pictureRow(view, j), pictureSide, imageRow(j));
        }
        return;
    }
    drawWholeFactorRows<Pixel>(converter, view, factor, image, bytesPerLine, rowBuffer,
                               reinterpret_cast<uint8_t*>(rowBuffer + pictureSide), shown);
}

}  // namespace

bool remembersShownPicture(const PixelConverter& converter, int32_t pictureSide, int32_t side) {
    return hasStreamedWidening && isOwnOrder(converter) && pictureSide > 0 && side % pictureSide == 0 &&
           side / pictureSide >= 2 && side / pictureSide <= 4 && isStreamed(side, 4);
}

int32_t scaledRowBufferPixels(int32_t pictureSide, int32_t side) {
    return std::max(0, pictureSide) + std::max(0, side);
}

void drawScaledSquare(const PixelConverter& converter, const PictureView& view, int32_t side,
                      const int32_t* sourceOfColumn, uint8_t* image, int32_t bytesPerLine,
                      uint32_t* rowBuffer, ShownPicture* shown) {
    // Only a square that keeps its picture is told what the image shows; any other draw leaves
    // the image's picture unknown, and one that draws nothing leaves it as it was.
    const bool keeps = shown != nullptr && shown->pixels != nullptr &&
                       shown->side == view.pictureSide &&
                       remembersShownPicture(converter, view.pictureSide, side);
    if (shown != nullptr && !keeps) shown->known = false;
    if (!keeps) shown = nullptr;
    if (side <= 0 || view.pictureSide <= 0 || view.canvas.pixels == nullptr || image == nullptr) {
        return;
    }
    if (converter.bytesPerPixel == 2) {
        drawSquareRows<uint16_t>(converter, view, side, sourceOfColumn, image, bytesPerLine,
                                 rowBuffer, shown);
    } else {
        drawSquareRows<uint32_t>(converter, view, side, sourceOfColumn, image, bytesPerLine,
                                 rowBuffer, shown);
    }
}
