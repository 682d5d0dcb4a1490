#include <gtest/gtest.h>

#include "errors.h"
#include "source_file.h"
#include "temp_dir.h"

namespace {

std::string OpenError(const std::string& path)
{
    SystemFileOpener files;
    const auto error = ErrorOf([&] { files.Open(path); });
    if (!error)
        return "opened";
    EXPECT_EQ(error->kind, ErrorKind::FileOpen);
    return error->message;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

TEST(SourceFile, ReadsInOrderAndAsksTheSizeAfresh)
{
    TempDir dir;
    const std::string path = dir.File("data", Iota(20));
    SystemFileOpener files;
    auto file = files.Open(path);
    EXPECT_EQ(file->Path(), path);
    EXPECT_EQ(file->Size(), 20u);
    std::uint8_t buffer[14] = {};
    EXPECT_EQ(file->Read(buffer, 14), 14u);
    EXPECT_EQ(buffer[13], 13);
    std::ofstream grow(path, std::ios::binary | std::ios::app);
#ifdef _WIN32
    // Held without sharing: nobody else may write to it.
    EXPECT_FALSE(grow.is_open());
#else
    grow.put(20);
    grow.close();
    EXPECT_EQ(file->Size(), 21u);
    EXPECT_EQ(file->Read(buffer, 14), 7u);
    EXPECT_EQ(buffer[6], 20);
    EXPECT_EQ(file->Read(buffer, 14), 0u);
#endif
}

TEST(SourceFile, OpenErrorsNameThePathAndTheReason)
{
    TempDir dir;
    const std::string missing = dir.Path("missing");
#ifdef _WIN32
    EXPECT_TRUE(StartsWith(OpenError(missing), "Cannot open file \"" + missing + "\". ")) << OpenError(missing);
#else
    EXPECT_EQ(OpenError(missing), "Cannot open file \"" + missing + "\". No such file or directory");
    const std::string folder = dir.Path("");
    EXPECT_EQ(OpenError(folder), "Cannot open file \"" + folder + "\". Is a directory");
#endif
}

TEST(SourceFile, HeldUntilReleased)
{
    TempDir dir;
    const std::string path = dir.File("held", Iota(3));
    SystemFileOpener files;
    auto first = files.Open(path);
    const std::string message = OpenError(path);
    EXPECT_TRUE(StartsWith(message, "Cannot open file \"" + path + "\". ")) << message;
    EXPECT_GT(message.size(), ("Cannot open file \"" + path + "\". ").size()) << "no reason given";
    first.reset();
    EXPECT_EQ(OpenError(path), "opened");
}

// What lets the sender tell a restart of its own file from a new file at
// the same path.
TEST(SourceFile, KnowsWhetherAPathStillNamesIt)
{
    TempDir dir;
    const std::string path = dir.File("f", Iota(3));
    const std::string other = dir.File("g", Iota(3));
    SystemFileOpener files;
    auto file = files.Open(path);
    EXPECT_TRUE(file->IsNamedBy(path));
    EXPECT_FALSE(file->IsNamedBy(other));
    EXPECT_FALSE(file->IsNamedBy(dir.Path("missing")));
#ifndef _WIN32  // a held file cannot be removed or replaced on Windows
    std::filesystem::remove(path);
    EXPECT_FALSE(file->IsNamedBy(path));
    dir.File("f", Iota(3));
    EXPECT_FALSE(file->IsNamedBy(path));
#endif
}

}  // namespace
