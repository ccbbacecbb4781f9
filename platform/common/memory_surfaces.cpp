// SPDX-License-Identifier: MIT
// The memory surfaces of the backends whose present reads ordinary memory (X11, the window kept in
// memory): the TileStrip and the Canvas are plain allocations, made and given back alike by both.
#include "platform/common/memory_surfaces.h"

Surface createPlainMemorySurface(int32_t width, int32_t height) {
    return allocateSurface(width, height);
}

void releaseMemorySurfaces(TileStrip& tileStrip, Canvas& canvas) {
    freeSurface(tileStrip);
    freeSurface(canvas);
}
