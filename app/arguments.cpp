// SPDX-License-Identifier: MIT
// The demo's command line: this platform's options as one table (its file: arguments_linux.cpp or
// arguments_win32.cpp, with its grammar and its words for help), each option's value taken and
// checked here by one number helper, and the words for the version and a mistake.
#include "app/arguments.h"

#include <cctype>
#include <string>

#include "app/arguments_internal.h"
#include "app/printable_text.h"

// Turns option values into checked results and builds the DemoArguments that the command line ends
// in. parseDemoArguments answers a lone --help or --version and passes the rest to the platform's
// parseOptions, which calls back here: findOption for the row, takeOption to store the value in a
// Choice, proceed and withScale for the result. A failure is a finished DemoArguments from stop,
// mostly by way of mistake, marked end so that callers can return it unchanged.
DemoArguments proceed(TargetKind kind, uint64_t window) {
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

bool parseNumber(const std::string& text, bool hexAllowed, uint64_t lowest, uint64_t largest,
                 uint64_t& number) {
    const bool hex =
        hexAllowed && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // The limit of 20 characters counts the whole text, 0x and leading zeros included; UINT64_MAX
    // has 20 decimal digits. A bare 0x is too short to count as hex and fails below at its x.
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
        // Tested before multiplying, as unsigned arithmetic would wrap silently. In decimal, with
        // value at 1844674407370955161, a digit 5 gives exactly UINT64_MAX and passes; for a 6 the
        // quotient is one lower and the text is refused.
        if (value > (UINT64_MAX - digit) / base) return false;
        value = value * base + digit;
    }
    if (value < lowest || value > largest) return false;
    // Written only on success, so a refused text leaves the caller's number as it was.
    number = value;
    return true;
}

bool parseWindowId(const std::string& text, uint64_t& window) {
    // Starting at 1 keeps 0 free to mean no window in Choice.
    return parseNumber(text, true, 1, largestWindowId(), window);
}

namespace {

// A factor of --scale: one digit from 1 to largestScale, or "auto" (autoScale).
bool parseScale(const std::string& text, int32_t& scale) {
    if (text == "auto") {
        scale = autoScale;
        return true;
    }
    uint64_t factor = 0;
    // The length test refuses 04, which parseNumber alone would read as 4.
    if (text.size() != 1 || !parseNumber(text, false, 1, largestScale, factor)) return false;
    scale = static_cast<int32_t>(factor);
    return true;
}

}  // namespace

bool takeOption(const DemoOption& option, const std::string& typed, const std::string& value,
                Choice& choice, DemoArguments& failure) {
    switch (option.effect) {
        case OptionEffect::chooseTarget:
            choice.targetNamed = true;
            // A later target overwrites this, so --root --window leaves ownWindow; targetNamed
            // tells that from the same kind by default.
            choice.kind = option.kind;
            return true;
        case OptionEffect::hostWindow:
            if (parseWindowId(value, choice.hostWindow)) return true;
            failure = notAWindow(option, typed, value);
            return false;
        case OptionEffect::display:
            // On Linux, --display= gets this far with an empty value.
            if (value.empty()) {
                failure = mistake(quote(typed) + " needs " + option.valueIs);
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
            return takeBackend(value, choice, failure);
        case OptionEffect::settings:
            // The settings' message belongs to the window that asked for them, if any.
            choice.settings = true;
            // A missing or unreadable window is no failure: the settings are still chosen, with
            // owner 0.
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
    for (const DemoOption& option : platformOptions()) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

DemoArguments withScale(DemoArguments parsed, int32_t scale) {
    // An ended result passes through, so the words of an earlier mistake are kept.
    if (scale == 0 || parsed.action == DemoAction::end) return parsed;
    // On Linux the kind may come from XSCREENSAVER_WINDOW, so --scale 2 alone is refused when that
    // names a window.
    if (parsed.target.kind != TargetKind::ownWindow) {
        return mistake("'--scale' sizes the demo's own fixed window only");
    }
    parsed.target.scale = scale;
    return parsed;
}

DemoArguments parseDemoArguments(const std::vector<std::string>& arguments,
                                 const std::string& programName, const char* screenSaverWindow) {
    if (arguments.size() == 1 && arguments[0] == "--help") return helpAndEnd();
    if (arguments.size() == 1 && arguments[0] == "--version") {
        return stop(0, std::string("kelvarine ") + KELVARINE_VERSION + "\n");
    }
    return parseOptions(arguments, programName, screenSaverWindow);
}
