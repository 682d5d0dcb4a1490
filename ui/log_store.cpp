#include "ui/log_store.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-16 units of the valid UTF-8 in [begin, end).
template <class It>
std::size_t Units(It begin, It end)
{
    std::size_t n = 0;
    for (; begin != end; ++begin) {
        const auto b = static_cast<unsigned char>(*begin);
        n += (b & 0xC0) == 0x80 ? 0 : b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// The length of the well-formed sequence at the start of bytes, or 0 when it
// is ill-formed.
std::size_t SequenceAt(std::string_view bytes)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < low || b > high)
            return 0;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

// The starts of the lines after each '\n' in bytes, which begin at offset.
template <class Starts>
void AddLineStarts(Starts& starts, std::string_view bytes, std::size_t offset)
{
    const char* const end = bytes.data() + bytes.size();
    for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p)
        starts.push_back(offset + static_cast<std::size_t>(p - bytes.data()) + 1);
}

}  // namespace

LogStore::LogStore() : starts_{0} {}

std::string LogStore::Mended(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out += bytes[i++];
            continue;
        }
        // A byte of an ill-formed sequence is one U+FFFD each, as Qt has it.
        const std::size_t length = SequenceAt(bytes.substr(i));
        out.append(length > 0 ? bytes.substr(i, length) : Replacement);
        i += std::max<std::size_t>(length, 1);
    }
    return out;
}

int LogStore::Utf16Length(std::string_view utf8)
{
    return static_cast<int>(Units(utf8.begin(), utf8.end()));
}

std::size_t LogStore::LineEnd(int line) const
{
    return line + 1 < LineCount() ? LineBegin(line + 1) - 1 : text_.size();
}

std::string LogStore::Line(int line) const
{
    const auto begin = text_.begin() + static_cast<std::ptrdiff_t>(LineBegin(line));
    return std::string(begin, begin + static_cast<std::ptrdiff_t>(LineEnd(line) - LineBegin(line)));
}

int LogStore::LineLength(int line) const
{
    const auto begin = text_.begin();
    return static_cast<int>(Units(begin + static_cast<std::ptrdiff_t>(LineBegin(line)),
                                  begin + static_cast<std::ptrdiff_t>(LineEnd(line))));
}

std::string LogStore::Text() const
{
    return std::string(text_.begin(), text_.end());
}

std::string LogStore::Text(LogPosition from, LogPosition to) const
{
    return std::string(text_.begin() + static_cast<std::ptrdiff_t>(ByteAt(from)),
                       text_.begin() + static_cast<std::ptrdiff_t>(ByteAt(to)));
}

LogPosition LogStore::End() const
{
    return {LineCount() - 1, LineLength(LineCount() - 1)};
}

// A column inside a character (between a surrogate pair's halves) is after it.
std::size_t LogStore::ByteAt(LogPosition position) const
{
    const std::size_t begin = LineBegin(position.line);
    const std::size_t end = LineEnd(position.line);
    const auto column = static_cast<std::size_t>(std::max(position.column, 0));
    if (wide_ == 0)
        return begin + std::min(column, end - begin);
    std::size_t at = begin;
    for (std::size_t units = 0; at < end && units < column;) {
        const auto b = static_cast<unsigned char>(text_[at]);
        units += b >= 0xF0 ? 2 : 1;
        at += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
    return at;
}

void LogStore::Append(std::string_view lines)
{
    std::string mended;
    if (!IsAscii(lines)) {
        mended = Mended(lines);
        lines = mended;
        wide_ += lines.size() - Units(lines.begin(), lines.end());
    }
    if (!text_.empty()) {
        text_.push_back('\n');
        starts_.push_back(text_.size());
    }
    const std::size_t offset = text_.size();
    text_.insert(text_.end(), lines.begin(), lines.end());
    AddLineStarts(starts_, lines, offset);
}

void LogStore::Assign(std::string_view text)
{
    text_.clear();
    starts_.assign(1, 0);
    wide_ = 0;
    Append(text);
}

LogPosition LogStore::Replace(LogPosition from, LogPosition to, std::string_view text)
{
    std::string mended;
    if (!IsAscii(text)) {
        mended = Mended(text);
        text = mended;
    }
    const std::size_t begin = ByteAt(from);
    const std::size_t end = ByteAt(to);
    const auto first = text_.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = text_.begin() + static_cast<std::ptrdiff_t>(end);
    if (wide_ > 0)
        wide_ -= (end - begin) - Units(first, last);
    wide_ += text.size() - Units(text.begin(), text.end());
    text_.insert(text_.erase(first, last), text.begin(), text.end());

    // The lines within the range go, one comes for each '\n' put in; those
    // after move by what the text grew.
    std::vector<std::size_t> added;
    AddLineStarts(added, text, begin);
    const auto firstLine = starts_.begin() + from.line + 1;
    const auto lastLine = starts_.begin() + to.line + 1;
    for (auto it = lastLine; it != starts_.end(); ++it)
        *it = *it - end + begin + text.size();
    starts_.insert(starts_.erase(firstLine, lastLine), added.begin(), added.end());

    if (added.empty())
        return {from.line, from.column + Utf16Length(text)};
    return {from.line + static_cast<int>(added.size()), Utf16Length(text.substr(text.rfind('\n') + 1))};
}

std::size_t LogStore::OffsetOf(LogPosition position) const
{
    const std::size_t at = ByteAt(position);
    if (wide_ == 0)
        return at;
    return Units(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at));
}

LogPosition LogStore::PositionAt(std::size_t offset) const
{
    offset = std::min(offset, Utf16Size());
    if (wide_ == 0) {
        const auto line = static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
        return {line, static_cast<int>(offset - LineBegin(line))};
    }
    // The line whose start is the last at or before offset, counting as we go.
    int line = 0;
    std::size_t units = 0;
    for (std::size_t at = 0; at < text_.size() && units < offset; ++at) {
        const auto b = static_cast<unsigned char>(text_[at]);
        if (b == '\n') {
            ++line;
            units += 1;
        } else if ((b & 0xC0) != 0x80) {
            units += b >= 0xF0 ? 2 : 1;
        }
    }
    return {line, static_cast<int>(std::min<std::size_t>(offset - OffsetOf({line, 0}), static_cast<std::size_t>(LineLength(line))))};
}
