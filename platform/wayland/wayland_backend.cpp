// SPDX-License-Identifier: MIT
// The Wayland backend's entries of the platform record: the window opened on the compositor that
// WAYLAND_DISPLAY names, its surfaces and present, the poll, and the close. The demo's own window
// only (plain, scaled by --scale, or fullscreen): the screen saver's modes are X11's.
#include "platform/wayland/wayland.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdio>

#include "platform/common/memory_surfaces.h"
#include "platform/wayland/wayland_window.h"

WaylandWindow waylandWindow;

namespace {

bool windowIsOpen = false;
WindowTarget chosenTarget{WindowMode::normal, 0, nullptr, 1};
char errorText[512];

// Everything made so far, given back (an open that failed half-way, or the close).
void releaseEverything(WaylandWindow& window) {
    releaseScaledMemory(window);
    destroyBuffers(window);
    destroyToplevel(window);
    disconnectFromCompositor(window);
    window = WaylandWindow{};
}

bool openWaylandWindow(const char* title, int32_t clientWidth, int32_t clientHeight) {
    if (windowIsOpen) {
        std::snprintf(errorText, sizeof errorText, "the window is already open");
        return false;
    }
    WaylandWindow& window = waylandWindow;
    window = WaylandWindow{};
    window.shown = -1;
    window.mode = chosenTarget.mode == WindowMode::fullscreen ? WindowMode::fullscreen
                                                              : WindowMode::normal;
    // --scale auto: the compositor's own scale of the output does what the X11 backend guesses
    // from the screen's resolution.
    window.scale = window.mode != WindowMode::normal ? 1 : std::clamp(chosenTarget.scale, 1,
                                                                      largestScale);
    window.clientWidth = clientWidth;
    window.clientHeight = clientHeight;
    window.logicalWidth = clientWidth * window.scale;
    window.logicalHeight = clientHeight * window.scale;
    if (!connectToCompositor(window, errorText, sizeof errorText)) {
        releaseEverything(window);
        return false;
    }
    window.bufferScale = outputScale(window);
    takeCloseSignalsAsRequests();
    if (!makeToplevel(window, title, errorText, sizeof errorText)) {
        releaseEverything(window);
        return false;
    }
    window.resized = false;
    if (!makeBuffers(window)) {
        std::snprintf(errorText, sizeof errorText,
                      "no memory for the window's buffers of %d by %d pixels", window.bufferWidth,
                      window.bufferHeight);
        releaseEverything(window);
        return false;
    }
    showBackground(window);
    windowIsOpen = true;
    return true;
}

const char* waylandWindowError() { return errorText; }

NativeWindow* waylandNativeHandle() {
    // The record is the Wayland backend's own; the demo only hands it back.
    return windowIsOpen ? reinterpret_cast<NativeWindow*>(&waylandWindow) : nullptr;
}

WindowSurface createWaylandWindowSurface(NativeWindow* handle) {
    if (handle == nullptr || !windowIsOpen || waylandWindow.surfaceMade) return WindowSurface{};
    waylandWindow.surfaceMade = true;
    return windowSurfaceOf(waylandWindow);
}

void releaseWaylandSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    releaseMemorySurfaces(tileStrip, canvas);
    // The window surface is the buffers' or the scaled present's memory, given back at the close.
    windowSurface = WindowSurface{};
    waylandWindow.surfaceMade = false;
}

void presentToWaylandWindow(WindowSurface& windowSurface, int32_t dx, int32_t dy, int32_t w,
                            int32_t h, const Surface& source, int32_t sx, int32_t sy) {
    if (!windowIsOpen || !waylandWindow.surfaceMade) return;
    // Releases that have come free their buffers for this present.
    takeCompositorEvents(waylandWindow, 0);
    presentToBuffers(waylandWindow, windowSurface, dx, dy, w, h, source, sx, sy);
}

int32_t pollWaylandWindow() {
    if (!windowIsOpen) return 0;
    WaylandWindow& window = waylandWindow;
    if (closeSignal() != 0) window.closeRequested = true;
    takeCompositorEvents(window, 0);
    if (!window.closeRequested) return 0;
    window.closeRequested = false;
    return CloseWindowEvent;
}

void closeWaylandWindow() {
    if (!windowIsOpen) return;
    releaseEverything(waylandWindow);
    windowIsOpen = false;
}

}  // namespace

void setWaylandTarget(WindowTarget target) { chosenTarget = target; }

const PlatformBackend waylandBackend{
    "wayland",
    openWaylandWindow,
    waylandWindowError,
    waylandNativeHandle,
    createWaylandWindowSurface,
    createMemorySurface,
    releaseWaylandSurfaces,
    presentToWaylandWindow,
    pollWaylandWindow,
    closeWaylandWindow,
};
