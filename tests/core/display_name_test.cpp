#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "sender/display_name.h"

namespace {

struct ShownAs {
    const char* what;
    std::string name;
    std::string shown;
};

void PrintTo(const ShownAs& row, std::ostream* out)
{
    *out << row.what;
}

class DisplayNameTest : public ::testing::TestWithParam<ShownAs> {};

TEST_P(DisplayNameTest, ShowsTheNameSafely)
{
    const ShownAs& row = GetParam();
    EXPECT_EQ(DisplayName(row.name), row.shown);
    // A shown name shows as itself: a message built from one may pass again.
    EXPECT_EQ(DisplayName(row.shown), row.shown);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Names, DisplayNameTest,
    ::testing::Values(
        ShownAs{"clean", "/home/ann/firmware v2.bin", "/home/ann/firmware v2.bin"},
        ShownAs{"empty", "", ""},
        ShownAs{"windows path keeps its backslashes", "C:\\Users\\ann\\fw.bin", "C:\\Users\\ann\\fw.bin"},
        ShownAs{"an escape already written out", "a\\x1b[2J", "a\\x1b[2J"},
        ShownAs{"other alphabets", "Jos\xC3\xA9 \xE5\x9B\xBA\xE4\xBB\xB6 \xF0\x9F\x98\x80.bin",
                "Jos\xC3\xA9 \xE5\x9B\xBA\xE4\xBB\xB6 \xF0\x9F\x98\x80.bin"},
        ShownAs{"a forged line", "gone\nCompleted!", "gone\\nCompleted!"},
        ShownAs{"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        ShownAs{"terminal title", "x\x1b]0;owned\x07y", "x\\x1b]0;owned\\x07y"},
        ShownAs{"clear screen", "\x1b[2J", "\\x1b[2J"},
        ShownAs{"NUL inside", "a\0b"s, "a\\x00b"},
        ShownAs{"unit separator and DEL", "\x1f\x7f", "\\x1f\\x7f"},
        ShownAs{"C1 controls, CSI and NEL", "a\xC2\x9B" "2Jb\xC2\x85" "c\xC2\x80\xC2\x9F", "a\\u009b2Jb\\u0085c\\u0080\\u009f"},
        ShownAs{"no-break space is no control", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
        ShownAs{"right-to-left override", "evil\xE2\x80\xAEnib.exe", "evil\\u202enib.exe"},
        ShownAs{"every embedding and override", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
                "\\u202a\\u202b\\u202c\\u202d"},
        ShownAs{"isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
        ShownAs{"marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200e\\u200f\\u061c"},
        ShownAs{"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
        ShownAs{"neighbours of the controls stay", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
                "\\u2029\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        ShownAs{"latin-1 byte", "caf\xE9.bin", "caf\\xe9.bin"},
        ShownAs{"a CSI byte of 8-bit terminals", "\x9b" "2J", "\\x9b2J"},
        ShownAs{"cut short at the end", "a\xE2\x80", "a\\xe2\\x80"},
        ShownAs{"lead without its continuation", "\xC3(", "\\xc3("},
        ShownAs{"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
        ShownAs{"overlong three bytes", "\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
        ShownAs{"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        ShownAs{"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        ShownAs{"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        ShownAs{"stray continuation", "\x80", "\\x80"},
        ShownAs{"bytes no UTF-8 has", "\xFE\xFF", "\\xfe\\xff"}),
    [](const ::testing::TestParamInfo<ShownAs>& row) {
        std::string name;
        for (const char c : std::string(row.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
