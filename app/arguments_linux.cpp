// SPDX-License-Identifier: MIT
// The command line on Linux: XScreenSaver's hack interface and the options every hack takes, in
// one dash or two, read by POSIX's grammar; the window systems named from the backends' table.
#include <cstddef>
#include <string>
#include <vector>

#include "app/arguments_internal.h"
#include "platform/linux/backend_names.h"

namespace {

// Reads the Linux command line into one Choice and turns that into DemoArguments. parseOptions
// walks the arguments with readOption, which finds the row and lets takeOption store the value;
// the first failure ends the walk. Only after the last argument does chooseTarget settle the
// target, since --window-id wins wherever it stands, and the display, backend and scale are added
// to its result. The strings and the table are set up in the order they are written:
// backendChoices has to stay above options, whose backend row keeps a pointer into it.
const std::string usage =
    "usage: kelvarine [--fullscreen | --root | --window-id ID | --window]\n"
    "                 [--scale N] [--display DISPLAY] [--backend " +
    joinedBackendNames("|", "|") +
    "]\n"
    "\n"
    "Opens the demo's window and animates it until it is closed. With no option the\n"
    "window is the fixed 512 by 512 one, and the music player in music/ is started\n"
    "beside it. Every option takes one dash or two, and --name=VALUE for one with a\n"
    "value; of the modes the last wins, and --window-id wins over them all, as with\n"
    "XScreenSaver's hacks.\n"
    "\n"
    "  --fullscreen      the demo's window over the whole screen, the picture\n"
    "                    scaled; Escape or any close ends it\n"
    "  --window          the demo's own fixed window, as with no option\n"
    "  --scale N         the demo's own window N times as large (N from 1 to 8),\n"
    "                    band and picture scaled with it; auto: N from the screen's\n"
    "                    resolution (Xft.dpi, else the monitor's size)\n"
    "  --root            draw on the root window, as a screen saver's hack: no\n"
    "                    window of its own, no music; SIGTERM, SIGINT or SIGHUP ends\n"
    "                    it, by that signal. With XSCREENSAVER_WINDOW set, that\n"
    "                    window stands for the root\n"
    "  --window-id ID    draw into the window ID (decimal or 0x hex) of another\n"
    "                    program, as a screen saver's hack; it ends when that window\n"
    "                    goes. With no mode and XSCREENSAVER_WINDOW set, that window\n"
    "  --display DISPLAY the X display to open, in place of DISPLAY's\n"
    "  --backend NAME    the window system: " +
    joinedBackendNames(", ", " or ") +
    " (KELVARINE_BACKEND=NAME\n"
    "                    does the same); by default Wayland where a compositor\n"
    "                    answers on WAYLAND_DISPLAY, else X11. --root and\n"
    "                    --window-id are X11's\n"
    "  --fps, --no-fps, --install, --noinstall, --mono, --pair, --visual NAME\n"
    "                    what every hack accepts; taken and ignored (the picture is\n"
    "                    always drawn in the target's own visual, in colour, without\n"
    "                    a frame rate)\n"
    "  --help            this text\n"
    "  --version         the version\n";

// --backend's values: the backends' names.
const std::string backendChoices = joinedBackendNames(", ", " or ");

// clang-format off
// XScreenSaver's hack interface and the options every hack takes, in one dash or two.
const DemoOption options[] = {
    {"root",       OptionEffect::chooseTarget, TargetKind::rootWindow,  OptionValue::none,     nullptr},
    {"window",     OptionEffect::chooseTarget, TargetKind::ownWindow,   OptionValue::none,     nullptr},
    {"fullscreen", OptionEffect::chooseTarget, TargetKind::fullScreen,  OptionValue::none,     nullptr},
    {"window-id",  OptionEffect::hostWindow,   TargetKind::hostWindow,  OptionValue::required, "a window id"},
    {"display",    OptionEffect::display,      noKind,                  OptionValue::required, "a display name"},
    {"scale",      OptionEffect::scale,        noKind,                  OptionValue::required,
     "a factor from 1 to 8, or auto"},
    {"backend",    OptionEffect::backend,      noKind,                  OptionValue::required, backendChoices.c_str()},
    {"fps",        OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"no-fps",     OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"install",    OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"noinstall",  OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"mono",       OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"pair",       OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"visual",     OptionEffect::ignored,      noKind,                  OptionValue::required, "a visual name"},
};
// clang-format on

const char* const windowIdIs = "decimal or 0x hex, 32 bits";

// POSIX's grammar: -name or --name, --name=value, a value as the next argument. Takes the option
// at `arguments[at]` into the choice; the index of the next argument, or 0 with `failure` set.
size_t readOption(const std::vector<std::string>& arguments, size_t at, Choice& choice,
                  DemoArguments& failure) {
    const std::string& argument = arguments[at];
    // rfind from position 0 can match only at the start, so this is a prefix test.
    const bool twoDashes = argument.rfind("--", 0) == 0;
    // An argument without a dash, a lone - and a lone -- all leave the name empty, and end below
    // as unknown arguments.
    std::string name = argument.size() > 1 && argument[0] == '-'
                           ? argument.substr(twoDashes ? 2 : 1)
                           : std::string();
    std::string value;
    // Only the two-dash form is split: --scale=2 gives scale and 2, while -scale=2 keeps the whole
    // scale=2 as its name and is not found. The first = divides, so a value may hold others.
    const size_t equals = twoDashes ? name.find('=') : std::string::npos;
    if (equals != std::string::npos) {
        // The value is copied out before resize cuts it off the name.
        value = name.substr(equals + 1);
        name.resize(equals);
    }
    const DemoOption* option = name.empty() ? nullptr : findOption(name);
    // A value glued to an option that takes none, as in --root=1, is refused here as well.
    if (option == nullptr || (equals != std::string::npos && option->value == OptionValue::none)) {
        failure = mistake("unknown argument " + quote(argument));
        return 0;
    }
    size_t next = at + 1;
    // An = counts as a value given even with nothing after it, so --scale= does not swallow the
    // next argument; takeOption judges the empty text.
    if (option->value == OptionValue::required && equals == std::string::npos) {
        if (next == arguments.size()) {
            failure = mistake(quote(argument) + " needs " + option->valueIs);
            return 0;
        }
        // The next argument is taken whatever it looks like: --display --root makes --root the
        // display's name. The increment steps over the value, so --scale 2 at index 0 returns 2.
        value = arguments[next++];
    }
    // The next index is at least 1, which leaves 0 free to signal failure.
    return takeOption(*option, argument, value, choice, failure) ? next : 0;
}

// The target the options chose. A screen saver gives its hack the window to draw in by
// XSCREENSAVER_WINDOW: with no target named, and with --root, where that window is the virtual
// root. A window id named wins over every target.
DemoArguments chooseTarget(const Choice& choice, const char* screenSaverWindow) {
    // An explicit --window or --fullscreen makes this false, and XSCREENSAVER_WINDOW is then not
    // looked at.
    const bool rootOrNone = !choice.targetNamed || choice.kind == TargetKind::rootWindow;
    // Decided before the environment is read, so with --window-id even a malformed
    // XSCREENSAVER_WINDOW does no harm.
    if (choice.hostWindow != 0) return proceed(TargetKind::hostWindow, choice.hostWindow);
    // A variable set to an empty text counts as unset.
    if (rootOrNone && screenSaverWindow != nullptr && screenSaverWindow[0] != '\0') {
        uint64_t window = 0;
        if (!parseWindowId(screenSaverWindow, window)) {
            // The wrong value comes from the environment and not from the arguments: exit code 1
            // and no hint at --help, where mistake gives 2 and the hint.
            return stop(1, "kelvarine: XSCREENSAVER_WINDOW is " + quote(screenSaverWindow) +
                               ", not a window id (" + windowIdIs + ")\n");
        }
        return proceed(TargetKind::hostWindow, window);
    }
    // With no target named, kind still has its default, the own window.
    return proceed(choice.kind);
}

}  // namespace

DemoArguments parseOptions(const std::vector<std::string>& arguments,
                           const std::string& /*programName*/, const char* screenSaverWindow) {
    Choice choice;
    // The loop has no step of its own: readOption returns where to go on, one or two arguments
    // further.
    for (size_t at = 0; at < arguments.size();) {
        DemoArguments failure;
        at = readOption(arguments, at, choice, failure);
        // failure has been filled only when the index is 0, and must not be read otherwise.
        if (at == 0) return failure;
    }
    DemoArguments parsed = chooseTarget(choice, screenSaverWindow);
    parsed.display = choice.display;
    parsed.target.backend = choice.backend;
    // The scale comes last because withScale needs the settled target; an end from chooseTarget
    // passes through it unchanged.
    return withScale(parsed, choice.scale);
}

// The span only views the static table, so the row pointers findOption hands out stay valid.
std::span<const DemoOption> platformOptions() { return options; }

DemoArguments helpAndEnd() { return stop(0, usage); }

// 4294967295 is the last id taken; 4294967296 is refused by parseNumber's range test.
uint64_t largestWindowId() { return UINT32_MAX; }  // X window ids are 32-bit values

DemoArguments notAWindow(const DemoOption& /*option*/, const std::string& /*typed*/,
                         const std::string& value) {
    return mistake(quote(value) + " is not a window id (" + windowIdIs + ")");
}

bool takeBackend(const std::string& value, Choice& choice, DemoArguments& failure) {
    for (const char* name : backendNames) {
        // Compares the text, not the pointers; the whole name must match, case included.
        if (value != name) continue;
        // Keeps the table's pointer and not one into value, which may be gone by the time the
        // target is opened.
        choice.backend = name;
        return true;
    }
    failure = mistake(quote(value) + " is not a window system (" + backendChoices + ")");
    return false;
}
