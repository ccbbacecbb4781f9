// SPDX-License-Identifier: MIT
// The window functions of platform.h on Linux: each forwards to the backend record chosen once, by
// openWindow (the start of every run), from the rows of platform/linux/backends.h: the one the
// target asks for (--backend), else the one KELVARINE_BACKEND names, else each backend whose
// automatic rule holds (Wayland where WAYLAND_DISPLAY is set) and which serves the target, in the
// table's order, until one opens, and last the one taken when no other is (X11).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/printable_text.h"
#include "platform/backend.h"
#include "platform/linux/backend_names.h"
#include "platform/linux/backends.h"

namespace {

// The names the command line reads (backend_names.h, made from the table's rows as the build is
// configured) are the table's.
consteval bool namesAreTheTables() {
    if (backendNameCount != backendCount) return false;
    for (size_t i = 0; i < backendCount; ++i) {
        const std::string_view table = backendTable[i].name;
        if (table != backendNames[i]) return false;
    }
    return true;
}
static_assert(namesAreTheTables(), "backend_names.h follows backends.h: configure the build again");

// The one that opened the target (or, when none did, the last one tried); null until the open.
const BackendRow* chosenRow = nullptr;
char choiceError[700];  // why no backend could be chosen, or none opened; empty otherwise

// The row taken when no other is: the one without an automatic rule.
const BackendRow& fallbackRow() {
    for (const BackendRow& row : backendTable) {
        if (row.automaticWhere == nullptr) return row;
    }
    return backendTable[0];
}

const PlatformBackend& chosen() {
    return *(chosenRow != nullptr ? chosenRow : &fallbackRow())->record;
}

const BackendRow* rowNamed(const char* name) {
    for (const BackendRow& row : backendTable) {
        if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

// The backend asked for: by the target, else by KELVARINE_BACKEND; null for none. False (with the
// reason in choiceError) when the variable names no backend of ours.
bool askedBackend(const WindowTarget& target, const BackendRow*& asked) {
    asked = target.backend != nullptr ? rowNamed(target.backend) : nullptr;
    const char* variable = std::getenv("KELVARINE_BACKEND");
    if (asked != nullptr || variable == nullptr || variable[0] == '\0') return true;
    asked = rowNamed(variable);
    if (asked != nullptr) return true;
    std::snprintf(choiceError, sizeof choiceError, "KELVARINE_BACKEND is \"%s\"; it takes %s",
                  printableText(variable).c_str(), joinedBackendNames(", ", " or ").c_str());
    return false;
}

bool openOn(const BackendRow& row, const WindowTarget& target, const char* title,
            int32_t clientWidth, int32_t clientHeight) {
    chosenRow = &row;
    return row.record->openWindow(target, title, clientWidth, clientHeight);
}

// Whether the row is tried for the target with nothing asked for, before the fallback.
bool triedFirst(const BackendRow& row, const WindowTarget& target) {
    if (row.automaticWhere == nullptr) return false;
    if (!row.servesOthersWindows && !targetTraits(target.kind).demoMakesWindow) return false;
    const char* variable = std::getenv(row.automaticWhere);
    return variable != nullptr && variable[0] != '\0';
}

}  // namespace

bool openWindow(const WindowTarget& target, const char* title, int32_t clientWidth,
                int32_t clientHeight) {
    choiceError[0] = '\0';
    if (chosenRow != nullptr) {
        return chosenRow->record->openWindow(target, title, clientWidth, clientHeight);
    }
    const BackendRow* asked = nullptr;
    if (!askedBackend(target, asked)) return false;
    if (asked != nullptr) return openOn(*asked, target, title, clientWidth, clientHeight);
    // One that does not answer (or lacks what the window needs) leaves the next to try.
    std::string failures;
    for (const BackendRow& row : backendTable) {
        if (!triedFirst(row, target)) continue;
        if (openOn(row, target, title, clientWidth, clientHeight)) return true;
        failures += std::string(row.record->windowError()) + "; and ";
    }
    if (openOn(fallbackRow(), target, title, clientWidth, clientHeight)) return true;
    if (!failures.empty()) {
        std::snprintf(choiceError, sizeof choiceError, "%s%s", failures.c_str(),
                      fallbackRow().record->windowError());
    }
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
