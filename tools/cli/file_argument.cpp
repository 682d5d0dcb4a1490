#include "tools/cli/file_argument.h"

#include <filesystem>

std::string ArgumentBytes(const QString& value, int argc, char** argv)
{
    // The last that reads so: the file comes after the options, as a rule.
    for (int i = argc - 1; i > 0; --i)
        if (QString::fromLocal8Bit(argv[i]) == value)
            return argv[i];
    return value.toStdString();
}

std::string FullPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path full = path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, error);
    return full.empty() || error ? path : full.lexically_normal().native();
}
