// SPDX-License-Identifier: MIT
// The random source: one 32-bit Mersenne Twister engine, seeded once before its first draw, and our
// own mapping of its draws onto a range, so that a seed gives the same colours with every C++
// library. The mapping is Lemire's multiply-and-shift with rejection, the one GNU's library uses
// for a 32-bit engine: for 0..255 it is the top eight bits of one draw.
#include "effects/random_source.h"

#include <random>

namespace {

std::mt19937 engine;
bool seeded = false;

}  // namespace

void seedRandomSourceFromSystem() {
    std::random_device device;
    std::seed_seq sequence{device(), device(), device(), device(),
                           device(), device(), device(), device()};
    engine.seed(sequence);
    seeded = true;
}

void seedRandomSource(uint64_t seed) {
    std::seed_seq sequence{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
    engine.seed(sequence);
    seeded = true;
}

int32_t randomInteger(int32_t maxInclusive) {
    if (!seeded) seedRandomSourceFromSystem();
    if (maxInclusive <= 0) return 0;
    const uint64_t range = static_cast<uint64_t>(maxInclusive) + 1u;
    uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(engine())) * range;
    auto low = static_cast<uint32_t>(product);
    if (low < range) {
        // Draws whose low part falls below 2^32 mod range would make some values likelier.
        const auto threshold = static_cast<uint32_t>((0x100000000ull - range) % range);
        while (low < threshold) {
            product = static_cast<uint64_t>(static_cast<uint32_t>(engine())) * range;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<int32_t>(product >> 32);
}
