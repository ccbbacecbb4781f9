// SPDX-License-Identifier: MIT
// Draws a known picture through the real window's present, for the colour and scaling tests: every
// Canvas pixel says where it is, with each channel different (red from x, green from y, blue from
// both), then the probe prints "ready". Each line on its standard input presents it again, after
// the events that came (a new size of the target, say), and says "ready" again; it ends when its
// standard input closes. It takes the demo's own options for where the picture goes (--root,
// --window-id ID, --fullscreen).
#include <cstdio>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/demo.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    const DemoArguments arguments =
        parseDemoArguments(std::vector<std::string>(argv + 1, argv + argc), "present_probe",
                           nullptr, ArgumentForms::x11);
    if (arguments.exitCode >= 0) {
        std::fputs(arguments.output.c_str(), stderr);
        return arguments.exitCode;
    }
    setWindowTarget(arguments.target);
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
    int next = '\n';
    while (next != EOF) {
        pollWindowEvent();
        presentCanvas(state);
        pollWindowEvent();
        std::printf("ready\n");
        std::fflush(stdout);
        while ((next = std::getchar()) != EOF && next != '\n') {
        }
    }
    releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
    closeWindow();
    return 0;
}
