// SPDX-License-Identifier: MIT
// A file of the effect core, as the layering tests compile it: through a link beside the core's
// own (effects/ of a link tree) and with the core's include options. With LAYERING_PROBE_REACH set
// it includes what the core must not reach, and the compile must stop there; without it, what the
// core may use, which must compile.
#if defined(LAYERING_PROBE_REACH)
#if LAYERING_PROBE_REACH == 1
#include "app/demo_state.h"
#elif LAYERING_PROBE_REACH == 2
#include "../app/demo_state.h"
#elif LAYERING_PROBE_REACH == 3
#include "player/music_player.h"
#elif LAYERING_PROBE_REACH == 4
#include "../player/music_player.h"
#elif LAYERING_PROBE_REACH == 5
#include "platform/platform.h"
#elif LAYERING_PROBE_REACH == 6
#include <X11/Xlib.h>
#elif LAYERING_PROBE_REACH == 7
#include <windows.h>
#elif LAYERING_PROBE_REACH == 8
#include <png.h>
#endif
#else
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "effects/picture_state.h"
#include "effects/random_source.h"
#include "effects/spark.h"
#include "effects/tile_feedback.h"
#include "gfx/icon.h"
#include "gfx/surfaces.h"
#endif

int layeringProbe() { return 0; }
