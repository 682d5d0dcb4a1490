#pragma once
// A fresh folder per test, removed with everything in it afterwards.
#include <filesystem>
#include <fstream>
#include <string>

#include "fakes.h"

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sender-test-XXXXXX").string();
        path_ = Make(pattern);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name, const Bytes& data) const
    {
        const std::string path = (path_ / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return path;
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    static std::filesystem::path Make(std::string pattern);
    std::filesystem::path path_;
};

#ifdef _WIN32
#include <random>
inline std::filesystem::path TempDir::Make(std::string pattern)
{
    std::random_device seed;
    pattern.resize(pattern.size() - 6);
    std::filesystem::path path = pattern + std::to_string(seed());
    std::filesystem::create_directories(path);
    return path;
}
#else
#include <stdlib.h>
inline std::filesystem::path TempDir::Make(std::string pattern)
{
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}
#endif
