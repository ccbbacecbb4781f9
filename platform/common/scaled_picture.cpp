// SPDX-License-Identifier: MIT
// The scaled picture: the square, then a row map and a column map of nearest source pixels.
#include "platform/common/scaled_picture.h"

#include <algorithm>
#include <cstddef>
#include <vector>

ScaledSquare scaledSquare(int32_t areaWidth, int32_t areaHeight) {
    const int32_t shorter = std::max(0, std::min(areaWidth, areaHeight));
    const int32_t side = shorter >= pictureSize ? pictureSize * (shorter / pictureSize) : shorter;
    return ScaledSquare{(areaWidth - side) / 2, (areaHeight - side) / 2, side};
}

void drawScaledPicture(const Surface& client, Surface& target) {
    if (target.pixels == nullptr || client.pixels == nullptr) return;
    const ScaledSquare square = scaledSquare(target.width, target.height);
    // Square pixel i shows picture pixel i * 482 / side: i / k for a whole factor k.
    std::vector<int32_t> source(static_cast<size_t>(square.side));
    for (int32_t i = 0; i < square.side; ++i) {
        source[static_cast<size_t>(i)] =
            pictureOrigin + static_cast<int32_t>(int64_t{i} * pictureSize / square.side);
    }
    for (int32_t y = 0; y < target.height; ++y) {
        uint32_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
        const int32_t j = y - square.top;
        if (j < 0 || j >= square.side) {
            std::fill(row, row + target.width, 0u);
            continue;
        }
        const int32_t sourceY = std::min(source[static_cast<size_t>(j)], client.height - 1);
        const uint32_t* from = client.pixels + static_cast<std::ptrdiff_t>(sourceY) * client.pitch;
        std::fill(row, row + square.left, 0u);
        for (int32_t i = 0; i < square.side; ++i) {
            row[square.left + i] = from[std::min(source[static_cast<size_t>(i)], client.width - 1)];
        }
        std::fill(row + square.left + square.side, row + target.width, 0u);
    }
}
