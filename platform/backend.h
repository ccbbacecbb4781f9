// SPDX-License-Identifier: MIT
// The window half of platform.h as one record, for a program that carries more than one window
// system and takes one of them at start-up (Linux: X11, and Wayland beside it). Each entry keeps
// the contract of the platform.h function of the same name; platform.h's functions forward to the
// record chosen. A backend fills one constant record from functions of its own file scope.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct PlatformBackend {
    bool (*openWindow)(const WindowTarget& target, const char* title, int32_t clientWidth,
                       int32_t clientHeight);
    const char* (*windowError)();
    WindowSurface (*createWindowSurface)();
    Surface (*createMemorySurface)(int32_t width, int32_t height);
    void (*releaseSurfaces)(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas);
    void (*presentPicture)(const WindowSurface& windowSurface, const PictureView& view);
    int32_t (*pollWindowEvent)();
    void (*closeWindow)();
};
