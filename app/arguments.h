// SPDX-License-Identifier: MIT
// The demo's command line, read only for its added modes: with no argument the demo is the fixed
// window it always was. Linux: XScreenSaver's hack interface (--root, --window-id ID and the window
// named by XSCREENSAVER_WINDOW, -window, -display DISPLAY, and the options every hack takes, in one
// dash or two, combined as its hacks combine them), --fullscreen. Windows: the screen saver's /s,
// /p HWND and /c (any case, '-' for '/', ':' before the window), --fullscreen, and a program named
// *.scr started with nothing is asked for its settings. --scale N (1..8, or auto) for the demo's
// own fixed window, on both. --help, --version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/target.h"

// What the command line asks for.
enum class DemoAction {
    run,           // open the target and animate it
    showSettings,  // Windows' /c: a message that there are none
    end,           // end at once with exitCode, after `output` (help, the version, a mistake)
};

struct DemoArguments {
    DemoAction action;
    WindowTarget target;     // where the picture goes (X11: its display is set from `display`)
    uint64_t settingsOwner;  // showSettings: the window that asked for them, or 0
    std::string display;  // X11's -display: the display to open; empty for DISPLAY's
    int exitCode;         // end: the exit code
    std::string output;   // end: what to print first (standard output for 0, standard error else)
    std::string message;  // end: the same words laid out for a message box (no columns)
};

// `arguments` without the program's name, in this platform's forms; `screenSaverWindow` is
// XSCREENSAVER_WINDOW or null (X11).
DemoArguments parseDemoArguments(const std::vector<std::string>& arguments,
                                 const std::string& programName, const char* screenSaverWindow);
