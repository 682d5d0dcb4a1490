/*
 * Creates a uniquely named folder under the system's temp directory on construction and removes
 * it, with its contents, on destruction. Copying is deleted, so one object owns that removal. File
 * writes bytes under a name and returns the UTF-8 path, throwing if the write failed. Path and
 * Folder only build UTF-8 strings. FromUtf8 and ToUtf8 pass names through char8_t strings, so
 * their bytes are kept unchanged on each platform.
 */
#pragma once
// A fresh folder per test, removed with everything in it afterwards. Names
// and paths are UTF-8, as the sender takes them on every system.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/common/test_data.h"

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sender-test-XXXXXX").string();
        path_ = Make(pattern);
    }
    ~TempDir()
    {
        // Errors are swallowed so the destructor never throws.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name, const Bytes& data) const
    {
        std::ofstream out(path_ / FromUtf8(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out)  // a test on a file that is not there would fail for the wrong reason
            throw std::runtime_error("cannot write " + Path(name));
        return Path(name);
    }
    std::string Path(const std::string& name) const { return ToUtf8(path_ / FromUtf8(name)); }
    std::string Folder() const { return ToUtf8(path_); }

    static std::filesystem::path FromUtf8(const std::string& utf8)
    {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    }
    static std::string ToUtf8(const std::filesystem::path& path)
    {
        const std::u8string utf8 = path.u8string();
        return std::string(utf8.begin(), utf8.end());
    }

private:
    static std::filesystem::path Make(std::string pattern);
    std::filesystem::path path_;
};

#ifdef _WIN32
#include <random>
inline std::filesystem::path TempDir::Make(std::string pattern)
{
    std::random_device seed;
    // Drops the six placeholder characters and appends a random number in their place.
    pattern.resize(pattern.size() - 6);
    std::filesystem::path path = pattern + std::to_string(seed());
    std::filesystem::create_directories(path);
    return path;
}
#else
#include <stdlib.h>
inline std::filesystem::path TempDir::Make(std::string pattern)
{
    // mkdtemp fills the placeholder in place and creates the folder, so pattern then holds the new
    // path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}
#endif
