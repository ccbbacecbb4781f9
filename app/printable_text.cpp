// SPDX-License-Identifier: MIT
// Escaping of control characters and stray bytes in text to be printed.
#include "app/printable_text.h"

#include <cstddef>
#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence at `at` that encodes a printable character (not a C1
// control, U+0080..U+009F), or 0.
size_t printableSequenceLength(const std::string& text, size_t at) {
    // char may be signed, so bytes from 0x80 up would compare as negative without this cast.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t codePoint = 0;
    // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only begin overlong forms, and
    // leads above 0xF4 pass U+10FFFF; all of these end in the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
        codePoint = codePoint << 6 | (byte(at + i) & 0x3Fu);
    }
    // Indexed by length, this refuses overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
    // Surrogates are refused next.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = codePoint >= smallest[length] && codePoint <= 0x10FFFF &&
                       !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
    // C2 85 is well formed but encodes the control U+0085, so it gives 0 and its bytes are escaped
    // singly, as \xc2\x85.
    return valid && codePoint >= 0xA0 ? length : 0;
}

void appendEscape(std::string& out, unsigned char c) {
    static const char named[] = "abtnvfr";  // \a (7) to \r (13)
    out.push_back('\\');
    if (c >= 7 && c <= 13) {
        out.push_back(named[c - 7]);
    } else if (c == 0x1B) {
        out.push_back('e');
    } else {
        static const char hex[] = "0123456789abcdef";
        out.push_back('x');
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0x0F]);
    }
}

}  // namespace

std::string printableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            ++at;
        } else if (const size_t length = c >= 0x80 ? printableSequenceLength(text, at) : 0) {
            out.append(text, at, length);
            at += length;
        } else {
            appendEscape(out, c);
            // Only one byte is passed, so a valid character right after a stray lead byte is still
            // recognised.
            ++at;
        }
    }
    return out;
}
