// SPDX-License-Identifier: MIT
// What the command line's files share: the shape of an option's row, what the options chose, the
// helpers both grammars use (arguments.cpp), and what each platform's file gives
// (arguments_linux.cpp: POSIX's dashes and XScreenSaver's hack interface; arguments_win32.cpp:
// the screen saver's slashes). Inside the command line only; the rest of the program sees
// app/arguments.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/arguments.h"

// What an option does.
enum class OptionEffect {
    chooseTarget,  // names the target `kind`; of several, the last wins
    hostWindow,    // the host window, by its id (X11 --window-id: it wins over every target)
    display,       // X11's -display: the display to open
    scale,         // --scale: the own window's factor
    backend,       // Linux's --backend: the window system to open the target on
    settings,      // Windows' /c: the settings' message, owned by the window given, if any
    help,
    ignored,  // what every hack takes: taken, and nothing changes
};

// Whether an option takes a value.
enum class OptionValue { none, required, optional };

struct DemoOption {
    const char* name;  // POSIX: without its dashes; Windows: the letter after '/' or '-', or the
                       // long name after "--"
    OptionEffect effect;
    TargetKind kind;      // chooseTarget: the target it names
    OptionValue value;    // hostWindow, display and scale take one
    const char* valueIs;  // what the value must be, for the message when it is missing or wrong
};

constexpr TargetKind noKind = TargetKind::ownWindow;  // the kind of a row that names no target

// What the options chose.
struct Choice {
    bool targetNamed = false;
    TargetKind kind = TargetKind::ownWindow;  // the last target named
    uint64_t hostWindow = 0;                  // 0: none given
    std::string display;
    int32_t scale = 0;              // 0: none asked for
    const char* backend = nullptr;  // Linux: a name of the backends' table; null: none asked for
    bool settings = false;
    uint64_t settingsOwner = 0;
    bool help = false;
};

// Each platform's file gives these.
// Its options, a row each.
std::span<const DemoOption> platformOptions();
// The help, and its exit code 0 (its words for a console in `output`, for a message box in
// `message`).
DemoArguments helpAndEnd();
// The largest window id (X11) or handle (Windows) a window option takes.
uint64_t largestWindowId();
// The mistake of a window option's value that names no window.
DemoArguments notAWindow(const DemoOption& option, const std::string& typed,
                         const std::string& value);
// --backend's value into the choice (Linux: a name of the backends' table); false with `failure`
// set when it names none.
bool takeBackend(const std::string& value, Choice& choice, DemoArguments& failure);
// The platform's grammar over its options (`arguments` without the program's name).
DemoArguments parseOptions(const std::vector<std::string>& arguments,
                           const std::string& programName, const char* screenSaverWindow);

// arguments.cpp: the helpers both grammars use.
// The demo goes on with this target.
DemoArguments proceed(TargetKind kind, uint64_t window = 0);
// The demo ends at once with `exitCode`, after `output`.
DemoArguments stop(int exitCode, const std::string& output);
// 'text', in quotes, its control characters escaped.
std::string quote(const std::string& text);
// A mistake: its line, the hint, exit code 2.
DemoArguments mistake(const std::string& what);
// The one number helper: `text` as a whole number from `lowest` to `largest`, in decimal, or in
// hex after 0x where `hexAllowed`; false for anything else (empty, a sign, a space, too large).
bool parseNumber(const std::string& text, bool hexAllowed, uint64_t lowest, uint64_t largest,
                 uint64_t& number);
// A window's id or handle, from 1 to largestWindowId().
bool parseWindowId(const std::string& text, uint64_t& window);
// Takes an option's value into the choice; false with `failure` set when the value is wrong.
bool takeOption(const DemoOption& option, const std::string& typed, const std::string& value,
                Choice& choice, DemoArguments& failure);
// The platform's option of that name, or null.
const DemoOption* findOption(const std::string& name);
// --scale sizes the demo's own fixed window, and nothing else.
DemoArguments withScale(DemoArguments parsed, int32_t scale);
