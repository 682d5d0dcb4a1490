#pragma once
#include "sender/interfaces.h"

// Files on the local disk, opened read-only and held exclusively while open.
class SystemFileOpener : public ISourceFileOpener {
public:
    std::unique_ptr<ISourceFile> Open(const std::string& path) override;
};

// "Cannot open file "<path>". <reason>"
std::string CannotOpenMessage(const std::string& path, const std::string& reason);
// "Cannot read file "<path>". <reason>"
std::string CannotReadMessage(const std::string& path, const std::string& reason);
