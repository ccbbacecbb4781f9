// SPDX-License-Identifier: MIT
// The steps the demo, the offline renderer, the benchmarks and the tests share: start-up from the
// window on, one frame's drawing (tile feedback, present, spark), one frame of the loop (the
// drawing, the sleep, the poll) for a host that calls it once a tick, the paced frame loop that
// repeats it, and shutdown.
#pragma once

#include <cstdint>
#include <string>

#include "effects/picture_state.h"
#include "platform/platform.h"
#include "player/music_player.h"

constexpr const char* windowTitle = "Kelvarine";
constexpr int32_t frameSleepMilliseconds = 20;

// The present: a copy of presentSize by presentSize pixels from the Canvas at (presentSourceX,
// presentSourceY) to the WindowSurface at (presentDestinationX, presentDestinationY). Trimmed to
// both surfaces it writes the 482 by 482 window pixels 15..496 from the Canvas pixels 30..511; the
// band of 15 pixels around them shows the window's background, the button face.
constexpr int32_t presentSize = 509;
constexpr int32_t presentSourceX = 30;
constexpr int32_t presentSourceY = 30;
constexpr int32_t presentDestinationX = 15;
constexpr int32_t presentDestinationY = 15;

// canvasSize 512, tileSize 32, skewA 1, skewB -1.
void setEffectParameters(PictureState& state);
// The WindowSurface of the open window, then the TileStrip and the Canvas, all black; false when
// one of them could not be made (releaseSurfaces gives back the others).
bool createSurfaces(PictureState& state);
// Start-up from the window on: the effect parameters, the target opened, the three surfaces made,
// the frame counters at 0. False with the one-line reason in `problem` when the window or a
// surface could not be had; nothing of it is then left open.
bool startPicture(PictureState& state, const WindowTarget& target, std::string& problem);
// Shutdown, in its fixed order: the surfaces given back, the music player stopped (none for the
// renderer, the benchmarks and the tests), the window closed.
void shutDown(PictureState& state, MusicPlayer musicPlayer = MusicPlayer{});

// What the present shows of the Canvas: the picture the copy above leaves inside the band.
PictureView pictureView(const PictureState& state);
// The present of the Canvas to the window.
void presentCanvas(PictureState& state);
// One frame's drawing: stepTileFeedback, presentCanvas, drawSpark.
void drawFrame(PictureState& state);
// One frame of the loop: drawFrame, the 20 ms sleep, one poll; false when the poll yields
// CloseWindowEvent. A host with a loop of its own (a browser's timer) calls it once a tick.
bool runFrame(PictureState& state);
// Frames (runFrame) until a poll yields CloseWindowEvent. At least one whole frame is drawn
// before the first poll.
void runFrameLoop(PictureState& state);
