// SPDX-License-Identifier: MIT
// Start-up steps, the frame, the frame loop and shutdown.
#include "app/demo.h"

#include "effects/spark.h"
#include "effects/tile_feedback.h"
#include "gfx/surfaces.h"

// Carries one PictureState from start-up through the frames to shutdown. startPicture calls
// setEffectParameters first, because canvasSize gives the size of both the window and the Canvas,
// then opens the window and makes the surfaces. Each frame steps the feedback, presents the Canvas
// and draws the spark, in that order, until a poll reports the close.
void setEffectParameters(PictureState& state) {
    state.canvasSize = 512;
    state.tileSize = 32;
    state.skewA = 1;
    state.skewB = -1;
}

// All three are made before any is checked, so after a false some may exist; the caller gives all
// of them to releaseSurfaces.
bool createSurfaces(PictureState& state) {
    state.windowSurface = createWindowSurface();
    state.tileStrip = createMemorySurface(TileStripWidth, TileStripHeight);
    state.canvas = createMemorySurface(state.canvasSize, state.canvasSize);
    return state.windowSurface.width > 0 && state.tileStrip.pixels != nullptr &&
           state.canvas.pixels != nullptr;
}

bool startPicture(PictureState& state, const WindowTarget& target, std::string& problem) {
    setEffectParameters(state);
    if (!openWindow(target, windowTitle, state.canvasSize, state.canvasSize)) {
        problem = std::string("cannot open the window: ") + windowError();
        return false;
    }
    if (!createSurfaces(state)) {
        // The same order as in shutDown: the surfaces go while the window is still open.
        releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
        closeWindow();
        problem = "not enough memory for the drawing surfaces";
        return false;
    }
    state.frameCounter = 0;
    state.gridPhase = 0;
    return true;
}

void shutDown(PictureState& state, MusicPlayer musicPlayer) {
    releaseSurfaces(state.windowSurface, state.tileStrip, state.canvas);
    stopMusicPlayer(musicPlayer);
    closeWindow();
}

PictureView pictureView(const PictureState& state) {
    // The copy trimmed to a window of the demo's size: the part of the Canvas it shows.
    const Surface window{nullptr, state.canvasSize, state.canvasSize, 0, nullptr};
    // Of the 509 pixels asked for, 512 - 15 = 497 fit in the window and 512 - 30 = 482 are left in
    // the Canvas; the smaller number, 482, remains.
    const TrimmedCopy shown =
        trimBlockCopy(window, presentDestinationX, presentDestinationY, presentSize, presentSize,
                      state.canvas, presentSourceX, presentSourceY);
    return PictureView{
        state.canvas, shown.sx, shown.sy, shown.w, presentDestinationX, fallbackButtonFacePixel,
        presentSize};
}

void presentCanvas(PictureState& state) { presentPicture(state.windowSurface, pictureView(state)); }

void drawFrame(PictureState& state) {
    stepTileFeedback(state);
    presentCanvas(state);
    drawSpark(state);
}

bool runFrame(PictureState& state) {
    drawFrame(state);
    sleepMilliseconds(frameSleepMilliseconds);
    // One event is polled a frame, after the drawing and the sleep.
    return pollWindowEvent() != CloseWindowEvent;
}

void runFrameLoop(PictureState& state) {
    // The body is empty because the condition does the work.
    while (runFrame(state)) {
    }
}
