// SPDX-License-Identifier: MIT
// The window systems of the Linux program, one row a backend: the name the user gives it
// (--backend, KELVARINE_BACKEND, the usage and the manual), its record of window functions
// (platform/backend.h), whether it serves the targets drawn in another program's window, and its
// place in the automatic choice. The command line and its tests read the names alone
// (backendNames), which link no backend; the chooser (chosen_backend.cpp) reads the rest. The
// manual's list is read from the rows' names at build time (cmake/install.cmake). Plain data.
#pragma once

#include <array>
#include <cstddef>
#include <string>

struct PlatformBackend;
extern const PlatformBackend x11Backend;
extern const PlatformBackend waylandBackend;

struct BackendRow {
    const char* name;               // as the user names it
    const PlatformBackend* record;  // its window functions
    bool servesOthersWindows;       // it draws in windows not the demo's (the screen saver's
                                    // targets, platform/target.h's demoMakesWindow false)
    const char* automaticWhere;     // with nothing asked for, it is tried first where this
                                    // environment variable is set and not empty; null: it is
                                    // the one taken when no other is (or answers)
};

// clang-format off
// In the order the usage lists them.
constexpr BackendRow backendTable[] = {
    // name      record           others' windows  automatic where
    {"x11",      &x11Backend,     true,            nullptr},
    {"wayland",  &waylandBackend, false,           "WAYLAND_DISPLAY"},
};
// clang-format on

constexpr size_t backendCount = sizeof backendTable / sizeof backendTable[0];

// The rows' names alone, taken from the table as the program is compiled.
constexpr std::array<const char*, backendCount> backendNames = [] {
    std::array<const char*, backendCount> names{};
    for (size_t i = 0; i < backendCount; ++i) names[i] = backendTable[i].name;
    return names;
}();

// The names joined: "x11 or wayland" with `last` " or ", "x11|wayland" with "|" for both.
inline std::string joinedBackendNames(const char* between, const char* last) {
    std::string joined;
    for (size_t i = 0; i < backendCount; ++i) {
        if (i > 0) joined += i + 1 == backendCount ? last : between;
        joined += backendNames[i];
    }
    return joined;
}
