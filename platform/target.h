// SPDX-License-Identifier: MIT
// What the demo draws into, chosen once from the command line and handed to openWindow: one row of
// this platform's table of targets, with the few traits the rest of the program reads, and the
// host window or display the row needs. Each platform lists only the targets it has, so that none
// can be named where it cannot be opened. Adding one is a row here and an opener in each backend of
// the platform. Plain data, no platform library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platforms.h"

// The targets of this platform, in the order of its table's rows.
#if KELVARINE_PLATFORM_WIN32
enum class TargetKind {
    ownWindow,    // the demo's own fixed window
    fullScreen,   // the demo's own window over the whole screen; Escape ends it too
    saverWindow,  // /s: a topmost window over the screen; a key, click or move ends it
    hostWindow,   // /p: a child of the given window; that window going ends the demo
};
#elif KELVARINE_PLATFORM_LINUX
enum class TargetKind {
    ownWindow,   // the demo's own fixed window
    fullScreen,  // the demo's own window over the whole screen; Escape ends it too
    hostWindow,  // a window of another program, by its id; it ending ends the demo
    rootWindow,  // the root window (a screen saver's hack)
};
#elif KELVARINE_PLATFORM_WEB
enum class TargetKind {
    ownWindow,  // the page's canvas; the browser's full screen is the visitor's, asked for in the
                // page at any time
};
#endif

// Which input, besides a close request, ends the demo.
enum class EndingInput {
    none,
    escapeKey,  // Escape
    anyInput,   // a key, a click, the pointer moved more than a few pixels
};

struct TargetTraits {
    TargetKind kind;
    bool demoMakesWindow;  // the window is the demo's, made and destroyed by it; else it is
                           // another program's (or the screen's), only drawn in
    bool fitted;        // the picture inside the band, scaled to the largest square that fits the
                        // target, black around it, following the target's size; else the fixed
                        // window with its band (--scale times as large)
    bool overScreen;    // the target covers the screen: a square on each monitor it is split into
    bool playsMusic;    // the music player starts beside it
    bool endsBySignal;  // a screen saver's hack: a close asked for by a signal ends the demo by
                        // that signal, after the shutdown
    EndingInput endingInput;
};

// clang-format off
#if KELVARINE_PLATFORM_WIN32
constexpr TargetTraits targetTable[] = {
    // kind                    makes  fitted overScreen music  bySignal endingInput
    {TargetKind::ownWindow,   true,  false, false,     true,  false,   EndingInput::none},
    {TargetKind::fullScreen,  true,  true,  true,      true,  false,   EndingInput::escapeKey},
    {TargetKind::saverWindow, true,  true,  true,      false, false,   EndingInput::anyInput},
    {TargetKind::hostWindow,  true,  true,  false,     false, false,   EndingInput::none},
};
#elif KELVARINE_PLATFORM_LINUX
constexpr TargetTraits targetTable[] = {
    // kind                    makes  fitted overScreen music  bySignal endingInput
    {TargetKind::ownWindow,   true,  false, false,     true,  false,   EndingInput::none},
    {TargetKind::fullScreen,  true,  true,  true,      true,  false,   EndingInput::escapeKey},
    {TargetKind::hostWindow,  false, true,  false,     false, true,    EndingInput::none},
    {TargetKind::rootWindow,  false, true,  true,      false, true,    EndingInput::none},
};
#elif KELVARINE_PLATFORM_WEB
constexpr TargetTraits targetTable[] = {
    // kind                    makes  fitted overScreen music  bySignal endingInput
    {TargetKind::ownWindow,   true,  false, false,     false, false,   EndingInput::none},
};
#endif
// clang-format on

// The row of a target.
constexpr const TargetTraits& targetTraits(TargetKind kind) {
    return targetTable[static_cast<size_t>(kind)];
}
constexpr bool tableInKindOrder() {
    for (size_t i = 0; i < sizeof targetTable / sizeof targetTable[0]; ++i) {
        if (static_cast<size_t>(targetTable[i].kind) != i) return false;
    }
    return true;
}
static_assert(tableInKindOrder(), "targetTable's rows follow TargetKind's order");

// A backend's openers: one row a target, found by its kind, in any order.
template <typename Opener>
struct OpenerRow {
    TargetKind kind;
    Opener open;
};
// The opener of `kind` in a backend's rows; null where it has none.
template <typename Opener, size_t count>
constexpr Opener openerOf(const OpenerRow<Opener> (&rows)[count], TargetKind kind) {
    for (const OpenerRow<Opener>& row : rows) {
        if (row.kind == kind) return row.open;
    }
    return nullptr;
}
// Whether the rows open every target of the table (for a static_assert beside them). Their kinds
// are compared, not their openers: with the undefined-behaviour sanitizer GCC cannot compare a
// function's address with null in a constant expression.
template <typename Opener, size_t count>
constexpr bool opensEveryTarget(const OpenerRow<Opener> (&rows)[count]) {
    for (const TargetTraits& target : targetTable) {
        bool found = false;
        for (const OpenerRow<Opener>& row : rows) found = found || row.kind == target.kind;
        if (!found) return false;
    }
    return true;
}

// The own window's factor: its client area `scale` times the asked size, band and picture scaled
// with it; 1 for the plain window, autoScale for the screen's own resolution (the desktop's DPI
// setting, or the monitor's size), up to largestScale. Fitted targets have no factor.
constexpr int32_t autoScale = -1;
constexpr int32_t largestScale = 8;

// Where the picture goes: a row of the table and what it needs.
struct WindowTarget {
    TargetKind kind;
    uint64_t hostWindow;  // hostWindow: the window's id (X11) or handle (Windows); else 0
    int32_t scale;        // ownWindow: its factor (above); else 1
#if KELVARINE_PLATFORM_LINUX
    const char* display;  // the display to open (X11's -display); null for the environment's
    const char* backend;  // the window system asked for (--backend): a name of
                          // platform/linux/backends.h's table; null for the one chosen at the open
#endif
};

// The demo's own fixed window, as with no argument.
constexpr WindowTarget ownFixedWindow() {
#if KELVARINE_PLATFORM_WIN32 || KELVARINE_PLATFORM_WEB
    return WindowTarget{TargetKind::ownWindow, 0, 1};
#elif KELVARINE_PLATFORM_LINUX
    return WindowTarget{TargetKind::ownWindow, 0, 1, nullptr, nullptr};
#endif
}
