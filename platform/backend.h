// SPDX-License-Identifier: MIT
// The window half of platform.h as one record, for a program that carries more than one window
// system and takes one of them at start-up (Linux: X11, and Wayland beside it). Each entry keeps
// the contract of the platform.h function of the same name; platform.h's functions forward to the
// record chosen. A backend fills one constant record from functions of its own file scope.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct PlatformBackend {
    const char* name;  // as the user names it: "x11", "wayland"
    bool (*openWindow)(const WindowTarget& target, const char* title, int32_t clientWidth,
                       int32_t clientHeight);
    const char* (*windowError)();
    NativeWindow* (*windowNativeHandle)();
    WindowSurface (*createWindowSurface)(NativeWindow* window);
    Surface (*createMemorySurface)(const WindowSurface& windowSurface, int32_t width,
                                   int32_t height);
    void (*releaseSurfaces)(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas);
    void (*presentSurface)(WindowSurface& windowSurface, int32_t dx, int32_t dy, int32_t w,
                           int32_t h, const Surface& source, int32_t sx, int32_t sy);
    int32_t (*pollWindowEvent)();
    void (*closeWindow)();
};
