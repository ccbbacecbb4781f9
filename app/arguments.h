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

#include "platform/platform.h"

enum class ArgumentForms { x11, windows };
// The forms of the platform being built for.
#ifdef _WIN32
constexpr ArgumentForms nativeArgumentForms = ArgumentForms::windows;
#else
constexpr ArgumentForms nativeArgumentForms = ArgumentForms::x11;
#endif

struct DemoArguments {
    WindowTarget target;  // where the picture goes (its display is set from `display`)
    bool startPlayer;     // the music player: in the demo's own window only
    bool showSettings;    // Windows' /c: a message that there are none
    bool endBySignal;     // a hack's mode: a close asked for by a signal ends the demo by it
    std::string display;  // X11's -display: the display to open; empty for DISPLAY's
    int exitCode;         // -1 to go on; else end at once with it (help, version, an error)
    std::string output;   // what to print before (standard output for 0, standard error else)
};

// `arguments` without the program's name; `screenSaverWindow` is XSCREENSAVER_WINDOW or null.
DemoArguments parseDemoArguments(const std::vector<std::string>& arguments,
                                 const std::string& programName, const char* screenSaverWindow,
                                 ArgumentForms forms);
