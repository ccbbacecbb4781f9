// The random source: one Mersenne Twister engine, seeded once before its first draw.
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
    std::uniform_int_distribution<int32_t> draw(0, maxInclusive);
    return draw(engine);
}
