// SPDX-License-Identifier: MIT
// The two layouts of a program's help.
#include "app/help_layout.h"

#include <algorithm>

namespace {

constexpr size_t optionIndent = 2;   // before the names
constexpr size_t optionGap = 2;      // at least, between the names and their text
constexpr size_t widestColumn = 20;  // names longer than this put their text on the next line

}  // namespace

// Fills each line greedily, word by word. Runs of spaces count as one break, and leading or
// trailing spaces vanish. The result carries no final newline, which the caller adds.
std::string wrapText(const std::string& text, size_t width, size_t indent, size_t used) {
    std::string lines;
    size_t column = used;
    // True even when `used` is above 0, so the first word gets no space before it and is never
    // moved to the next line.
    bool lineEmpty = true;
    size_t start = 0;
    // With <= an empty text makes one harmless pass; after the last word start becomes size + 1,
    // which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const size_t length = end - start;
        if (length > 0) {
            // The 1 is the joining space: at width 79 and column 75, a word of 3 still fits (79),
            // one of 4 wraps.
            if (!lineEmpty && column + 1 + length > width) {
                lines += '\n';
                lines.append(indent, ' ');
                column = indent;
                lineEmpty = true;
            }
            if (!lineEmpty) {
                lines += ' ';
                ++column;
            }
            lines.append(text, start, length);
            column += length;
            lineEmpty = false;
        }
        start = end + 1;
    }
    return lines;
}

std::string consoleHelp(const HelpText& help) {
    std::string text = std::string(help.usage) + "\n\n";
    for (const char* paragraph : help.paragraphs) {
        text += wrapText(paragraph, consoleColumns, 0, 0) + "\n";
    }
    size_t namesWidth = 0;
    for (const HelpOption& option : help.options) {
        namesWidth = std::max(namesWidth, std::string(option.names).size());
    }
    // Longest names of 10 give column 14; of 30, capped at 20, column 24.
    const size_t column = optionIndent + std::min(namesWidth, widestColumn) + optionGap;
    text += "\n";
    for (const HelpOption& option : help.options) {
        // (appended piece by piece: GCC 12 warns wrongly on a string built of its parts with +)
        text.append(optionIndent, ' ');
        text += option.names;
        size_t used = optionIndent + std::string(option.names).size();
        // At column 24, names of 20 characters (used 22) share the line with their text, names of
        // 21 do not. This also keeps the unsigned `column - used` below from wrapping round.
        if (used + optionGap > column) {
            text += '\n';
            used = 0;
        }
        text.append(column - used, ' ');
        text += wrapText(option.text, consoleColumns, column, column);
        text += '\n';
    }
    return text;
}

std::string messageHelp(const HelpText& help) {
    std::string text = std::string(help.usage) + "\n\n";
    for (const char* paragraph : help.paragraphs) text += std::string(paragraph) + "\n";
    text += "\n";
    for (const HelpOption& option : help.options) {
        text += option.names;
        text += ": ";
        text += option.text;
        text += '\n';
    }
    return text;
}
