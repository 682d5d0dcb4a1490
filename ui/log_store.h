#pragma once
// The log's text: every line in one UTF-8 store beside a store of where each
// line starts, a line's bytes, its newline and 8 bytes a line however long
// the log grows. Both grow by fixed pieces, so a long log is never copied
// whole to grow and never needs twice its size on the way. Standard C++ only:
// the box over it is Qt's, the text is not.
#include <compare>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// A place in the text: a line and a UTF-16 offset within that line, as the
// box and Qt count characters.
struct LogPosition {
    int line = 0;
    int column = 0;
    friend auto operator<=>(const LogPosition&, const LogPosition&) = default;
};

class LogStore {
public:
    LogStore();

    int LineCount() const { return static_cast<int>(starts_.size()); }
    bool Empty() const { return text_.empty(); }
    std::string Line(int line) const;  // its bytes, without the '\n'
    int LineLength(int line) const;    // in UTF-16 units
    std::string Text() const;          // every line, joined by '\n'
    std::string Text(LogPosition from, LogPosition to) const;
    LogPosition End() const;

    // Adds lines joined by '\n' below the last line (into the first line when
    // the store is empty).
    void Append(std::string_view lines);
    // Text with '\n' between its lines, in place of everything.
    void Assign(std::string_view text);
    // Puts text in place of [from, to) and returns where it ends.
    LogPosition Replace(LogPosition from, LogPosition to, std::string_view text);

    // A position as a UTF-16 offset over the whole text (a '\n' is one), and
    // back: as accessibility counts. Walks the text only when it holds a
    // character beyond ASCII.
    std::size_t OffsetOf(LogPosition position) const;
    LogPosition PositionAt(std::size_t offset) const;
    std::size_t Utf16Size() const { return text_.size() - wide_; }

    // Bytes as valid UTF-8: each byte of an ill-formed sequence becomes a
    // U+FFFD, as Qt decodes it, so that offsets in bytes and in characters agree.
    static std::string Mended(std::string_view bytes);
    static int Utf16Length(std::string_view utf8);

private:
    std::size_t LineBegin(int line) const { return starts_[static_cast<std::size_t>(line)]; }
    std::size_t LineEnd(int line) const;  // before its '\n'
    std::size_t ByteAt(LogPosition position) const;

    std::deque<char> text_;           // every line, joined by '\n', valid UTF-8
    std::deque<std::size_t> starts_;  // where each line begins in text_
    std::size_t wide_ = 0;            // bytes beyond one a UTF-16 unit: 0 while all ASCII
};
