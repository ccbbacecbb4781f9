// SPDX-License-Identifier: MIT
// The steps the demo and the offline renderer share: the effect parameters, the surfaces made from
// the window, one frame's drawing (tile feedback, present, spark) and the paced frame loop.
#pragma once

#include <cstdint>

#include "effects/picture_state.h"
#include "platform/platform.h"

constexpr const char* windowTitle = "Kelvarine";
constexpr int32_t frameSleepMilliseconds = 20;

// The present: a copy of presentSize by presentSize pixels from the Canvas at (presentSourceX,
// presentSourceY) to the WindowSurface at (presentDestinationX, presentDestinationY). Trimmed to
// both surfaces it writes the 482 by 482 window pixels 15..496 from the Canvas pixels 30..511.
constexpr int32_t presentSize = 509;
constexpr int32_t presentSourceX = 30;
constexpr int32_t presentSourceY = 30;
constexpr int32_t presentDestinationX = 15;
constexpr int32_t presentDestinationY = 15;

// canvasSize 512, tileSize 32, skewA 1, skewB -1.
void setEffectParameters(PictureState& state);
// The WindowSurface from the window, then the TileStrip and the Canvas, all black; false when one
// of them could not be made (releaseSurfaces gives back the others).
bool createSurfaces(PictureState& state, NativeWindow* window);
// The present of the Canvas to the window.
void presentCanvas(PictureState& state);
// One frame's drawing: stepTileFeedback, presentCanvas, drawSpark.
void drawFrame(PictureState& state);
// Frames, each ended by the 20 ms sleep and one poll, until a poll yields CloseWindowEvent. At
// least one whole frame is drawn before the first poll.
void runFrameLoop(PictureState& state);
