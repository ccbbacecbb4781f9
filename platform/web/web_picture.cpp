// SPDX-License-Identifier: MIT
// The page's picture: a map of nearest source pixels for each axis, then each device row converted
// once and copied where the next rows show the same source row.
#include "platform/web/web_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/common/scaled_picture.h"

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

void fillNearestMap(int32_t side, int32_t count, std::vector<int32_t>& sourceOf) {
    sourceOf.resize(static_cast<size_t>(std::max(0, side)));
    for (int32_t i = 0; i < side; ++i) {
        sourceOf[static_cast<size_t>(i)] = static_cast<int32_t>(int64_t{i} * count / side);
    }
}

namespace {

// to[0 .. count) = from[0 .. count) as canvas pixels. In WebAssembly four pixels at a time: their
// bytes (blue, green, red, 0 in memory) put in the order red, green, blue, and the alpha set.
void convertRow(const uint32_t* from, int32_t count, uint32_t* to) {
    int32_t i = 0;
#ifdef __wasm_simd128__
    const v128_t opaque = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        const v128_t four = wasm_v128_load(from + i);
        const v128_t swapped =
            wasm_i8x16_shuffle(four, four, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        wasm_v128_store(to + i, wasm_v128_or(swapped, opaque));
    }
#endif
    for (; i < count; ++i) to[i] = canvasPixel(from[i]);
}

// The first device pixel along an axis of `side` pixels, showing `count` window pixels, whose
// window pixel is at least `windowPixel`.
int32_t firstShowing(int32_t side, int32_t count, int32_t windowPixel) {
    // i * count / side >= w  <=>  i >= ceil(w * side / count)
    return static_cast<int32_t>((int64_t{windowPixel} * side + count - 1) / count);
}

// A device row of the window's layout, columns from..to: the band's pixels, and those of the
// picture's row it shows (none in the band's rows), through the column map of the whole window.
void windowRow(const PictureView& view, const uint32_t* shownRow, const int32_t* columns,
               int32_t from, int32_t to, uint32_t* row) {
    const uint32_t band = canvasPixel(view.bandPixel);
    for (int32_t i = from; i < to; ++i) {
        const int32_t x = columns[i] - view.bandWidth;
        row[i] =
            shownRow != nullptr && x >= 0 && x < view.pictureSide ? canvasPixel(shownRow[x]) : band;
    }
}

}  // namespace

PageRectangle pictureRectangle(const PictureView& view, PageArea area) {
    if (area.fullScreen) {
        const ScaledSquare square = scaledSquare(view.pictureSide, area.width, area.height);
        return PageRectangle{square.left, square.top, square.side, square.side};
    }
    const int32_t window = view.pictureSide + 2 * view.bandWidth;
    const int32_t end = view.bandWidth + view.pictureSide;
    const int32_t left = firstShowing(area.width, window, view.bandWidth);
    const int32_t top = firstShowing(area.height, window, view.bandWidth);
    return PageRectangle{left, top, firstShowing(area.width, window, end) - left,
                         firstShowing(area.height, window, end) - top};
}

PageRectangle drawPagePicture(const PictureView& view, PageArea area, bool pictureOnly,
                              uint32_t* image, std::vector<int32_t>& columns,
                              std::vector<int32_t>& rows) {
    if (image == nullptr || area.width <= 0 || area.height <= 0) return PageRectangle{};
    const PageRectangle picture = pictureRectangle(view, area);
    const PageRectangle drawn =
        pictureOnly ? picture : PageRectangle{0, 0, area.width, area.height};
    const auto width = static_cast<ptrdiff_t>(area.width);
    if (area.fullScreen) {
        // Black around the square, the picture in it (scaled_picture.h's rule).
        if (!pictureOnly) {
            std::fill(image, image + width * area.height, canvasPixel(0));
        }
        fillNearestMap(picture.width, view.pictureSide, columns);
        fillNearestMap(picture.height, view.pictureSide, rows);
    } else {
        const int32_t window = view.pictureSide + 2 * view.bandWidth;
        fillNearestMap(area.width, window, columns);
        fillNearestMap(area.height, window, rows);
    }
    // The rows and columns to draw: in full screen the square's (the black is drawn), else those
    // asked for.
    const PageRectangle span = area.fullScreen ? picture : drawn;
    int32_t previousSource = -1;
    for (int32_t y = span.top; y < span.top + span.height; ++y) {
        uint32_t* row = image + y * width;
        const int32_t source = rows[static_cast<size_t>(area.fullScreen ? y - picture.top : y)];
        if (source == previousSource) {
            std::memcpy(row + span.left, row - width + span.left,
                        static_cast<size_t>(span.width) * sizeof *row);
            continue;
        }
        previousSource = source;
        if (area.fullScreen) {
            const uint32_t* from = pictureRow(view, source);
            uint32_t* to = row + picture.left;
            if (picture.width == view.pictureSide) {
                convertRow(from, picture.width, to);
            } else {
                for (int32_t i = 0; i < picture.width; ++i) {
                    to[i] = canvasPixel(from[columns[static_cast<size_t>(i)]]);
                }
            }
            continue;
        }
        const int32_t j = source - view.bandWidth;
        const uint32_t* from = j >= 0 && j < view.pictureSide ? pictureRow(view, j) : nullptr;
        if (from != nullptr && area.width == view.pictureSide + 2 * view.bandWidth) {
            // The window at its own size: the band, then the picture's row converted as it is.
            windowRow(view, nullptr, columns.data(), drawn.left, picture.left, row);
            convertRow(from, view.pictureSide, row + picture.left);
            windowRow(view, nullptr, columns.data(), picture.left + picture.width,
                      drawn.left + drawn.width, row);
            continue;
        }
        windowRow(view, from, columns.data(), drawn.left, drawn.left + drawn.width, row);
    }
    return drawn;
}
