// SPDX-License-Identifier: MIT
// The command line on Windows: the screen saver's switches (/s, /p HWND, /c: any case, '-' for
// '/', ':' before the window), the long options, and a program named *.scr started with nothing,
// asked for its settings.
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include "app/arguments_internal.h"
#include "app/help_layout.h"

namespace {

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

// clang-format off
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
// clang-format on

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
                return mistake(quote(argument) + " needs " + scale.valueIs);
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
        return mistake(quote(first) + " needs " + option->valueIs);
    }
    DemoArguments failure;
    if (!takeOption(*option, first, value, choice, failure)) return failure;
    return proceed(choice.kind);
}

}  // namespace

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

std::span<const DemoOption> platformOptions() { return options; }

DemoArguments helpAndEnd() {
    DemoArguments arguments = stop(0, consoleHelp(windowsHelp));
    arguments.message = messageHelp(windowsHelp);
    return arguments;
}

uint64_t largestWindowId() { return UINT64_MAX; }  // a window handle

DemoArguments notAWindow(const DemoOption& option, const std::string& typed,
                         const std::string& /*value*/) {
    return mistake(quote(typed) + " needs " + option.valueIs);
}

// Windows has no --backend.
bool takeBackend(const std::string& value, Choice& /*choice*/, DemoArguments& failure) {
    failure = mistake("unknown argument " + quote(value));
    return false;
}
