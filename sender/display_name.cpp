#include "sender/display_name.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at the start of s, and its
// code point, or 0 when it is none (a stray byte, an overlong form, a
// surrogate, beyond U+10FFFF, cut short).
std::size_t Sequence(std::string_view s, char32_t& code)
{
    const auto lead = static_cast<std::uint8_t>(s[0]);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, lowest = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(s[i]);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Characters that change how the text around them is laid out, though
// none of them shows: the bidirectional embeddings, overrides and
// isolates, the marks, and the separators that break a line.
bool Invisible(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C || c == 0x2028 || c == 0x2029;
}

std::string Hex(const char* format, unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string DisplayName(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    while (!name.empty()) {
        char32_t code = 0;
        const std::size_t length = Sequence(name, code);
        if (length == 0) {
            shown += Hex("\\x%02x", static_cast<std::uint8_t>(name[0]));
            name.remove_prefix(1);
            continue;
        }
        if (code == '\n')
            shown += "\\n";
        else if (code == '\r')
            shown += "\\r";
        else if (code == '\t')
            shown += "\\t";
        else if (code < 0x20 || code == 0x7F)
            shown += Hex("\\x%02x", static_cast<unsigned>(code));
        else if ((code >= 0x80 && code <= 0x9F) || Invisible(code))
            shown += Hex("\\u%04x", static_cast<unsigned>(code));
        else
            shown.append(name.substr(0, length));
        name.remove_prefix(length);
    }
    return shown;
}
