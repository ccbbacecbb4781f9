// SPDX-License-Identifier: MIT
// Where the window goes: the rule every backend follows to centre the window, frame included, on
// the primary screen, and to cut it to a screen too small for it; the largest --scale that fits.
// Plain arithmetic, no platform.
#pragma once

#include <cstddef>
#include <cstdint>

// The frame the desktop puts around the client area, in pixels on each side.
struct FrameExtents {
    int32_t left, right, top, bottom;
};

// The outer window's corner and size on the screen, and the client area inside it.
struct WindowPlacement {
    int32_t left, top;                  // outer corner
    int32_t outerWidth, outerHeight;    // client plus frame, each at most the screen's
    int32_t clientWidth, clientHeight;  // at least 1
};

// Outer size = client + frame, cut to the screen on each axis; left = (screen - outer) / 2, top
// likewise (integer division), so a window as wide as the screen sits at 0 on that axis.
WindowPlacement placeWindow(int32_t screenWidth, int32_t screenHeight, int32_t clientWidth,
                            int32_t clientHeight, FrameExtents frame);

// The room a scaled window leaves on the screen for the frame the desktop puts around it, where
// the frame's size is not known before the window is shown.
constexpr int32_t frameAllowance = 64;

// The largest factor up to `scale` at which a client of `clientSize` pixels times it, with `frame`
// pixels more for a frame, fits in `room` pixels (the screen's shorter side); 1 at least.
int32_t fittingScale(int32_t clientSize, int32_t scale, int32_t room, int32_t frame);
// The one line that says --scale `asked` gave way to `taken` on a screen of width by height, into
// `text` (no newline).
void describeScaleTaken(char* text, size_t size, int32_t asked, int32_t taken, int32_t width,
                        int32_t height);
