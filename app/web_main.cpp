// SPDX-License-Identifier: MIT
// The demo's entry point in a web page: the start-up of the desktop, without the music player (a
// page starts none) and without a command line; then the page's timer steps the frame loop, one
// frame a call of kelvarineFrame, each followed by the pause its sleep asked for. Closing the tab
// is the close: the browser takes everything back with the page.
#include <emscripten/emscripten.h>

#include <cstdint>

#include "app/demo.h"
#include "app/demo_state.h"
#include "platform/platform.h"
#include "platform/web/web.h"

DemoState demo;

namespace {

bool running = false;

}  // namespace

int main() {
    setEffectParameters(demo.picture);
    if (!openWindow(windowTitle, demo.picture.canvasSize, demo.picture.canvasSize)) {
        showMessage(windowTitle, "Kelvarine could not open its picture in this page.");
        return 1;
    }
    if (!createSurfaces(demo.picture, windowNativeHandle())) {
        releaseSurfaces(demo.picture.windowSurface, demo.picture.tileStrip, demo.picture.canvas);
        closeWindow();
        showMessage(windowTitle, "Kelvarine could not start: the browser gave it too little memory.");
        return 1;
    }
    demo.picture.frameCounter = 0;
    demo.picture.gridPhase = 0;
    running = true;
    return 0;
}

// One frame: its drawing, its sleep and its poll; returns the pause to wait before the next one in
// milliseconds, or -1 when the demo is not running (its start-up failed, or a poll closed it).
extern "C" EMSCRIPTEN_KEEPALIVE int32_t kelvarineFrame() {
    if (!running) return -1;
    drawFrame(demo.picture);
    sleepMilliseconds(frameSleepMilliseconds);
    if (pollWindowEvent() == CloseWindowEvent) {
        releaseSurfaces(demo.picture.windowSurface, demo.picture.tileStrip, demo.picture.canvas);
        closeWindow();
        running = false;
        return -1;
    }
    return takeFramePause();
}
