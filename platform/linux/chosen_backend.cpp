// SPDX-License-Identifier: MIT
// The window functions of platform.h on Linux: each forwards to the backend record chosen once, by
// openWindow (the start of every run): the one the target asks for (--backend), else the one
// KELVARINE_BACKEND names, else Wayland where WAYLAND_DISPLAY is set and a compositor answers
// there, else X11. The screen saver's targets (the root window, another program's) are X11's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/common/printable_text.h"

extern const PlatformBackend x11Backend;
extern const PlatformBackend waylandBackend;

namespace {

struct NamedBackend {
    const char* name;  // as the user names it
    const PlatformBackend* record;
};
// Every backend this program carries, the first the default.
const NamedBackend backends[] = {{"x11", &x11Backend}, {"wayland", &waylandBackend}};

// The one that opened the target (or, when none did, the last one tried); null until the open.
const PlatformBackend* chosenBackend = nullptr;
char choiceError[700];  // why no backend could be chosen, or none opened; empty otherwise

const PlatformBackend& chosen() {
    return chosenBackend != nullptr ? *chosenBackend : *backends[0].record;
}

const PlatformBackend* backendNamed(const char* name) {
    for (const NamedBackend& backend : backends) {
        if (std::strcmp(backend.name, name) == 0) return backend.record;
    }
    return nullptr;
}

// The backend asked for: by the target, else by KELVARINE_BACKEND; null for none. False (with the
// reason in choiceError) when the variable names no backend of ours.
bool askedBackend(const WindowTarget& target, const PlatformBackend*& asked) {
    asked = target.system == WindowSystem::x11       ? &x11Backend
            : target.system == WindowSystem::wayland ? &waylandBackend
                                                     : nullptr;
    const char* variable = std::getenv("KELVARINE_BACKEND");
    if (asked != nullptr || variable == nullptr || variable[0] == '\0') return true;
    asked = backendNamed(variable);
    if (asked != nullptr) return true;
    std::snprintf(choiceError, sizeof choiceError,
                  "KELVARINE_BACKEND is \"%s\"; it takes x11 or wayland",
                  printableText(variable).c_str());
    return false;
}

bool openOn(const PlatformBackend& backend, const WindowTarget& target, const char* title,
            int32_t clientWidth, int32_t clientHeight) {
    chosenBackend = &backend;
    return backend.openWindow(target, title, clientWidth, clientHeight);
}

}  // namespace

bool openWindow(const WindowTarget& target, const char* title, int32_t clientWidth,
                int32_t clientHeight) {
    choiceError[0] = '\0';
    if (chosenBackend != nullptr) {
        return chosenBackend->openWindow(target, title, clientWidth, clientHeight);
    }
    const PlatformBackend* asked = nullptr;
    if (!askedBackend(target, asked)) return false;
    if (asked != nullptr) return openOn(*asked, target, title, clientWidth, clientHeight);
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool onWayland =
        wayland != nullptr && wayland[0] != '\0' && targetTraits(target.kind).demoMakesWindow;
    if (!onWayland) return openOn(x11Backend, target, title, clientWidth, clientHeight);
    // A compositor that does not answer (or lacks what the window needs) leaves X11 to try.
    if (openOn(waylandBackend, target, title, clientWidth, clientHeight)) return true;
    const std::string waylandError = waylandBackend.windowError();
    if (openOn(x11Backend, target, title, clientWidth, clientHeight)) return true;
    std::snprintf(choiceError, sizeof choiceError, "%s; and %s", waylandError.c_str(),
                  x11Backend.windowError());
    return false;
}

const char* windowError() { return choiceError[0] != '\0' ? choiceError : chosen().windowError(); }

WindowSurface createWindowSurface() { return chosen().createWindowSurface(); }

Surface createMemorySurface(int32_t width, int32_t height) {
    return chosen().createMemorySurface(width, height);
}

void releaseSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    chosen().releaseSurfaces(windowSurface, tileStrip, canvas);
}

void presentPicture(const WindowSurface& windowSurface, const PictureView& view) {
    chosen().presentPicture(windowSurface, view);
}

int32_t pollWindowEvent() { return chosen().pollWindowEvent(); }

void closeWindow() { chosen().closeWindow(); }
