#include <gtest/gtest.h>

#include "tests/common/error_of.h"
#include "sender/errors.h"
#include "sender/source_file.h"
#include "tests/common/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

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

TEST(SourceFile, ReadsAtAnyOffsetAndAsksTheSizeAfresh)
{
    TempDir dir;
    const std::string path = dir.File("data", Counting(20));
    SystemFileOpener files;
    auto file = files.Open(path);
    EXPECT_EQ(file->Path(), path);
    EXPECT_EQ(file->Size(), 20u);
    std::uint8_t buffer[14] = {};
    EXPECT_EQ(file->ReadAt(0, buffer, 14), 14u);
    EXPECT_EQ(buffer[13], 13);
    EXPECT_EQ(file->ReadAt(6, buffer, 3), 3u);  // no position of its own
    EXPECT_EQ(buffer[0], 6);
    EXPECT_EQ(file->ReadAt(14, buffer, 14), 6u);
    EXPECT_EQ(buffer[5], 19);
    EXPECT_EQ(file->ReadAt(20, buffer, 14), 0u);
    std::ofstream grow(TempDir::FromUtf8(path), std::ios::binary | std::ios::app);
#ifdef _WIN32
    // Held without sharing: nobody else may write to it.
    EXPECT_FALSE(grow.is_open());
#else
    grow.put(20);
    grow.close();
    EXPECT_EQ(file->Size(), 21u);
    EXPECT_EQ(file->ReadAt(14, buffer, 14), 7u);
    EXPECT_EQ(buffer[6], 20);
#endif
}

TEST(SourceFile, NamesInAnyAlphabet)
{
    TempDir dir;
    SystemFileOpener files;
    for (const char* name : {"Jos\xC3\xA9.bin", "\xE5\x9B\xBA\xE4\xBB\xB6.bin", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB 1.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name, Counting(5));
        auto file = files.Open(path);
        EXPECT_EQ(file->Path(), path);
        EXPECT_EQ(file->Size(), 5u);
        EXPECT_TRUE(file->IsNamedBy(path));
        const std::string missing = dir.Path(std::string("missing ") + name);
        EXPECT_TRUE(StartsWith(OpenError(missing), "Cannot open file \"" + missing + "\". ")) << OpenError(missing);
    }
}

#ifndef _WIN32
// Only regular files: a FIFO would wait for a writer (for good, with none),
// and a device or a kernel file has no size to announce.
TEST(SourceFile, OnlyRegularFilesOpen)
{
    TempDir dir;
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::vector<std::string> paths = {fifo, "/proc/self/fd/" + std::to_string(pipeEnds[0]),  // as /dev/stdin from a pipe
                                      "/dev/null", "/dev/zero"};
#ifdef __linux__
    paths.insert(paths.end(), {"/proc/version", "/sys/kernel/uevent_seqnum"});
#endif
    for (const std::string& path : paths) {
        if (!std::filesystem::exists(path))
            continue;
        EXPECT_EQ(OpenError(path), "Cannot open file \"" + path + "\". Not a regular file");
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    // A link to a regular file is that file.
    const std::string target = dir.File("target", Counting(3));
    std::filesystem::create_symlink(target, dir.Path("link"));
    EXPECT_EQ(OpenError(dir.Path("link")), "opened");
}
#endif

#ifdef _WIN32
// Only files on a disk: a device such as NUL has no size to announce.
TEST(SourceFile, OnlyFilesOnADiskOpen)
{
    EXPECT_EQ(OpenError("NUL"), "Cannot open file \"NUL\". Not a regular file");
}
#endif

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
    const std::string path = dir.File("held", Counting(3));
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
    const std::string path = dir.File("f", Counting(3));
    const std::string other = dir.File("g", Counting(3));
    SystemFileOpener files;
    auto file = files.Open(path);
    EXPECT_TRUE(file->IsNamedBy(path));
    EXPECT_FALSE(file->IsNamedBy(other));
    EXPECT_FALSE(file->IsNamedBy(dir.Path("missing")));
#ifndef _WIN32  // a held file cannot be removed or replaced on Windows
    std::filesystem::create_symlink(path, dir.Path("link"));
    std::filesystem::create_hard_link(path, dir.Path("hard"));
    EXPECT_TRUE(file->IsNamedBy(dir.Path("link")));
    EXPECT_TRUE(file->IsNamedBy(dir.Path("hard")));
    EXPECT_TRUE(file->IsNamedBy(dir.Path("./f")));
    std::filesystem::remove(path);
    EXPECT_FALSE(file->IsNamedBy(path));
    dir.File("f", Counting(3));
    EXPECT_FALSE(file->IsNamedBy(path));
#endif
}

}  // namespace
