#include "sender/source_file.h"

#include "sender/display_name.h"

std::string CannotOpenMessage(const std::string& path, const std::string& reason)
{
    return "Cannot open file \"" + DisplayName(path) + "\". " + reason;
}

std::string CannotReadMessage(const std::string& path, const std::string& reason)
{
    return "Cannot read file \"" + DisplayName(path) + "\". " + reason;
}

std::string ExtendedLengthPath(const std::string& fullPath)
{
    if (fullPath.starts_with("\\\\?\\") || fullPath.starts_with("\\\\.\\"))
        return fullPath;
    if (fullPath.starts_with("\\\\"))
        return "\\\\?\\UNC\\" + fullPath.substr(2);
    if (fullPath.size() >= 3 && fullPath[1] == ':' && fullPath[2] == '\\')
        return "\\\\?\\" + fullPath;
    return fullPath;  // not a full path: left to the system
}

std::string TrimmedSystemText(std::string text)
{
    static const std::string stops[] = {".", "\xE3\x80\x82" /* U+3002 */, "\xEF\xBC\x8E" /* U+FF0E */};
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
            text.pop_back();
            trimmed = true;
        }
        for (const std::string& stop : stops)
            if (text.ends_with(stop)) {
                text.resize(text.size() - stop.size());
                trimmed = true;
            }
    }
    return text;
}
