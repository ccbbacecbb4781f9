// The star of eight rays.
#include "gfx/icon.h"

#include <cmath>

namespace {

constexpr uint32_t background = 0xFF000000u;
constexpr uint32_t rayColours[8] = {0xFFFF4040u, 0xFFFFB030u, 0xFFF0F040u, 0xFF40E060u,
                                    0xFF40C0FFu, 0xFF6060FFu, 0xFFC050FFu, 0xFFFFFFFFu};

}  // namespace

void drawIcon(int32_t size, uint32_t* argb) {
    for (int32_t i = 0; i < size * size; ++i) argb[i] = background;
    const int32_t centre = size / 2;
    // Rays a pixel wide at 32 by 32, a little wider as the icon grows.
    const int32_t width = size >= 48 ? size / 24 : 1;
    const int32_t length = centre - 1 - width / 2;
    for (int32_t ray = 0; ray < 8; ++ray) {
        const double angle = ray == 7 ? 0.0 : 45.0 * (ray + 1);  // radians, as the spark's
        const double cosine = std::cos(angle), sine = std::sin(angle);
        // Quarter-pixel steps so that no pixel of a ray is skipped on a steep line.
        for (int32_t step = 0; step < 4 * length; ++step) {
            const int32_t x = centre + static_cast<int32_t>(step * cosine / 4.0);
            const int32_t y = centre + static_cast<int32_t>(step * sine / 4.0);
            for (int32_t v = y - width / 2; v < y - width / 2 + width; ++v) {
                for (int32_t u = x - width / 2; u < x - width / 2 + width; ++u) {
                    if (u >= 0 && v >= 0 && u < size && v < size)
                        argb[v * size + u] = rayColours[ray];
                }
            }
        }
    }
}
