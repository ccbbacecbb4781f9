// SPDX-License-Identifier: MIT
// Where the window goes: the rule every backend follows to centre the window, frame included, on
// the primary screen, and to cut it to a screen too small for it. Plain arithmetic, no platform.
#pragma once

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
