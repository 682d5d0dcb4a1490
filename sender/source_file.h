#pragma once
#include "sender/interfaces.h"

// Files on the local disk, opened read-only and held exclusively while open.
class SystemFileOpener : public ISourceFileOpener {
public:
    std::unique_ptr<ISourceFile> Open(const std::string& path) override;
};

// "Cannot open file "<path>". <reason>", the path shown as DisplayName shows it
std::string CannotOpenMessage(const std::string& path, const std::string& reason);
// "Cannot read file "<path>". <reason>", the path shown as DisplayName shows it
std::string CannotReadMessage(const std::string& path, const std::string& reason);

// For the Windows file, and plain strings so that they are tried anywhere:
// a full path (C:\a\b, or \\server\share\b) as the system takes it beyond
// 260 characters (\\?\C:\a\b, or \\?\UNC\server\share\b). A device
// (\\.\NUL) or a path already so written stays as it is.
std::string ExtendedLengthPath(const std::string& fullPath);
// The system's text for an error without what ends it: the line break and
// the full stop (ASCII, or the ideographic and fullwidth ones of Chinese and
// Japanese texts), since the error box adds a full stop of its own.
std::string TrimmedSystemText(std::string text);
