// SPDX-License-Identifier: MIT
// Start-up steps, the frame and the frame loop.
#include "app/demo.h"

#include "effects/spark.h"
#include "effects/tile_feedback.h"
#include "gfx/surfaces.h"

// Must run before openWindow and createSurfaces, which both take their sizes from canvasSize.
void setEffectParameters(PictureState& state) {
    state.canvasSize = 512;
    state.tileSize = 32;
    state.skewA = 1;
    state.skewB = -1;
}

bool createSurfaces(PictureState& state, NativeWindow* window) {
    // Made first, since both memory surfaces are created from it; all three are tried before the
    // result is checked.
    state.windowSurface = createWindowSurface(window);
    state.tileStrip = createMemorySurface(state.windowSurface, TileStripWidth, TileStripHeight);
    state.canvas = createMemorySurface(state.windowSurface, state.canvasSize, state.canvasSize);
    return state.windowSurface.width > 0 && state.tileStrip.pixels != nullptr &&
           state.canvas.pixels != nullptr;
}

void presentCanvas(PictureState& state) {
    presentSurface(state.windowSurface, presentDestinationX, presentDestinationY, presentSize,
                   presentSize, state.canvas, presentSourceX, presentSourceY);
}

// The bench's printStages times these same three calls separately, so keep the two in step.
void drawFrame(PictureState& state) {
    stepTileFeedback(state);
    presentCanvas(state);
    drawSpark(state);
}

void runFrameLoop(PictureState& state) {
    do {
        drawFrame(state);
        // The sleep comes on top of the drawing: 5 ms of drawing makes a period of about 25 ms.
        sleepMilliseconds(frameSleepMilliseconds);
    } while (pollWindowEvent() != CloseWindowEvent);
}
