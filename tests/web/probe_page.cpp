// SPDX-License-Identifier: MIT
// The web present probe: the page's start-up, then a known picture presented every 20 ms through
// the web backend's real present, so that the tests can read back what the canvas shows at any
// device ratio and in full screen. Canvas pixel (x, y) is red x, green y, blue (x + 3y) ^ 0x5A
// (each modulo 256), as the desktop's probe draws.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "app/demo.h"
#include "effects/picture_state.h"
#include "platform/platform.h"
#include "platform/web/web.h"

namespace {

PictureState probe;
bool running = false;

}  // namespace

int main() {
    std::string problem;
    if (!startPicture(probe, ownFixedWindow(), problem)) {
        showMessage(windowTitle, ("The probe could not start: " + problem + ".").c_str(), 0,
                    MessageKind::error);
        return 1;
    }
    for (int32_t y = 0; y < probe.canvas.height; ++y) {
        for (int32_t x = 0; x < probe.canvas.width; ++x) {
            const auto red = static_cast<uint8_t>(x & 0xFF);
            const auto green = static_cast<uint8_t>(y & 0xFF);
            const auto blue = static_cast<uint8_t>(((x + 3 * y) ^ 0x5A) & 0xFF);
            setPixel(probe.canvas, x, y, packColour(Colour{red, green, blue}));
        }
    }
    running = true;
    return 0;
}

// The page's frame: the known picture presented again, laid out for the canvas as it is now.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t kelvarineFrame() {
    if (!running) return -1;
    presentCanvas(probe);
    sleepMilliseconds(frameSleepMilliseconds);
    return takeFramePause();
}
