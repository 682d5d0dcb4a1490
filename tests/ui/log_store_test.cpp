// The log's store of lines on its own, without Qt: what goes in, how it is
// cut into lines, and how UTF-16 columns and offsets find their bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/log_store.h"

namespace {

std::vector<std::string> Lines(const LogStore& store)
{
    std::vector<std::string> lines;
    for (int i = 0; i < store.LineCount(); ++i)
        lines.push_back(store.Line(i));
    return lines;
}

// "\xC3\xA9" is é (one UTF-16 unit, two bytes), "\xE5\x9B\xBA" 固 (one, three),
// "\xF0\x9F\x98\x80" an emoji (a surrogate pair, four).
constexpr const char* Wide = "J\xC3\xA9\xE5\x9B\xBA\xF0\x9F\x98\x80!";

}  // namespace

TEST(LogStore, AppendsBelowTheLastLine)
{
    struct Case {
        const char* name;
        std::vector<std::string> appends;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"nothing yet", {}, {""}},
        {"into the empty first line", {"one"}, {"one"}},
        {"several at once", {"a\nb\nc"}, {"a", "b", "c"}},
        {"one batch below another", {"a\nb", "c"}, {"a", "b", "c"}},
        {"an empty line", {"a", ""}, {"a", ""}},
        {"nothing into nothing", {""}, {""}},
        {"empty lines inside", {"\n\n"}, {"", "", ""}},
        {"an empty line, then text into it is not", {"", "x"}, {"x"}},
    };
    for (const Case& c : cases) {
        LogStore store;
        for (const std::string& a : c.appends)
            store.Append(a);
        EXPECT_EQ(Lines(store), c.lines) << c.name;
        std::string joined;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            joined += (i ? "\n" : "") + c.lines[i];
        EXPECT_EQ(store.Text(), joined) << c.name;
        EXPECT_EQ(store.Empty(), joined.empty()) << c.name;
    }
}

TEST(LogStore, MendsIllFormedUtf8AsQtDecodesIt)
{
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"ASCII", "abc", "abc"},
        {"well-formed, every length", Wide, Wide},
        {"a stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
        {"a byte never in UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"a sequence cut short, a mark a byte", "a\xE5\x9B" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        {"cut short at the end", "a\xF0\x9F\x98", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong form, a mark a byte", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a newline ends a cut sequence", "\xE5\n", "\xEF\xBF\xBD\n"},
        {"a wide character after a cut one", "\xE5\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogStore::Mended(c.in), c.out) << c.name;
        LogStore store;
        store.Append(c.in);
        EXPECT_EQ(store.Text(), c.out) << c.name;
    }
}

TEST(LogStore, ColumnsCountUtf16Units)
{
    LogStore store;
    store.Append(std::string("ab\n") + Wide + "\n");
    EXPECT_EQ(store.LineLength(0), 2);
    EXPECT_EQ(store.LineLength(1), 6);  // J é 固 and a pair, !
    EXPECT_EQ(store.LineLength(2), 0);
    EXPECT_EQ(store.End(), (LogPosition{2, 0}));
    const struct {
        LogPosition from;
        LogPosition to;
        std::string text;
    } cases[] = {
        {{1, 0}, {1, 1}, "J"},
        {{1, 1}, {1, 2}, "\xC3\xA9"},
        {{1, 2}, {1, 3}, "\xE5\x9B\xBA"},
        {{1, 3}, {1, 5}, "\xF0\x9F\x98\x80"},
        {{1, 3}, {1, 4}, "\xF0\x9F\x98\x80"},  // inside the pair is after it
        {{1, 5}, {1, 6}, "!"},
        {{1, 6}, {1, 99}, ""},                 // past the end is the end
        {{0, 1}, {1, 1}, "b\nJ"},
        {{0, 0}, {2, 0}, std::string("ab\n") + Wide + "\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.Text(c.from, c.to), c.text) << c.from.line << ":" << c.from.column;
}

TEST(LogStore, ReplacesARangeAndSaysWhereTheTextEnds)
{
    struct Case {
        const char* name;
        std::string before;
        LogPosition from;
        LogPosition to;
        std::string text;
        std::string after;
        LogPosition end;
    };
    const Case cases[] = {
        {"typed in the middle", "ab", {0, 1}, {0, 1}, "X", "aXb", {0, 2}},
        {"typed after a wide character", "J\xC3\xA9", {0, 2}, {0, 2}, "s", "J\xC3\xA9s", {0, 3}},
        {"a wide character typed", "ab", {0, 1}, {0, 1}, "\xE5\x9B\xBA", "a\xE5\x9B\xBA" "b", {0, 2}},
        {"a pair typed counts two", "ab", {0, 1}, {0, 1}, "\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80" "b", {0, 3}},
        {"a line split", "abcd", {0, 2}, {0, 2}, "\n", "ab\ncd", {1, 0}},
        {"lines pasted", "ab", {0, 1}, {0, 1}, "1\n2\n\xC3\xA9" "3", "a1\n2\n\xC3\xA9" "3b", {2, 2}},
        {"lines joined", "ab\ncd\nef", {0, 1}, {2, 1}, "", "af", {0, 1}},
        {"a newline deleted", "ab\ncd", {0, 2}, {1, 0}, "", "abcd", {0, 2}},
        {"everything", "ab\ncd", {0, 0}, {1, 2}, "", "", {0, 0}},
        {"a range across wide characters", Wide, {0, 1}, {0, 5}, "-", "J-!", {0, 2}},
        {"the lines after move along", "a\nb\nc\nd", {1, 0}, {1, 1}, "xyz\nw", "a\nxyz\nw\nc\nd", {2, 1}},
    };
    for (const Case& c : cases) {
        LogStore store;
        store.Assign(c.before);
        EXPECT_EQ(store.Replace(c.from, c.to, c.text), c.end) << c.name;
        EXPECT_EQ(store.Text(), c.after) << c.name;
        // The lines agree with the text, so the starts moved right.
        std::string joined;
        for (int i = 0; i < store.LineCount(); ++i)
            joined += (i ? "\n" : "") + store.Line(i);
        EXPECT_EQ(joined, c.after) << c.name;
        // Appending after an edit still finds the end.
        store.Append("tail");
        EXPECT_EQ(store.Line(store.LineCount() - 1), "tail") << c.name;
    }
}

// Accessibility counts the whole text in UTF-16 units, a '\n' one each.
TEST(LogStore, OffsetsOverTheWholeText)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<LogPosition, std::size_t>> places;
        std::size_t size;
    };
    const Case cases[] = {
        {"ASCII", "ab\n\ncde", {{{0, 0}, 0}, {{0, 2}, 2}, {{1, 0}, 3}, {{2, 0}, 4}, {{2, 3}, 7}}, 7},
        {"wide characters", std::string("a\xC3\xA9\n") + Wide,
         {{{0, 1}, 1}, {{0, 2}, 2}, {{1, 0}, 3}, {{1, 3}, 6}, {{1, 5}, 8}, {{1, 6}, 9}},
         9},
        {"empty", "", {{{0, 0}, 0}}, 0},
    };
    for (const Case& c : cases) {
        LogStore store;
        store.Assign(c.text);
        EXPECT_EQ(store.Utf16Size(), c.size) << c.name;
        for (const auto& [position, offset] : c.places) {
            EXPECT_EQ(store.OffsetOf(position), offset) << c.name << " " << offset;
            EXPECT_EQ(store.PositionAt(offset), position) << c.name << " " << offset;
        }
        EXPECT_EQ(store.PositionAt(c.size + 10), store.End()) << c.name;
    }
}

// The count of wide bytes follows every edit: an edit that takes the last
// wide character away makes offsets bytes again, and they must still agree.
TEST(LogStore, OffsetsStayRightThroughEdits)
{
    LogStore store;
    store.Append("one\ntw\xC3\xA9");
    store.Append("three");
    EXPECT_EQ(store.OffsetOf({2, 0}), 8u);
    store.Replace({1, 2}, {1, 3}, "o");
    EXPECT_EQ(store.Utf16Size(), 13u);
    EXPECT_EQ(store.OffsetOf({2, 0}), 8u);
    EXPECT_EQ(store.PositionAt(8), (LogPosition{2, 0}));
    store.Replace({0, 0}, {0, 0}, "\xF0\x9F\x98\x80");
    EXPECT_EQ(store.OffsetOf({2, 0}), 10u);
    EXPECT_EQ(store.PositionAt(10), (LogPosition{2, 0}));
    EXPECT_EQ(store.PositionAt(2), (LogPosition{0, 2}));
}
