// SPDX-License-Identifier: MIT
// The demo's command line: its few modes, and the words for help, the version and a mistake.
#include "app/arguments.h"

#include <cctype>
#include <cstdlib>

namespace {

const char* const x11Usage =
    "usage: kelvarine [--fullscreen | --root | --window-id ID]\n"
    "\n"
    "Opens the demo's window and animates it until it is closed. With no option the window is\n"
    "the fixed 512 by 512 one, and the music player in music/ is started beside it.\n"
    "\n"
    "  --fullscreen      the demo's window over the whole screen, the picture scaled; Escape\n"
    "                    or any close ends it\n"
    "  --root, -root     draw on the root window, as a screen saver's hack: no window of its\n"
    "                    own, no music; SIGTERM, SIGINT or SIGHUP ends it. With\n"
    "                    XSCREENSAVER_WINDOW set, that window stands for the root\n"
    "  --window-id ID, -window-id ID\n"
    "                    draw into the window ID (decimal or 0x hex) of another program, as a\n"
    "                    screen saver's hack; it ends when that window goes. With no option and\n"
    "                    XSCREENSAVER_WINDOW set, that window\n"
    "  --help            this text\n"
    "  --version         the version\n";

const char* const windowsUsage =
    "usage: kelvarine [--fullscreen | /s | /p HWND | /c]\n"
    "\n"
    "Opens the demo's window and animates it until it is closed. With no option the window is\n"
    "the fixed 512 by 512 one, and the music player in music\\ is started beside it.\n"
    "\n"
    "  --fullscreen  the demo over the whole screen, the picture scaled; Escape ends it\n"
    "  /s            the screen saver: over the whole screen, no music; a key, a click or a\n"
    "                move of the mouse ends it\n"
    "  /p HWND       the screen saver's preview, inside the window HWND\n"
    "  /c            the screen saver's settings: there are none\n"
    "  /?, --help    this text\n"
    "  --version     the version\n";

DemoArguments proceed(WindowMode mode, uint64_t window = 0) {
    return DemoArguments{WindowTarget{mode, window},
                         mode == WindowMode::normal || mode == WindowMode::fullscreen, false, -1,
                         ""};
}

DemoArguments stop(int exitCode, const std::string& output) {
    DemoArguments arguments = proceed(WindowMode::normal);
    arguments.exitCode = exitCode;
    arguments.output = output;
    return arguments;
}

// 'text', in quotes (appended piece by piece: GCC 12 warns wrongly on "'" + text).
std::string quote(const std::string& text) {
    std::string quoted(1, '\'');
    quoted.append(text);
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

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWithScr(const std::string& programName) {
    const std::string name = lower(programName);
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".scr") == 0;
}

DemoArguments parseX11(const std::vector<std::string>& arguments, const char* screenSaverWindow) {
    if (arguments.empty()) {
        uint64_t window = 0;
        if (screenSaverWindow != nullptr && parseWindowId(screenSaverWindow, window)) {
            return proceed(WindowMode::foreign, window);
        }
        return proceed(WindowMode::normal);
    }
    const std::string& first = arguments[0];
    if (arguments.size() == 1 && (first == "--root" || first == "-root")) {
        // A screen saver that runs its hacks "on the root" may give them a window of its own as
        // the virtual root.
        uint64_t window = 0;
        if (screenSaverWindow != nullptr && parseWindowId(screenSaverWindow, window)) {
            return proceed(WindowMode::foreign, window);
        }
        return proceed(WindowMode::root);
    }
    if (first == "--window-id" || first == "-window-id") {
        if (arguments.size() < 2) return mistake(quote(first) + " needs a window id");
        uint64_t window = 0;
        if (!parseWindowId(arguments[1], window)) {
            return mistake(quote(arguments[1]) + " is not a window id (decimal or 0x hex)");
        }
        if (arguments.size() > 2) return mistake("unexpected argument " + quote(arguments[2]));
        return proceed(WindowMode::foreign, window);
    }
    if (first.rfind("--window-id=", 0) == 0 && arguments.size() == 1) {
        uint64_t window = 0;
        if (!parseWindowId(first.substr(12), window)) {
            return mistake(quote(first.substr(12)) + " is not a window id (decimal or 0x hex)");
        }
        return proceed(WindowMode::foreign, window);
    }
    if (arguments.size() == 1 && first == "--fullscreen") return proceed(WindowMode::fullscreen);
    if (first == "--root" || first == "-root" || first == "--fullscreen") {
        return mistake("unexpected argument " + quote(arguments[1]));
    }
    return mistake("unknown argument " + quote(first));
}

// Windows' options that stand alone, followed by something more: that is the mistake.
bool isLoneWindowsOption(const std::string& argument) {
    return argument == "--fullscreen" || argument == "--help" || argument == "--version" ||
           argument == "/?" || argument == "-?";
}

DemoArguments parseWindows(const std::vector<std::string>& arguments,
                           const std::string& programName) {
    if (arguments.size() == 1 && (arguments[0] == "/?" || arguments[0] == "-?")) {
        return stop(0, windowsUsage);
    }
    if (arguments.size() > 1 && isLoneWindowsOption(arguments[0])) {
        return mistake("unexpected argument " + quote(arguments[1]));
    }
    if (arguments.empty()) {
        if (endsWithScr(programName)) {
            DemoArguments settings = proceed(WindowMode::normal);
            settings.showSettings = true;
            return settings;
        }
        return proceed(WindowMode::normal);
    }
    const std::string& first = arguments[0];
    if (first == "--fullscreen" && arguments.size() == 1) return proceed(WindowMode::fullscreen);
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
                return proceed(WindowMode::screenSaver);
            case 'p':
                if (!parseWindowId(window, parent)) {
                    return mistake(quote(first) + " needs the preview's window (a number)");
                }
                return proceed(WindowMode::preview, parent);
            case 'c': {
                // The settings' message belongs to the window that asked for them, if any.
                DemoArguments settings =
                    proceed(WindowMode::normal, parseWindowId(window, parent) ? parent : 0);
                settings.showSettings = true;
                return settings;
            }
            default:
                break;
        }
    }
    return mistake("unknown argument " + quote(first));
}

}  // namespace

DemoArguments parseDemoArguments(const std::vector<std::string>& arguments,
                                 const std::string& programName, const char* screenSaverWindow,
                                 ArgumentForms forms) {
    if (arguments.size() == 1 && arguments[0] == "--help") {
        return stop(0, forms == ArgumentForms::x11 ? x11Usage : windowsUsage);
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        return stop(0, std::string("kelvarine ") + KELVARINE_VERSION + "\n");
    }
    return forms == ArgumentForms::x11 ? parseX11(arguments, screenSaverWindow)
                                       : parseWindows(arguments, programName);
}
