// SPDX-License-Identifier: MIT
// Text from outside made safe to print (app/printable_text.h): what is escaped and what is kept.
#include "app/printable_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(PrintableText, EscapesControlCharactersAndStrayBytesAndKeepsTheRest) {
    const struct {
        std::string text, printed;
    } cases[] = {
        {"plain /path/to/music", "plain /path/to/music"},
        {"\x1b]0;x\a\x1b[2J", "\\e]0;x\\a\\e[2J"},
        {"a\nb\rc\td\x7f", "a\\nb\\rc\\td\\x7f"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"\b\f\v\x01\x1f", "\\b\\f\\v\\x01\\x1f"},
        {"\xce\xbc\xce\xbf\xcf\x85\xcf\x83\xce\xb9\xce\xba\xce\xae \xe9\x9f\xb3\xe6\xa5\xbd "
         "\xf0\x9f\x8e\xb5",
         "\xce\xbc\xce\xbf\xcf\x85\xcf\x83\xce\xb9\xce\xba\xce\xae \xe9\x9f\xb3\xe6\xa5\xbd "
         "\xf0\x9f\x8e\xb5"},
        // C1 controls (U+009B is a CSI to some terminals), bytes that are not UTF-8, an overlong
        // form, a cut sequence and a surrogate.
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b"
         "2J"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"end\xe6\xa5", "end\\xe6\\xa5"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(printableText(c.text), c.printed);
    }
}
