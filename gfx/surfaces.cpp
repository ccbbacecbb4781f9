// SPDX-License-Identifier: MIT
// The drawing surfaces: surfaces in ordinary memory, the trimmed block copy and the pixel write.
#include "gfx/surfaces.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// The tile feedback's block edge: its rows are by far the most copied.
constexpr int32_t inlinedRowPixels = 32;

}  // namespace

Surface allocateSurface(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return Surface{};
    auto* pixels = static_cast<uint32_t*>(
        std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), sizeof(uint32_t)));
    if (pixels == nullptr) return Surface{};
    return Surface{pixels, width, height, width, nullptr};
}

void freeSurface(Surface& surface) {
    std::free(surface.pixels);
    surface = Surface{};
}

TrimmedCopy trimBlockCopy(const Surface& destination, int32_t dx, int32_t dy, int32_t w, int32_t h,
                          const Surface& source, int32_t sx, int32_t sy) {
    // 64-bit so that no corner plus size can overflow.
    int64_t left = std::max<int64_t>({0, -int64_t{dx}, -int64_t{sx}});
    int64_t top = std::max<int64_t>({0, -int64_t{dy}, -int64_t{sy}});
    int64_t right =
        std::min<int64_t>({w, int64_t{destination.width} - dx, int64_t{source.width} - sx});
    int64_t bottom =
        std::min<int64_t>({h, int64_t{destination.height} - dy, int64_t{source.height} - sy});
    if (right <= left || bottom <= top) return TrimmedCopy{dx, dy, sx, sy, 0, 0};
    return TrimmedCopy{static_cast<int32_t>(dx + left),    static_cast<int32_t>(dy + top),
                       static_cast<int32_t>(sx + left),    static_cast<int32_t>(sy + top),
                       static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

void blockCopy(Surface& destination, int32_t dx, int32_t dy, int32_t w, int32_t h,
               const Surface& source, int32_t sx, int32_t sy) {
    if (destination.pixels == nullptr || source.pixels == nullptr) return;
    TrimmedCopy copy = trimBlockCopy(destination, dx, dy, w, h, source, sx, sy);
    if (copy.w == 0 || copy.h == 0) return;
    uint32_t* to =
        destination.pixels + static_cast<std::ptrdiff_t>(copy.dy) * destination.pitch + copy.dx;
    const uint32_t* from =
        source.pixels + static_cast<std::ptrdiff_t>(copy.sy) * source.pitch + copy.sx;
    if (copy.w == inlinedRowPixels) {
        // A whole block's row: a copy of known size, which the compiler does inline (a library
        // call a row costs twice as much where the C runtime's memcpy is slow, under Wine).
        for (int32_t row = 0; row < copy.h; ++row) {
            std::memcpy(to, from, inlinedRowPixels * sizeof(uint32_t));
            to += destination.pitch;
            from += source.pitch;
        }
        return;
    }
    const size_t rowBytes = static_cast<size_t>(copy.w) * sizeof(uint32_t);
    for (int32_t row = 0; row < copy.h; ++row) {
        std::memcpy(to, from, rowBytes);
        to += destination.pitch;
        from += source.pitch;
    }
}

void setPixel(Surface& surface, int32_t x, int32_t y, uint32_t packedColour) {
    if (surface.pixels == nullptr || x < 0 || y < 0 || x >= surface.width || y >= surface.height) {
        return;
    }
    surface.pixels[static_cast<std::ptrdiff_t>(y) * surface.pitch + x] = screenPixel(packedColour);
}
