// SPDX-License-Identifier: MIT
// The window systems of the Linux program, one row a backend: the name the user gives it
// (--backend, KELVARINE_BACKEND, the usage and the manual), its record of window functions
// (platform/backend.h), whether it serves the targets drawn in another program's window, and its
// place in the automatic choice. The chooser (chosen_backend.cpp) reads the rows. The names are
// read from them at configure time (cmake/backend_names.cmake) into platform/linux/backend_names.h
// in the build folder, for the command line, which links no backend, and into the manual. Plain
// data, a row a line.
#pragma once

#include <cstddef>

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
