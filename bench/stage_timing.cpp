// SPDX-License-Identifier: MIT
// The tile feedback stage on any platform, without a benchmark library (so that it runs on
// Windows and under Wine too): one frame of the stage on a Canvas full of colour, each timed after
// a 20 ms sleep as in the demo, against one plain memcpy of the same number of bytes as the
// stage's 578 block copies move. Prints the medians and their ratio. With --write-square SIDE,
// only the median of writing a square of SIDE by SIDE pixels once after the same sleep: the least
// that presenting a picture scaled to that square can cost.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "app/demo.h"
#include "effects/tile_feedback.h"
#include "platform/platform.h"

namespace {

constexpr int32_t samples = 300;
constexpr size_t stageBytes = size_t{578} * 32 * 32 * sizeof(uint32_t);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Step>
double medianAfterSleep(Step step) {
    std::vector<double> times;
    for (int32_t i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(frameSleepMilliseconds));
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return median(times);
}

// The median of writing every pixel of a square of `side` pixels a side once.
int writeSquare(const char* sideText) {
    char* end = nullptr;
    const long side = std::strtol(sideText, &end, 10);
    if (*end != '\0' || side < 1 || side > 16384) {
        std::fprintf(stderr, "kelvarine-stage-timing: --write-square takes 1 to 16384, not '%s'\n",
                     sideText);
        return 2;
    }
    std::vector<uint32_t> square(static_cast<size_t>(side) * static_cast<size_t>(side), 0u);
    uint32_t pixel = 0;
    const double write =
        medianAfterSleep([&] { std::fill(square.begin(), square.end(), ++pixel); });
    std::printf("writing a square of %ld pixels a side once after a 20 ms sleep, median of %d: "
                "%.3f ms\n",
                side, samples, write / 1000);
    return square[0] == pixel ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-square") == 0) return writeSquare(argv[2]);
    PictureState state{};
    std::string problem;
    if (!startPicture(state, ownFixedWindow(), problem)) {
        std::fprintf(stderr, "kelvarine-stage-timing: %s\n", problem.c_str());
        return 1;
    }
    uint32_t noise = 12345;
    for (int32_t y = 0; y < state.canvas.height; ++y) {
        for (int32_t x = 0; x < state.canvas.width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            setPixel(state.canvas, x, y, noise >> 8);
        }
    }
    std::vector<uint8_t> from(stageBytes, 1), to(stageBytes);
    const double stage = medianAfterSleep([&] { stepTileFeedback(state); });
    const double copy = medianAfterSleep([&] { std::memcpy(to.data(), from.data(), stageBytes); });
    std::printf(
        "one frame after a 20 ms sleep, median of %d: stage %.1f us, memcpy of the same "
        "%zu bytes %.1f us, stage / memcpy %.2f\n",
        samples, stage, stageBytes, copy, stage / copy);
    shutDown(state);
    return to[0] == 1 ? 0 : 2;
}
