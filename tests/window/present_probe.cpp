// SPDX-License-Identifier: MIT
// Draws a known picture through the real window's present, for the colour and scaling tests: every
// Canvas pixel says where it is, with each channel different (red from x, green from y, blue from
// both), then the probe prints "ready". Each line on its standard input presents it again, after
// the events that came (a new size of the target, say), and says "ready" again; the line
// "negative" presents its negative instead. No event is taken after a present: the picture must be
// on its way to the screen when the present returns. The probe ends when its standard input
// closes. It takes the demo's own options for where the picture goes
// (X11: --root, --window-id ID, --fullscreen; Windows: /s, /p HWND, --fullscreen).
#include <cstdio>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/tool_start.h"
#include "platform/platform.h"

namespace {

// Every Canvas pixel says where it is; the negative (every channel 255 minus its value) is a
// second picture that no earlier present showed.
void drawProbePicture(Canvas& canvas, bool negative) {
    const uint8_t flip = negative ? 0xFF : 0x00;
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) {
            Colour colour{static_cast<uint8_t>(x ^ flip), static_cast<uint8_t>(y ^ flip),
                          static_cast<uint8_t>(((x + 3 * y) ^ 0x5A) ^ flip)};
            setPixel(canvas, x, y, packColour(colour));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    PictureState state{};
    int exitCode = 0;
    if (!startPictureFromOptions(state, std::vector<std::string>(argv + 1, argv + argc),
                                 "present_probe", exitCode)) {
        return exitCode;
    }
    std::string line;
    int next = '\n';
    while (next != EOF) {
        pollWindowEvent();
        drawProbePicture(state.canvas, line == "negative");
        presentCanvas(state);
        std::printf("ready\n");
        std::fflush(stdout);
        line.clear();
        while ((next = std::getchar()) != EOF && next != '\n') {
            if (next != '\r') line += static_cast<char>(next);
        }
    }
    shutDown(state);
    return 0;
}
