// SPDX-License-Identifier: MIT
// The demo's command line: this platform's options as one table, read by one small grammar a
// platform (POSIX's dashes, Windows' slashes), each option's value checked by one number helper,
// and the words for help, the version and a mistake.
#include "app/arguments.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "app/help_layout.h"
#include "app/printable_text.h"
#if KELVARINE_PLATFORM_LINUX
#include "platform/linux/backend_names.h"
#endif

namespace {

#if KELVARINE_PLATFORM_WIN32
// The help, laid out for a console or for a message box (app/help_layout.h).
constexpr const char* helpParagraphs[] = {
    "Opens the demo's window and animates it until it is closed. With no option the window is "
    "the fixed 512 by 512 one, and the music player in music\\ is started beside it."};
constexpr HelpOption helpOptions[] = {
    {"--fullscreen", "the demo over the whole screen, the picture scaled; Escape ends it"},
    {"/s",
     "the screen saver, over the whole screen, with no music; a key, a click or a move of "
     "the mouse ends it"},
    {"/p HWND", "the screen saver's preview, inside the window HWND"},
    {"/c", "the screen saver's settings (there are none)"},
    {"--scale N",
     "the demo's window N times as large (N from 1 to 8), band and picture scaled "
     "with it; auto: N from the monitor's DPI"},
    {"/?, --help", "this text"},
    {"--version", "the version"},
};
constexpr HelpText windowsHelp = {"usage: kelvarine [--fullscreen | /s | /p HWND | /c | --scale N]",
                                  helpParagraphs, helpOptions};
#elif KELVARINE_PLATFORM_LINUX
const std::string usage =
    "usage: kelvarine [--fullscreen | --root | --window-id ID | --window]\n"
    "                 [--scale N] [--display DISPLAY] [--backend " +
    joinedBackendNames("|", "|") + "]\n"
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
    "  --backend NAME    the window system: " + joinedBackendNames(", ", " or ") +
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
#endif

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
                          // (null for --backend: the backends' names)
};

constexpr TargetKind noKind = TargetKind::ownWindow;  // the kind of a row that names no target

// clang-format off
#if KELVARINE_PLATFORM_WIN32
// The screen saver's switches (any case, '-' for '/', the window after ':' or as the next
// argument), and the long options. Of the switches, one stands alone.
constexpr DemoOption options[] = {
    {"s",          OptionEffect::chooseTarget, TargetKind::saverWindow, OptionValue::none,     nullptr},
    {"p",          OptionEffect::hostWindow,   TargetKind::hostWindow,  OptionValue::required,
     "the preview's window (a number)"},
    {"c",          OptionEffect::settings,     noKind,                  OptionValue::optional, nullptr},
    {"?",          OptionEffect::help,         noKind,                  OptionValue::none,     nullptr},
    {"fullscreen", OptionEffect::chooseTarget, TargetKind::fullScreen,  OptionValue::none,     nullptr},
    {"scale",      OptionEffect::scale,        noKind,                  OptionValue::required,
     "a factor from 1 to 8, or auto"},
};
#elif KELVARINE_PLATFORM_LINUX
// XScreenSaver's hack interface and the options every hack takes, in one dash or two.
constexpr DemoOption options[] = {
    {"root",       OptionEffect::chooseTarget, TargetKind::rootWindow,  OptionValue::none,     nullptr},
    {"window",     OptionEffect::chooseTarget, TargetKind::ownWindow,   OptionValue::none,     nullptr},
    {"fullscreen", OptionEffect::chooseTarget, TargetKind::fullScreen,  OptionValue::none,     nullptr},
    {"window-id",  OptionEffect::hostWindow,   TargetKind::hostWindow,  OptionValue::required, "a window id"},
    {"display",    OptionEffect::display,      noKind,                  OptionValue::required, "a display name"},
    {"scale",      OptionEffect::scale,        noKind,                  OptionValue::required,
     "a factor from 1 to 8, or auto"},
    {"backend",    OptionEffect::backend,      noKind,                  OptionValue::required, nullptr},
    {"fps",        OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"no-fps",     OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"install",    OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"noinstall",  OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"mono",       OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"pair",       OptionEffect::ignored,      noKind,                  OptionValue::none,     nullptr},
    {"visual",     OptionEffect::ignored,      noKind,                  OptionValue::required, "a visual name"},
};
#endif
// clang-format on

#if KELVARINE_PLATFORM_WIN32
constexpr uint64_t largestWindowId = UINT64_MAX;  // a window handle
#elif KELVARINE_PLATFORM_LINUX
constexpr uint64_t largestWindowId = UINT32_MAX;  // X window ids are 32-bit values
const char* const windowIdIs = "decimal or 0x hex, 32 bits";
#endif

// What the options chose.
struct Choice {
    bool targetNamed = false;
    TargetKind kind = TargetKind::ownWindow;  // the last target named
    uint64_t hostWindow = 0;                  // 0: none given
    std::string display;
    int32_t scale = 0;  // 0: none asked for
#if KELVARINE_PLATFORM_LINUX
    const char* backend = nullptr;  // a name of the backends' table; null: none asked for
#endif
    bool settings = false;
    uint64_t settingsOwner = 0;
    bool help = false;
};

// What an option's value must be, for the message when it is missing or wrong.
std::string valueIs(const DemoOption& option) {
#if KELVARINE_PLATFORM_LINUX
    if (option.effect == OptionEffect::backend) return joinedBackendNames(", ", " or ");
#endif
    return option.valueIs != nullptr ? option.valueIs : "";
}

DemoArguments proceed(TargetKind kind, uint64_t window = 0) {
    WindowTarget target = ownFixedWindow();
    target.kind = kind;
    target.hostWindow = window;
    return DemoArguments{DemoAction::run, target, 0, "", 0, "", ""};
}

DemoArguments stop(int exitCode, const std::string& output) {
    DemoArguments arguments = proceed(TargetKind::ownWindow);
    arguments.action = DemoAction::end;
    arguments.exitCode = exitCode;
    arguments.output = output;
    arguments.message = output;
    return arguments;
}

// The help, and its exit code 0.
DemoArguments helpAndEnd() {
#if KELVARINE_PLATFORM_WIN32
    DemoArguments arguments = stop(0, consoleHelp(windowsHelp));
    arguments.message = messageHelp(windowsHelp);
    return arguments;
#elif KELVARINE_PLATFORM_LINUX
    return stop(0, usage);
#endif
}

// 'text', in quotes, its control characters escaped (appended piece by piece: GCC 12 warns
// wrongly on "'" + text).
std::string quote(const std::string& text) {
    std::string quoted(1, '\'');
    quoted.append(printableText(text));
    quoted.push_back('\'');
    return quoted;
}

DemoArguments mistake(const std::string& what) {
    return stop(2, "kelvarine: " + what + "\nTry 'kelvarine --help'.\n");
}

// The one number helper: `text` as a whole number from `lowest` to `largest`, in decimal, or in
// hex after 0x where `hexAllowed`; false for anything else (empty, a sign, a space, too large).
bool parseNumber(const std::string& text, bool hexAllowed, uint64_t lowest, uint64_t largest,
                 uint64_t& number) {
    const bool hex =
        hexAllowed && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || text.size() > 20) return false;
    const uint64_t base = hex ? 16 : 10;
    uint64_t value = 0;
    for (char c : digits) {
        const auto u = static_cast<unsigned char>(c);
        uint64_t digit;
        if (std::isdigit(u)) {
            digit = static_cast<uint64_t>(c - '0');
        } else if (hex && std::isxdigit(u)) {
            digit = static_cast<uint64_t>(std::tolower(u) - 'a' + 10);
        } else {
            return false;
        }
        if (value > (UINT64_MAX - digit) / base) return false;
        value = value * base + digit;
    }
    if (value < lowest || value > largest) return false;
    number = value;
    return true;
}

bool parseWindowId(const std::string& text, uint64_t& window) {
    return parseNumber(text, true, 1, largestWindowId, window);
}

// A factor of --scale: one digit from 1 to largestScale, or "auto" (autoScale).
bool parseScale(const std::string& text, int32_t& scale) {
    if (text == "auto") {
        scale = autoScale;
        return true;
    }
    uint64_t factor = 0;
    if (text.size() != 1 || !parseNumber(text, false, 1, largestScale, factor)) return false;
    scale = static_cast<int32_t>(factor);
    return true;
}

// Takes an option's value into the choice; false with `failure` set when the value is wrong.
bool takeOption(const DemoOption& option, const std::string& typed, const std::string& value,
                Choice& choice, DemoArguments& failure) {
    switch (option.effect) {
        case OptionEffect::chooseTarget:
            choice.targetNamed = true;
            choice.kind = option.kind;
            return true;
        case OptionEffect::hostWindow:
            if (parseWindowId(value, choice.hostWindow)) return true;
#if KELVARINE_PLATFORM_WIN32
            failure = mistake(quote(typed) + " needs " + valueIs(option));
#elif KELVARINE_PLATFORM_LINUX
            failure = mistake(quote(value) + " is not a window id (" + windowIdIs + ")");
#endif
            return false;
        case OptionEffect::display:
            if (value.empty()) {
                failure = mistake(quote(typed) + " needs " + valueIs(option));
                return false;
            }
            choice.display = value;
            return true;
        case OptionEffect::scale:
            if (parseScale(value, choice.scale)) return true;
            failure = mistake(quote(value) + " is not a scale (1 to " +
                              std::to_string(largestScale) + ", or auto)");
            return false;
        case OptionEffect::backend:
#if KELVARINE_PLATFORM_LINUX
            for (const char* name : backendNames) {
                if (value != name) continue;
                choice.backend = name;
                return true;
            }
            failure = mistake(quote(value) + " is not a window system (" +
                              joinedBackendNames(", ", " or ") + ")");
#endif
            return false;
        case OptionEffect::settings:
            // The settings' message belongs to the window that asked for them, if any.
            choice.settings = true;
            if (!parseWindowId(value, choice.settingsOwner)) choice.settingsOwner = 0;
            return true;
        case OptionEffect::help:
            choice.help = true;
            return true;
        case OptionEffect::ignored:
            return true;
    }
    return true;
}

const DemoOption* findOption(const std::string& name) {
    for (const DemoOption& option : options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// --scale sizes the demo's own fixed window, and nothing else.
DemoArguments withScale(DemoArguments parsed, int32_t scale) {
    if (scale == 0 || parsed.action == DemoAction::end) return parsed;
    if (parsed.target.kind != TargetKind::ownWindow) {
        return mistake("'--scale' sizes the demo's own fixed window only");
    }
    parsed.target.scale = scale;
    return parsed;
}

#if KELVARINE_PLATFORM_LINUX

// POSIX's grammar: -name or --name, --name=value, a value as the next argument. Takes the option
// at `arguments[at]` into the choice; the index of the next argument, or 0 with `failure` set.
size_t readOption(const std::vector<std::string>& arguments, size_t at, Choice& choice,
                  DemoArguments& failure) {
    const std::string& argument = arguments[at];
    const bool twoDashes = argument.rfind("--", 0) == 0;
    std::string name = argument.size() > 1 && argument[0] == '-'
                           ? argument.substr(twoDashes ? 2 : 1)
                           : std::string();
    std::string value;
    const size_t equals = twoDashes ? name.find('=') : std::string::npos;
    if (equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
    }
    const DemoOption* option = name.empty() ? nullptr : findOption(name);
    if (option == nullptr || (equals != std::string::npos && option->value == OptionValue::none)) {
        failure = mistake("unknown argument " + quote(argument));
        return 0;
    }
    size_t next = at + 1;
    if (option->value == OptionValue::required && equals == std::string::npos) {
        if (next == arguments.size()) {
            failure = mistake(quote(argument) + " needs " + valueIs(*option));
            return 0;
        }
        value = arguments[next++];
    }
    return takeOption(*option, argument, value, choice, failure) ? next : 0;
}

// The target the options chose. A screen saver gives its hack the window to draw in by
// XSCREENSAVER_WINDOW: with no target named, and with --root, where that window is the virtual
// root. A window id named wins over every target.
DemoArguments chooseTarget(const Choice& choice, const char* screenSaverWindow) {
    const bool rootOrNone = !choice.targetNamed || choice.kind == TargetKind::rootWindow;
    if (choice.hostWindow != 0) return proceed(TargetKind::hostWindow, choice.hostWindow);
    if (rootOrNone && screenSaverWindow != nullptr && screenSaverWindow[0] != '\0') {
        uint64_t window = 0;
        if (!parseWindowId(screenSaverWindow, window)) {
            return stop(1, "kelvarine: XSCREENSAVER_WINDOW is " + quote(screenSaverWindow) +
                               ", not a window id (" + windowIdIs + ")\n");
        }
        return proceed(TargetKind::hostWindow, window);
    }
    return proceed(choice.kind);
}

DemoArguments parseOptions(const std::vector<std::string>& arguments,
                           const std::string& /*programName*/, const char* screenSaverWindow) {
    Choice choice;
    for (size_t at = 0; at < arguments.size();) {
        DemoArguments failure;
        at = readOption(arguments, at, choice, failure);
        if (at == 0) return failure;
    }
    DemoArguments parsed = chooseTarget(choice, screenSaverWindow);
    parsed.display = choice.display;
    parsed.target.backend = choice.backend;
    return withScale(parsed, choice.scale);
}

#elif KELVARINE_PLATFORM_WIN32

bool endsWithScr(const std::string& programName) {
    std::string name = programName;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".scr") == 0;
}

// Windows' grammar: --scale N (or --scale=N) anywhere; of the rest, one option standing alone:
// a long one ("--fullscreen"), or a switch, '/' or '-' and a letter of any case, its window after
// ':' or as the next argument. Anything after it is a mistake.
DemoArguments readOptions(const std::vector<std::string>& arguments, Choice& choice) {
    std::vector<std::string> rest;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument != "--scale" && argument.rfind("--scale=", 0) != 0) {
            rest.push_back(argument);
            continue;
        }
        const DemoOption& scale = *findOption("scale");
        std::string value = argument.size() > 7 ? argument.substr(8) : "";
        if (argument == "--scale") {
            if (at + 1 == arguments.size()) {
                return mistake(quote(argument) + " needs " + valueIs(scale));
            }
            value = arguments[++at];
        }
        DemoArguments failure;
        if (!takeOption(scale, argument, value, choice, failure)) return failure;
    }
    if (rest.empty()) return proceed(TargetKind::ownWindow);
    const std::string& first = rest[0];
    // The options that stand alone, followed by something more: that is the mistake.
    if (rest.size() > 1 && (first == "--help" || first == "--version")) {
        return mistake("unexpected argument " + quote(rest[1]));
    }
    const bool isLong = first.rfind("--", 0) == 0;
    const bool isSwitch = !isLong && first.size() >= 2 && (first[0] == '/' || first[0] == '-');
    const bool glued = isSwitch && first.size() > 2;
    std::string name;  // as the table has it: a long option's word, a switch's letter
    if (isLong) name = first.substr(2);
    if (isSwitch)
        name.assign(1, static_cast<char>(std::tolower(static_cast<unsigned char>(first[1]))));
    const DemoOption* option = name.empty() || name == "scale" ? nullptr : findOption(name);
    // A switch is a letter, a long option a word.
    if (option == nullptr || isLong != (option->name[1] != '\0') ||
        (glued && (first[2] != ':' || option->value == OptionValue::none))) {
        return mistake("unknown argument " + quote(first));
    }
    std::string value = glued ? first.substr(3) : "";
    size_t used = 1;
    if (!glued && option->value != OptionValue::none && rest.size() > 1) value = rest[used++];
    if (rest.size() > used) return mistake("unexpected argument " + quote(rest[used]));
    if (option->value == OptionValue::required && value.empty()) {
        return mistake(quote(first) + " needs " + valueIs(*option));
    }
    DemoArguments failure;
    if (!takeOption(*option, first, value, choice, failure)) return failure;
    return proceed(choice.kind);
}

DemoArguments parseOptions(const std::vector<std::string>& arguments,
                           const std::string& programName, const char* /*screenSaverWindow*/) {
    // A screen saver started with nothing is asked for its settings.
    if (arguments.empty() && endsWithScr(programName)) {
        DemoArguments settings = proceed(TargetKind::ownWindow);
        settings.action = DemoAction::showSettings;
        return settings;
    }
    Choice choice;
    DemoArguments parsed = readOptions(arguments, choice);
    if (parsed.action == DemoAction::end) return parsed;
    if (choice.help) return helpAndEnd();
    if (choice.settings) {
        DemoArguments settings = proceed(TargetKind::ownWindow);
        settings.action = DemoAction::showSettings;
        settings.settingsOwner = choice.settingsOwner;
        return settings;
    }
    if (choice.hostWindow != 0) parsed = proceed(TargetKind::hostWindow, choice.hostWindow);
    return withScale(parsed, choice.scale);
}

#endif

}  // namespace

DemoArguments parseDemoArguments(const std::vector<std::string>& arguments,
                                 const std::string& programName, const char* screenSaverWindow) {
    if (arguments.size() == 1 && arguments[0] == "--help") return helpAndEnd();
    if (arguments.size() == 1 && arguments[0] == "--version") {
        return stop(0, std::string("kelvarine ") + KELVARINE_VERSION + "\n");
    }
    return parseOptions(arguments, programName, screenSaverWindow);
}
