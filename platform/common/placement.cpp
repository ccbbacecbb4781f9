// SPDX-License-Identifier: MIT
// The centring rule shared by the window backends.
#include "platform/common/placement.h"

#include <algorithm>

WindowPlacement placeWindow(int32_t screenWidth, int32_t screenHeight, int32_t clientWidth,
                            int32_t clientHeight, FrameExtents frame) {
    WindowPlacement placement{};
    placement.outerWidth =
        std::min<int32_t>(clientWidth + frame.left + frame.right, std::max(screenWidth, 1));
    placement.outerHeight =
        std::min<int32_t>(clientHeight + frame.top + frame.bottom, std::max(screenHeight, 1));
    placement.clientWidth = std::max<int32_t>(1, placement.outerWidth - frame.left - frame.right);
    placement.clientHeight = std::max<int32_t>(1, placement.outerHeight - frame.top - frame.bottom);
    placement.left = (screenWidth - placement.outerWidth) / 2;
    placement.top = (screenHeight - placement.outerHeight) / 2;
    return placement;
}
