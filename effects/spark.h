// SPDX-License-Identifier: MIT
// The spark overlay: once a frame, a ray of eleven points in one fresh random colour, written into
// the Canvas from the spark origin in a direction that changes every frame in a cycle of eight.
#pragma once

#include <cstdint>

#include "effects/picture_state.h"

constexpr int32_t sparkOriginX = 286;
constexpr int32_t sparkOriginY = 302;
constexpr int32_t sparkAngleStep = 45;
constexpr int32_t sparkAngleModulus = 360;
constexpr int32_t sparkPoints = 11;

// Draws sparkColour (red, blue, green), steps sparkAngle by 45 modulo 360 and writes the points
// (286 + trunc(i cos a), 302 + trunc(i sin a)) for i = 0..10, the angle a in radians.
void drawSpark(PictureState& state);
