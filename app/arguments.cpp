// SPDX-License-Identifier: MIT
// The demo's command line: its few modes, and the words for help, the version and a mistake.
#include "app/arguments.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/common/printable_text.h"

namespace {

#ifdef _WIN32
const char* const usage =
    "usage: kelvarine [--fullscreen | /s | /p HWND | /c | --scale N]\n"
    "\n"
    "Opens the demo's window and animates it until it is closed. With no option the window is\n"
    "the fixed 512 by 512 one, and the music player in music\\ is started beside it.\n"
    "\n"
    "  --fullscreen  the demo over the whole screen, the picture scaled; Escape ends it\n"
    "  /s            the screen saver: over the whole screen, no music; a key, a click or a\n"
    "                move of the mouse ends it\n"
    "  /p HWND       the screen saver's preview, inside the window HWND\n"
    "  /c            the screen saver's settings: there are none\n"
    "  --scale N     the demo's window N times as large (N from 1 to 8), band and picture\n"
    "                scaled with it; auto: N from the monitor's DPI\n"
    "  /?, --help    this text\n"
    "  --version     the version\n";

#else
const char* const usage =
    "usage: kelvarine [--fullscreen | --root | --window-id ID | --window] [--scale N]\n"
    "                 [--display DISPLAY] [--backend x11|wayland]\n"
    "\n"
    "Opens the demo's window and animates it until it is closed. With no option the window is\n"
    "the fixed 512 by 512 one, and the music player in music/ is started beside it. Every option\n"
    "takes one dash or two, and --name=VALUE for one with a value; of the modes the last wins,\n"
    "and --window-id wins over them all, as with XScreenSaver's hacks.\n"
    "\n"
    "  --fullscreen      the demo's window over the whole screen, the picture scaled; Escape\n"
    "                    or any close ends it\n"
    "  --window          the demo's own fixed window, as with no option\n"
    "  --scale N         the demo's own window N times as large (N from 1 to 8), band and\n"
    "                    picture scaled with it; auto: N from the screen's resolution (Xft.dpi,\n"
    "                    else the monitor's size)\n"
    "  --root            draw on the root window, as a screen saver's hack: no window of its\n"
    "                    own, no music; SIGTERM, SIGINT or SIGHUP ends it, by that signal.\n"
    "                    With XSCREENSAVER_WINDOW set, that window stands for the root\n"
    "  --window-id ID    draw into the window ID (decimal or 0x hex) of another program, as a\n"
    "                    screen saver's hack; it ends when that window goes. With no mode and\n"
    "                    XSCREENSAVER_WINDOW set, that window\n"
    "  --display DISPLAY the X display to open, in place of DISPLAY's\n"
    "  --backend NAME    the window system: x11 or wayland (KELVARINE_BACKEND=NAME does the\n"
    "                    same); by default Wayland where a compositor answers on\n"
    "                    WAYLAND_DISPLAY, else X11. --root and --window-id are X11's\n"
    "  --fps, --no-fps, --install, --noinstall, --mono, --pair, --visual NAME\n"
    "                    what every hack accepts; taken and ignored (the picture is always\n"
    "                    drawn in the target's own visual, in colour, without a frame rate)\n"
    "  --help            this text\n"
    "  --version         the version\n";

#endif

DemoArguments proceed(TargetKind kind, uint64_t window = 0) {
    WindowTarget target = ownFixedWindow();
    target.kind = kind;
    target.hostWindow = window;
    return DemoArguments{DemoAction::run, target, "", 0, ""};
}

DemoArguments stop(int exitCode, const std::string& output) {
    DemoArguments arguments = proceed(TargetKind::ownWindow);
    arguments.action = DemoAction::end;
    arguments.exitCode = exitCode;
    arguments.output = output;
    return arguments;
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

// A window id in decimal or 0x hex; false for anything else.
bool parseWindowId(const std::string& text, uint64_t& window) {
    if (text.empty() || text.size() > 20) return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) return false;
    uint64_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && std::isxdigit(static_cast<unsigned char>(c))) {
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        } else {
            return false;
        }
        const uint64_t base = hex ? 16 : 10;
        if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / base) return false;
        value = value * base + static_cast<uint64_t>(digit);
    }
    window = value;
    return value != 0;
}

// A factor of --scale: 1 to largestScale, or "auto" (autoScale); false for anything else.
bool parseScale(const std::string& text, int32_t& scale) {
    if (text == "auto") {
        scale = autoScale;
        return true;
    }
    if (text.size() != 1 || text[0] < '1' || text[0] - '0' > largestScale) return false;
    scale = text[0] - '0';
    return true;
}

DemoArguments notAScale(const std::string& value) {
    return mistake(quote(value) + " is not a scale (1 to " + std::to_string(largestScale) +
                   ", or auto)");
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

#ifdef _WIN32
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWithScr(const std::string& programName) {
    const std::string name = lower(programName);
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".scr") == 0;
}

// Windows' options that stand alone, followed by something more: that is the mistake.
bool isLoneWindowsOption(const std::string& argument) {
    return argument == "--fullscreen" || argument == "--help" || argument == "--version" ||
           argument == "/?" || argument == "-?";
}

DemoArguments parseWindows(const std::vector<std::string>& arguments,
                           const std::string& programName) {
    if (arguments.size() == 1 && (arguments[0] == "/?" || arguments[0] == "-?")) {
        return stop(0, usage);
    }
    if (arguments.size() > 1 && isLoneWindowsOption(arguments[0])) {
        return mistake("unexpected argument " + quote(arguments[1]));
    }
    if (arguments.empty()) {
        if (endsWithScr(programName)) {
            DemoArguments settings = proceed(TargetKind::ownWindow);
            settings.action = DemoAction::showSettings;
            return settings;
        }
        return proceed(TargetKind::ownWindow);
    }
    const std::string& first = arguments[0];
    if (first == "--fullscreen" && arguments.size() == 1) return proceed(TargetKind::fullScreen);
    if (first.size() >= 2 && (first[0] == '/' || first[0] == '-') && first[1] != '-') {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(first[1])));
        // The window may follow after a colon, or as the next argument.
        std::string window = first.size() > 2 && first[2] == ':' ? first.substr(3) : "";
        const bool glued = first.size() > 2;
        if (glued && first[2] != ':') return mistake("unknown argument " + quote(first));
        size_t used = 1;
        if (!glued && arguments.size() > 1 && letter != 's') window = arguments[used++];
        if (arguments.size() > used)
            return mistake("unexpected argument " + quote(arguments[used]));
        uint64_t parent = 0;
        switch (letter) {
            case 's':
                if (glued) return mistake("unknown argument " + quote(first));
                return proceed(TargetKind::saverWindow);
            case 'p':
                if (!parseWindowId(window, parent)) {
                    return mistake(quote(first) + " needs the preview's window (a number)");
                }
                return proceed(TargetKind::hostWindow, parent);
            case 'c': {
                // The settings' message belongs to the window that asked for them, if any.
                DemoArguments settings =
                    proceed(TargetKind::ownWindow, parseWindowId(window, parent) ? parent : 0);
                settings.action = DemoAction::showSettings;
                return settings;
            }
            default:
                break;
        }
    }
    return mistake("unknown argument " + quote(first));
}

#else
// The options of the X11 forms: XScreenSaver's hack interface and the options every hack takes.
enum class OptionEffect { root, ownWindow, fullscreen, windowId, display, scale, backend, ignored };
struct X11Option {
    const char* name;  // without its dashes
    OptionEffect effect;
    const char* valueIs;  // what its value must be, for the message when it is missing; null
                          // when it takes none
};
constexpr X11Option x11Options[] = {
    {"root", OptionEffect::root, nullptr},
    {"window", OptionEffect::ownWindow, nullptr},
    {"fullscreen", OptionEffect::fullscreen, nullptr},
    {"window-id", OptionEffect::windowId, "a window id"},
    {"display", OptionEffect::display, "a display name"},
    {"scale", OptionEffect::scale, "a factor from 1 to 8, or auto"},
    {"backend", OptionEffect::backend, "x11 or wayland"},
    {"fps", OptionEffect::ignored, nullptr},
    {"no-fps", OptionEffect::ignored, nullptr},
    {"install", OptionEffect::ignored, nullptr},
    {"noinstall", OptionEffect::ignored, nullptr},
    {"mono", OptionEffect::ignored, nullptr},
    {"pair", OptionEffect::ignored, nullptr},
    {"visual", OptionEffect::ignored, "a visual name"},
};

// X window ids are 32-bit values.
constexpr uint64_t largestX11WindowId = UINT32_MAX;

bool parseX11WindowId(const std::string& text, uint64_t& window) {
    return parseWindowId(text, window) && window <= largestX11WindowId;
}

const X11Option* findX11Option(const std::string& name) {
    for (const X11Option& option : x11Options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// What the options chose: the last mode named, the window id, the display.
struct X11Choice {
    OptionEffect mode = OptionEffect::ignored;  // ignored: no mode named
    uint64_t windowId = 0;
    std::string display;
    int32_t scale = 0;  // 0: none asked for
    WindowSystem system = WindowSystem::chosen;
};

// Takes the option at `arguments[at]` (and its value) into `choice`; the index of the next
// argument, or 0 with `failure` set.
size_t takeX11Option(const std::vector<std::string>& arguments, size_t at, X11Choice& choice,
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
    const X11Option* option = name.empty() ? nullptr : findX11Option(name);
    if (option == nullptr || (equals != std::string::npos && option->valueIs == nullptr)) {
        failure = mistake("unknown argument " + quote(argument));
        return 0;
    }
    size_t next = at + 1;
    if (option->valueIs != nullptr && equals == std::string::npos) {
        if (next == arguments.size()) {
            failure = mistake(quote(argument) + " needs " + option->valueIs);
            return 0;
        }
        value = arguments[next++];
    }
    switch (option->effect) {
        case OptionEffect::windowId:
            if (!parseX11WindowId(value, choice.windowId)) {
                failure =
                    mistake(quote(value) + " is not a window id (decimal or 0x hex, 32 bits)");
                return 0;
            }
            break;
        case OptionEffect::display:
            if (value.empty()) {
                failure = mistake(quote(argument) + " needs a display name");
                return 0;
            }
            choice.display = value;
            break;
        case OptionEffect::scale:
            if (!parseScale(value, choice.scale)) {
                failure = notAScale(value);
                return 0;
            }
            break;
        case OptionEffect::backend:
            if (value != "x11" && value != "wayland") {
                failure = mistake(quote(value) + " is not a window system (x11 or wayland)");
                return 0;
            }
            choice.system = value == "x11" ? WindowSystem::x11 : WindowSystem::wayland;
            break;
        case OptionEffect::ignored:
            break;
        default:
            choice.mode = option->effect;
            break;
    }
    return next;
}

DemoArguments parseX11(const std::vector<std::string>& arguments, const char* screenSaverWindow) {
    X11Choice choice;
    for (size_t at = 0; at < arguments.size();) {
        DemoArguments failure;
        at = takeX11Option(arguments, at, choice, failure);
        if (at == 0) return failure;
    }
    DemoArguments parsed = proceed(TargetKind::ownWindow);
    // A screen saver gives its hack the window to draw in by XSCREENSAVER_WINDOW: with no mode
    // named, and with --root, where that window is the virtual root.
    const bool rootOrNone =
        choice.mode == OptionEffect::root || choice.mode == OptionEffect::ignored;
    const bool screenSaverGives = choice.windowId == 0 && rootOrNone &&
                                  screenSaverWindow != nullptr && screenSaverWindow[0] != '\0';
    if (choice.windowId != 0) {
        parsed = proceed(TargetKind::hostWindow, choice.windowId);
    } else if (screenSaverGives) {
        uint64_t window = 0;
        if (!parseX11WindowId(screenSaverWindow, window)) {
            return stop(1, "kelvarine: XSCREENSAVER_WINDOW is " + quote(screenSaverWindow) +
                               ", not a window id (decimal or 0x hex, 32 bits)\n");
        }
        parsed = proceed(TargetKind::hostWindow, window);
    } else if (choice.mode == OptionEffect::root) {
        parsed = proceed(TargetKind::rootWindow);
    } else if (choice.mode == OptionEffect::fullscreen) {
        parsed = proceed(TargetKind::fullScreen);
    }
    parsed.display = choice.display;
    parsed.target.system = choice.system;
    return withScale(parsed, choice.scale);
}

#endif

}  // namespace

DemoArguments parseDemoArguments(const std::vector<std::string>& arguments,
                                 const std::string& programName, const char* screenSaverWindow) {
    if (arguments.size() == 1 && arguments[0] == "--help") return stop(0, usage);
    if (arguments.size() == 1 && arguments[0] == "--version") {
        return stop(0, std::string("kelvarine ") + KELVARINE_VERSION + "\n");
    }
#ifndef _WIN32
    (void)programName;
    return parseX11(arguments, screenSaverWindow);
#else
    (void)screenSaverWindow;
    // Windows: --scale N (or --scale=N) anywhere, the rest as the screen saver's forms.
    std::vector<std::string> rest;
    int32_t scale = 0;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument != "--scale" && argument.rfind("--scale=", 0) != 0) {
            rest.push_back(argument);
            continue;
        }
        std::string value = argument.size() > 7 ? argument.substr(8) : "";
        if (argument == "--scale") {
            if (at + 1 == arguments.size()) {
                return mistake("'--scale' needs a factor from 1 to 8, or auto");
            }
            value = arguments[++at];
        }
        if (!parseScale(value, scale)) return notAScale(value);
    }
    if (scale != 0 && rest.empty()) return withScale(proceed(TargetKind::ownWindow), scale);
    return withScale(parseWindows(rest, programName), scale);
#endif
}
