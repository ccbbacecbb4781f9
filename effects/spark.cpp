// SPDX-License-Identifier: MIT
// The spark overlay.
#include "effects/spark.h"

#include <cmath>

#include "effects/random_source.h"

void drawSpark(PictureState& state) {
    state.sparkColour.red = static_cast<uint8_t>(randomInteger(255));
    state.sparkColour.blue = static_cast<uint8_t>(randomInteger(255));
    state.sparkColour.green = static_cast<uint8_t>(randomInteger(255));

    state.sparkAngle = (state.sparkAngle + sparkAngleStep) % sparkAngleModulus;

    // The angle counts in radians as it stands; it is never converted from degrees.
    double cosine = std::cos(static_cast<double>(state.sparkAngle));
    double sine = std::sin(static_cast<double>(state.sparkAngle));
    uint32_t colour = packColour(state.sparkColour);
    for (int32_t i = 0; i < sparkPoints; ++i) {
        auto dx = static_cast<int32_t>(std::trunc(i * cosine));
        auto dy = static_cast<int32_t>(std::trunc(i * sine));
        setPixel(state.canvas, sparkOriginX + dx, sparkOriginY + dy, colour);
    }
}
