// SPDX-License-Identifier: MIT
// The page's picture: a map of nearest source pixels for each axis, then each device row converted
// once and copied where the next rows show the same source row.
#include "platform/web/web_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/common/scaled_picture.h"

void fillNearestMap(int32_t side, int32_t first, int32_t count, std::vector<int32_t>& sourceOf) {
    sourceOf.resize(static_cast<size_t>(std::max(0, side)));
    for (int32_t i = 0; i < side; ++i) {
        sourceOf[static_cast<size_t>(i)] =
            first + static_cast<int32_t>(int64_t{i} * count / side);
    }
}

namespace {

// The rectangle of the image that shows the window's pixels, and which ones.
struct Shown {
    int32_t left, top, width, height;  // in the image
    int32_t sourceX, sourceY, sourceWidth, sourceHeight;
};

Shown shownPart(const Surface& window, PageArea area) {
    if (!area.fullScreen) {
        return Shown{0, 0, area.width, area.height, 0, 0, window.width, window.height};
    }
    const ScaledSquare square = scaledSquare(area.width, area.height);
    return Shown{square.left, square.top, square.side, square.side,
                 pictureOrigin, pictureOrigin, pictureSize, pictureSize};
}

}  // namespace

void drawPagePicture(const Surface& window, PageArea area, uint32_t* image,
                     std::vector<int32_t>& columns, std::vector<int32_t>& rows) {
    if (image == nullptr || area.width <= 0 || area.height <= 0) return;
    const auto pixelCount = static_cast<size_t>(area.width) * static_cast<size_t>(area.height);
    const Shown shown = shownPart(window, area);
    if (window.pixels == nullptr || shown.width <= 0 ||
        shown.sourceX + shown.sourceWidth > window.width ||
        shown.sourceY + shown.sourceHeight > window.height) {
        std::fill(image, image + pixelCount, canvasPixel(0));
        return;
    }
    fillNearestMap(shown.width, shown.sourceX, shown.sourceWidth, columns);
    fillNearestMap(shown.height, shown.sourceY, shown.sourceHeight, rows);
    const uint32_t black = canvasPixel(0);
    std::fill(image, image + static_cast<size_t>(shown.top) * static_cast<size_t>(area.width), black);
    int32_t previousSource = -1;
    for (int32_t j = 0; j < shown.height; ++j) {
        uint32_t* row = image + static_cast<ptrdiff_t>(shown.top + j) * area.width;
        const int32_t source = rows[static_cast<size_t>(j)];
        if (source == previousSource) {
            std::memcpy(row, row - area.width, static_cast<size_t>(area.width) * sizeof *row);
            continue;
        }
        previousSource = source;
        const uint32_t* from = window.pixels + static_cast<ptrdiff_t>(source) * window.pitch;
        std::fill(row, row + shown.left, black);
        uint32_t* to = row + shown.left;
        if (shown.width == shown.sourceWidth) {
            for (int32_t i = 0; i < shown.width; ++i) to[i] = canvasPixel(from[shown.sourceX + i]);
        } else {
            for (int32_t i = 0; i < shown.width; ++i) {
                to[i] = canvasPixel(from[columns[static_cast<size_t>(i)]]);
            }
        }
        std::fill(to + shown.width, row + area.width, black);
    }
    std::fill(image + static_cast<ptrdiff_t>(shown.top + shown.height) * area.width,
              image + pixelCount, black);
}
