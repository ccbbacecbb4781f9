// SPDX-License-Identifier: MIT
// What the backends whose surfaces live in ordinary memory share: createMemorySurface of
// platform.h, and the first step of their releaseSurfaces.
#pragma once

#include "platform/platform.h"

// The TileStrip's memory, then the Canvas's; both are left empty.
void releaseMemorySurfaces(TileStrip& tileStrip, Canvas& canvas);
