// SPDX-License-Identifier: MIT
// The Wayland backend's entries of the platform record: the window opened on the compositor that
// WAYLAND_DISPLAY names, its surfaces and present, the poll, and the close. The demo's own window
// only (plain, scaled by --scale, or fullscreen): the screen saver's modes are X11's.
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>

#include "platform/backend.h"
#include "platform/common/memory_surfaces.h"
#include "platform/common/placement.h"
#include "platform/posix/signals.h"
#include "platform/wayland/wayland_internal.h"

namespace {

WaylandWindow waylandWindow;
bool windowIsOpen = false;
char errorText[512];

// Everything made so far, given back (an open that failed half-way, or the close).
void releaseEverything(WaylandWindow& window) {
    releaseScaledMemory(window);
    destroyBuffers(window);
    destroyToplevel(window);
    disconnectFromCompositor(window);
    window = WaylandWindow{};
}

// SIGINT, SIGTERM and SIGHUP are close requests from now on, bounded by the line that says this
// compositor stopped answering.
void armCloseSignals(const WaylandWindow& window) {
    char line[600];
    std::snprintf(line, sizeof line,
                  "kelvarine: the Wayland compositor \"%s\" stopped answering; exiting\n",
                  window.displayName);
    takeCloseSignalsAsRequests(line);
}

// A --scale too large for the largest output gives way to the largest that fits, as one line
// says (the outputs' sizes are known once connected; the window is not yet made).
void fitTheScale(WaylandWindow& window, int32_t clientWidth, int32_t clientHeight) {
    if (window.scale <= 1) return;
    int32_t width = 0;
    int32_t height = 0;
    const int32_t room = largestOutputRoom(window, width, height);
    if (room <= 0) return;
    const int32_t fitting =
        fittingScale(std::max(clientWidth, clientHeight), window.scale, room, frameAllowance);
    if (fitting == window.scale) return;
    char line[200];
    describeScaleTaken(line, sizeof line, window.scale, fitting, width, height);
    std::fprintf(stderr, "%s\n", line);
    window.scale = fitting;
    window.logicalWidth = clientWidth * fitting;
    window.logicalHeight = clientHeight * fitting;
}

bool openWaylandWindow(const WindowTarget& target, const char* title, int32_t clientWidth,
                       int32_t clientHeight) {
    if (windowIsOpen) {
        std::snprintf(errorText, sizeof errorText, "the window is already open");
        return false;
    }
    const TargetTraits& traits = targetTraits(target.kind);
    if (!traits.demoMakesWindow) {
        std::snprintf(errorText, sizeof errorText,
                      "--root, --window-id and XSCREENSAVER_WINDOW draw on X11 only, not on "
                      "Wayland");
        return false;
    }
    WaylandWindow& window = waylandWindow;
    window = WaylandWindow{};
    window.shown = -1;
    window.traits = traits;
    window.fullscreen = traits.overScreen;
    window.bandPixel = fallbackButtonFacePixel;  // the window's background until the first present
    // --scale auto: the compositor's own scale of the output (set_buffer_scale) stands for the
    // screen's resolution that the X11 backend reads.
    window.scale = traits.fitted ? 1 : std::clamp(target.scale, 1, largestScale);
    window.clientWidth = clientWidth;
    window.clientHeight = clientHeight;
    window.logicalWidth = clientWidth * window.scale;
    window.logicalHeight = clientHeight * window.scale;
    if (!connectToCompositor(window, errorText, sizeof errorText)) {
        releaseEverything(window);
        return false;
    }
    window.bufferScale = outputScale(window);
    fitTheScale(window, clientWidth, clientHeight);
    armCloseSignals(window);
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

// The buffers are the backend's: the demo's window surface has the size of its window and no
// pixels of ours.
WindowSurface createWaylandWindowSurface() {
    if (!windowIsOpen || waylandWindow.surfaceMade) return WindowSurface{};
    waylandWindow.surfaceMade = true;
    return WindowSurface{nullptr, waylandWindow.clientWidth, waylandWindow.clientHeight, 0,
                         nullptr};
}

void releaseWaylandSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    releaseMemorySurfaces(tileStrip, canvas);
    // The buffers and the scaled present's memory go at the close.
    windowSurface = WindowSurface{};
    waylandWindow.surfaceMade = false;
}

void presentToWaylandWindow(const WindowSurface& windowSurface, const PictureView& view) {
    if (!windowIsOpen || !waylandWindow.surfaceMade) return;
    // Releases that have come free their buffers for this present.
    takeCompositorEvents(waylandWindow, 0);
    presentToBuffers(waylandWindow, windowSurface, view);
}

int32_t pollWaylandWindow() {
    if (!windowIsOpen) return 0;
    WaylandWindow& window = waylandWindow;
    if (closeSignalled()) window.closeRequested = true;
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

extern const PlatformBackend waylandBackend{
    openWaylandWindow,        waylandWindowError,     createWaylandWindowSurface,
    createPlainMemorySurface, releaseWaylandSurfaces, presentToWaylandWindow,
    pollWaylandWindow,        closeWaylandWindow,
};
