// SPDX-License-Identifier: MIT
// The spark's source of random colour channels: uniform draws that seed themselves from the
// system's entropy before the first draw, so that every run shows its own colours. A fixed seed is
// only for the offline renderer and the tests; it gives the same draws on every platform.
#pragma once

#include <cstdint>

// An integer from 0 to maxInclusive (at least 0), every value equally likely.
int32_t randomInteger(int32_t maxInclusive);
// Seeds afresh from the system's entropy, as at the first draw of a run.
void seedRandomSourceFromSystem();
// Seeds with a fixed value: the same seed gives the same draws.
void seedRandomSource(uint64_t seed);
