// SPDX-License-Identifier: MIT
// The star of eight rays.
#include "gfx/icon.h"

#include <cmath>

double iconRayAngle(int32_t ray) { return ray == 7 ? 0.0 : 45.0 * (ray + 1); }  // as the spark's

// A pixel wide at 32 by 32, a little wider as the icon grows.
int32_t iconRayWidth(int32_t size) { return size >= 48 ? size / 24 : 1; }

int32_t iconRayLength(int32_t size) { return size / 2 - 1 - iconRayWidth(size) / 2; }

void drawIcon(int32_t size, uint32_t* argb) {
    for (int32_t i = 0; i < size * size; ++i) argb[i] = iconBackground;
    const int32_t centre = size / 2;
    const int32_t width = iconRayWidth(size);
    const int32_t length = iconRayLength(size);
    for (int32_t ray = 0; ray < iconRayCount; ++ray) {
        const double cosine = std::cos(iconRayAngle(ray)), sine = std::sin(iconRayAngle(ray));
        // Quarter-pixel steps so that no pixel of a ray is skipped on a steep line.
        for (int32_t step = 0; step < 4 * length; ++step) {
            const int32_t x = centre + static_cast<int32_t>(step * cosine / 4.0);
            const int32_t y = centre + static_cast<int32_t>(step * sine / 4.0);
            for (int32_t v = y - width / 2; v < y - width / 2 + width; ++v) {
                for (int32_t u = x - width / 2; u < x - width / 2 + width; ++u) {
                    if (u >= 0 && v >= 0 && u < size && v < size)
                        argb[v * size + u] = iconRayColours[ray];
                }
            }
        }
    }
}
