// SPDX-License-Identifier: MIT
// The demo's entry point: start-up, the frame loop and shutdown, in that order, over the one global
// DemoState.
#include <cstdio>
#include <string>

#include "app/demo.h"
#include "app/demo_state.h"
#include "gfx/surfaces.h"
#include "platform/platform.h"
#include "player/music_player.h"

DemoState demo;

int main() {
    std::string playerProblem;
    demo.musicPlayer = launchMusicPlayer(playerProblem);
    if (!playerProblem.empty()) std::fprintf(stderr, "kelvarine: %s\n", playerProblem.c_str());
    setEffectParameters(demo);
    if (!openWindow(windowTitle, demo.canvasSize, demo.canvasSize)) {
        stopMusicPlayer(demo.musicPlayer);
        std::fprintf(stderr, "kelvarine: cannot open the window: %s\n", windowError());
        return 1;
    }
    if (!createSurfaces(demo, windowNativeHandle())) {
        releaseSurfaces(demo.windowSurface, demo.tileStrip, demo.canvas);
        stopMusicPlayer(demo.musicPlayer);
        closeWindow();
        std::fprintf(stderr, "kelvarine: not enough memory for the drawing surfaces\n");
        return 1;
    }
    demo.frameCounter = 0;
    demo.gridPhase = 0;

    runFrameLoop(demo);

    releaseSurfaces(demo.windowSurface, demo.tileStrip, demo.canvas);
    stopMusicPlayer(demo.musicPlayer);
    closeWindow();
    return 0;
}
