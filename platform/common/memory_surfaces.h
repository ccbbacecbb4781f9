// SPDX-License-Identifier: MIT
// What the backends whose surfaces live in ordinary memory share: their createMemorySurface, and
// the first step of their releaseSurfaces.
#pragma once

#include "platform/platform.h"

// createMemorySurface of platform.h for such a backend: a plain allocation, all black.
Surface createPlainMemorySurface(int32_t width, int32_t height);
// The TileStrip's memory, then the Canvas's; both are left empty.
void releaseMemorySurfaces(TileStrip& tileStrip, Canvas& canvas);
