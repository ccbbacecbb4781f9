// SPDX-License-Identifier: MIT
// The demo's entry point in a web page: the desktop's start-up, without the music player (a page
// starts none) and without a command line; then the page's timer steps the frame loop, one frame of
// it (runFrame) a call of kelvarineFrame, each followed by the pause its sleep asked for. Closing
// the tab is the close: the browser takes everything back with the page.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "app/demo.h"
#include "app/demo_state.h"
#include "platform/platform.h"
#include "platform/web/web.h"

DemoState demo;

namespace {

bool running = false;

}  // namespace

int main() {
    std::string problem;
    if (!startPicture(demo.picture, ownFixedWindow(), problem)) {
        showMessage(windowTitle, ("Kelvarine could not start: " + problem + ".").c_str(), 0,
                    MessageKind::error);
        return 1;
    }
    running = true;
    return 0;
}

// One frame of the loop; returns the pause to wait before the next one in milliseconds, or -1
// when the demo is not running (its start-up failed, or a poll closed it).
extern "C" EMSCRIPTEN_KEEPALIVE int32_t kelvarineFrame() {
    if (!running) return -1;
    if (!runFrame(demo.picture)) {
        shutDown(demo.picture, demo.musicPlayer);
        running = false;
        return -1;
    }
    return takeFramePause();
}
