#include <gtest/gtest.h>

#include "tests/common/error_of.h"
#include "sender/errors.h"
#include "sender/source_file.h"
#include "tests/common/temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include <thread>
#else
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

// What the Windows file opens, written out as plain strings.
TEST(SourceFile, LongPathsAsTheSystemTakesThem)
{
    const struct {
        const char* full;
        const char* systems;
    } cases[] = {
        {"C:\\Users\\a\\f.bin", "\\\\?\\C:\\Users\\a\\f.bin"},
        {"c:\\", "\\\\?\\c:\\"},
        {"\\\\server\\share\\f.bin", "\\\\?\\UNC\\server\\share\\f.bin"},
        {"\\\\?\\C:\\f.bin", "\\\\?\\C:\\f.bin"},                  // already long
        {"\\\\?\\UNC\\server\\s\\f", "\\\\?\\UNC\\server\\s\\f"},  // already long
        {"\\\\.\\NUL", "\\\\.\\NUL"},                                  // a device
        {"\\\\.\\COM3", "\\\\.\\COM3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtendedLengthPath(c.full), c.systems) << c.full;
}

TEST(SourceFile, SystemTextsEndWithoutTheirFullStop)
{
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"The system cannot find the file specified.\r\n", "The system cannot find the file specified"},
        {"Access is denied. ", "Access is denied"},
        {"\xE7\xB3\xBB\xE7\xBB\x9F\xE6\x89\xBE\xE4\xB8\x8D\xE5\x88\xB0\xE6\x8C\x87\xE5\xAE\x9A\xE7\x9A\x84"
         "\xE6\x96\x87\xE4\xBB\xB6\xE3\x80\x82\r\n",  // Chinese: 。
         "\xE7\xB3\xBB\xE7\xBB\x9F\xE6\x89\xBE\xE4\xB8\x8D\xE5\x88\xB0\xE6\x8C\x87\xE5\xAE\x9A\xE7\x9A\x84"
         "\xE6\x96\x87\xE4\xBB\xB6"},
        {"\xE3\x82\xA2\xE3\x82\xAF\xE3\x82\xBB\xE3\x82\xB9\xE3\x81\x8C\xE6\x8B\x92\xE5\x90\xA6\xE3\x81\x95"
         "\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82 \r\n",  // Japanese: 。 and a space
         "\xE3\x82\xA2\xE3\x82\xAF\xE3\x82\xBB\xE3\x82\xB9\xE3\x81\x8C\xE6\x8B\x92\xE5\x90\xA6\xE3\x81\x95"
         "\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F"},
        {"\xE6\x8B\x92\xE5\x90\xA6\xEF\xBC\x8E\r\n", "\xE6\x8B\x92\xE5\x90\xA6"},  // fullwidth ．
        {"v1.2", "v1.2"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimmedSystemText(c.text), c.trimmed) << c.text;
}

#ifdef _WIN32
// Wine has no 260-character limit: what shows here is that the path is made
// full before it is written long (relative, with / and ..).
TEST(SourceFile, OpensLongAndRelativePaths)
{
    TempDir dir;
    std::string folder = dir.Folder();
    while (folder.size() < 300) {
        folder += "\\" + std::string(40, 'd');
        ASSERT_TRUE(CreateDirectoryW(TempDir::FromUtf8(ExtendedLengthPath(folder)).c_str(), nullptr)) << folder;
    }
    const std::string path = folder + "\\long.bin";
    {
        const HANDLE out = CreateFileW(TempDir::FromUtf8(ExtendedLengthPath(path)).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(out, INVALID_HANDLE_VALUE);
        DWORD wrote = 0;
        WriteFile(out, "abc", 3, &wrote, nullptr);
        CloseHandle(out);
    }
    SystemFileOpener files;
    auto file = files.Open(path);
    EXPECT_EQ(file->Path(), path);
    EXPECT_EQ(file->Size(), 3u);
    EXPECT_TRUE(file->IsNamedBy(path));
    file.reset();

    const std::string beside = dir.File("near.bin", Counting(4));
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(TempDir::FromUtf8(dir.Folder()).c_str()));
    auto relative = files.Open("./sub/../near.bin");
    EXPECT_EQ(relative->Size(), 4u);
    EXPECT_TRUE(relative->IsNamedBy(beside));
    EXPECT_TRUE(relative->IsNamedBy(dir.Folder() + "/near.bin"));
    relative.reset();
    SetCurrentDirectoryW(before);  // so that the folder can go
}

// A file that another program holds for a moment (a virus scanner, the
// indexer) opens once it lets go; one that stays held gives the open error.
TEST(SourceFile, WaitsForAMomentaryHolder)
{
    TempDir dir;
    const std::string path = dir.File("just built", Counting(3));
    const HANDLE held = CreateFileW(TempDir::FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread scanner([held] {
        Sleep(150);
        CloseHandle(held);
    });
    EXPECT_EQ(OpenError(path), "opened");
    scanner.join();

    const HANDLE kept = CreateFileW(TempDir::FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(kept, INVALID_HANDLE_VALUE);
    const std::string message = OpenError(path);
    EXPECT_TRUE(StartsWith(message, "Cannot open file \"" + path + "\". ")) << message;
    CloseHandle(kept);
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
