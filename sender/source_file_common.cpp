#include "sender/source_file.h"

std::string CannotOpenMessage(const std::string& path, const std::string& reason)
{
    return "Cannot open file \"" + path + "\". " + reason;
}

std::string CannotReadMessage(const std::string& path, const std::string& reason)
{
    return "Cannot read file \"" + path + "\". " + reason;
}
