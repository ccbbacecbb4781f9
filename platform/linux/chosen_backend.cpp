// SPDX-License-Identifier: MIT
// The window functions of platform.h on Linux: each forwards to the backend record chosen once, at
// the first call (openWindow, the start of every run). X11 is the only backend for now; a second
// one is a row of `backends` and a line of chooseBackend.
#include "platform/backend.h"

extern const PlatformBackend x11Backend;

namespace {

// Every backend this program carries, the first the default.
const PlatformBackend* const backends[] = {&x11Backend};

// The backend to use.
const PlatformBackend& chooseBackend() { return *backends[0]; }

const PlatformBackend& chosen() {
    static const PlatformBackend& backend = chooseBackend();
    return backend;
}

}  // namespace

bool openWindow(const WindowTarget& target, const char* title, int32_t clientWidth,
                int32_t clientHeight) {
    return chosen().openWindow(target, title, clientWidth, clientHeight);
}

const char* windowError() { return chosen().windowError(); }

NativeWindow* windowNativeHandle() { return chosen().windowNativeHandle(); }

WindowSurface createWindowSurface(NativeWindow* window) {
    return chosen().createWindowSurface(window);
}

Surface createMemorySurface(const WindowSurface& windowSurface, int32_t width, int32_t height) {
    return chosen().createMemorySurface(windowSurface, width, height);
}

void releaseSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    chosen().releaseSurfaces(windowSurface, tileStrip, canvas);
}

void presentSurface(WindowSurface& windowSurface, int32_t dx, int32_t dy, int32_t w, int32_t h,
                    const Surface& source, int32_t sx, int32_t sy) {
    chosen().presentSurface(windowSurface, dx, dy, w, h, source, sx, sy);
}

int32_t pollWindowEvent() { return chosen().pollWindowEvent(); }

void closeWindow() { chosen().closeWindow(); }
