// Start-up steps, the frame and the frame loop.
#include "app/demo.h"

#include "effects/spark.h"
#include "effects/tile_feedback.h"
#include "gfx/surfaces.h"

void setEffectParameters(DemoState& state) {
    state.canvasSize = 512;
    state.tileSize = 32;
    state.skewA = 1;
    state.skewB = -1;
}

bool createSurfaces(DemoState& state, NativeWindow* window) {
    state.windowSurface = createWindowSurface(window);
    state.tileStrip = createMemorySurface(TileStripWidth, TileStripHeight);
    state.canvas = createMemorySurface(state.canvasSize, state.canvasSize);
    return state.windowSurface.pixels != nullptr && state.tileStrip.pixels != nullptr &&
           state.canvas.pixels != nullptr;
}

void presentCanvas(DemoState& state) {
    blockCopy(state.windowSurface, presentDestinationX, presentDestinationY, presentSize,
              presentSize, state.canvas, presentSourceX, presentSourceY);
}

void drawFrame(DemoState& state) {
    stepTileFeedback(state);
    presentCanvas(state);
    drawSpark(state);
}

void runFrameLoop(DemoState& state) {
    do {
        drawFrame(state);
        sleepMilliseconds(frameSleepMilliseconds);
    } while (pollWindowEvent() != CloseWindowEvent);
}
