// SPDX-License-Identifier: MIT
// The centring rule and the fitting factor shared by the window backends.
#include "platform/common/placement.h"

#include <algorithm>
#include <cstdio>

WindowPlacement placeWindow(int32_t screenWidth, int32_t screenHeight, int32_t clientWidth,
                            int32_t clientHeight, FrameExtents frame) {
    WindowPlacement placement{};
    // A screen size of zero or less counts as 1, so the outer width keeps an upper bound of at
    // least one pixel.
    placement.outerWidth =
        std::min<int32_t>(clientWidth + frame.left + frame.right, std::max(screenWidth, 1));
    placement.outerHeight =
        std::min<int32_t>(clientHeight + frame.top + frame.bottom, std::max(screenHeight, 1));
    // Taken back from the cut outer width: a client of 1000 with 8 on each side on a screen of 800
    // gives outer 800, client 784. The floor of 1 matters when the frame alone fills the screen.
    placement.clientWidth = std::max<int32_t>(1, placement.outerWidth - frame.left - frame.right);
    placement.clientHeight = std::max<int32_t>(1, placement.outerHeight - frame.top - frame.bottom);
    placement.left = (screenWidth - placement.outerWidth) / 2;
    placement.top = (screenHeight - placement.outerHeight) / 2;
    return placement;
}

// The 64-bit product cannot overflow. Client 512, scale 3, room 1080, frame 64: 1600 and 1088 are
// too large, so 1 is returned, untested.
int32_t fittingScale(int32_t clientSize, int32_t scale, int32_t room, int32_t frame) {
    while (scale > 1 && int64_t{clientSize} * scale + frame > room) --scale;
    return std::max(scale, 1);
}

void describeScaleTaken(char* text, size_t size, int32_t asked, int32_t taken, int32_t width,
                        int32_t height) {
    // Cut to size, terminator included, when the buffer is short.
    std::snprintf(text, size,
                  "kelvarine: --scale %d does not fit the screen of %d by %d pixels; the window "
                  "takes %d, the largest that fits",
                  asked, width, height, taken);
}
