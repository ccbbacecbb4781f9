// SPDX-License-Identifier: MIT
// Draws a known picture through the real window's present, for the colour tests: every Canvas
// pixel says where it is, with each channel different (red from x, green from y, blue from both),
// then the probe prints "ready" and waits for its standard input to close.
#include <cstdio>

#include "app/demo.h"
#include "platform/platform.h"

int main() {
    DemoState state{};
    setEffectParameters(state);
    if (!openWindow(windowTitle, state.canvasSize, state.canvasSize)) {
        std::fprintf(stderr, "present_probe: %s\n", windowError());
        return 1;
    }
    if (!createSurfaces(state, windowNativeHandle())) return 1;
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) {
            Colour colour{static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                          static_cast<uint8_t>((x + 3 * y) ^ 0x5A)};
            setPixel(state.canvas, x, y, packColour(colour));
        }
    }
    presentCanvas(state);
    pollWindowEvent();
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
    closeWindow();
    return 0;
}
