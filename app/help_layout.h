// SPDX-License-Identifier: MIT
// A program's help as data, laid out for where it is read: a console, at most 79 columns with
// the options in a column, or a message box, which wraps its lines itself in a proportional font
// and so gets no columns at all.
#pragma once

#include <span>
#include <string>

struct HelpOption {
    const char* names;  // as typed, e.g. "/p HWND" or "/?, --help"
    const char* text;   // what it does, one sentence without its full stop
};

struct HelpText {
    const char* usage;                        // the usage line
    std::span<const char* const> paragraphs;  // what the program does, a paragraph each
    std::span<const HelpOption> options;
};

// The widest line a console shows without wrapping it (an 80-column console wraps at the 80th).
constexpr size_t consoleColumns = 79;

// The usage line, the paragraphs wrapped at consoleColumns, then one line an option, its text in
// a column after the names and wrapped under itself; blank lines between the three.
std::string consoleHelp(const HelpText& help);
// The same words for a message box: the usage line, each paragraph on one line, and each option
// on one line as "names: text"; blank lines between the three.
std::string messageHelp(const HelpText& help);
// `text` broken at its spaces into lines of at most `width` characters, each line after the first
// indented by `indent` spaces, the first beginning after `used` characters already on its line.
// A word longer than a line stands on a line of its own.
std::string wrapText(const std::string& text, size_t width, size_t indent, size_t used);
