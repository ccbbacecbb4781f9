// SPDX-License-Identifier: MIT
// PictureState: what the picture is made of, the part of the program's one record (DemoState,
// app/demo_state.h) that the stages and the present work on: the effect parameters, the three
// surfaces, the frame counters and the spark's colour. Every field is zero until start-up sets it.
#pragma once

#include <cstdint>

#include "gfx/surfaces.h"

struct PictureState {
    int32_t canvasSize;           // 512: the client area's and the Canvas's width and height
    int32_t tileSize;             // 32: pitch of both block grids of the tile feedback
    int32_t skewA;                // 1: turn of the tile feedback
    int32_t skewB;                // -1: zoom of the tile feedback
    WindowSurface windowSurface;  // the window's client area; target of the present
    TileStrip tileStrip;          // 10368 by 32: carries the blocks from gather to scatter
    Canvas canvas;                // canvasSize by canvasSize: the working picture
    int32_t frameCounter;         // frames begun; wraps from 2147483647 to -2147483648
    int32_t gridPhase;            // 0..31: offset of both block grids this frame
    Colour sparkColour;           // this frame's spark colour
    int32_t sparkAngle;           // 0..315 in steps of 45, taken as radians
};
