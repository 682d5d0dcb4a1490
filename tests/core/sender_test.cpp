#include <gtest/gtest.h>

#include <algorithm>

#include "sender/TFileSender.h"
#include "tests/common/block_stream.h"
#include "tests/common/error_of.h"
#include "tests/core/fakes.h"
#include "sender/source_file.h"
#include "tests/common/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

using Events = std::vector<std::string>;

// The writes after the size header are whole blocks, one a write, each the
// next from first on with no repeat, and carry the first sent bytes of file.
void ExpectBlocks(const std::vector<Bytes>& writes, const Bytes& file, std::uint8_t first, std::size_t sent)
{
    BlockStream stream(file, first);
    for (std::size_t b = 1; b < writes.size(); ++b) {
        ASSERT_EQ(writes[b].size(), BlockSize) << "block " << b;
        const std::optional<std::string> fault = stream.Take(writes[b]);
        ASSERT_FALSE(fault) << *fault;
    }
    EXPECT_EQ(stream.Repeats(), 0u);
    EXPECT_EQ(stream.Sent(), sent);
}

// A sender of its own with its port and view: a test's, or one table row's.
struct Rig {
    Rig() : sender(port, view) {}
    explicit Rig(ISourceFileOpener& files) : sender(port, view, files) {}

    // Device bytes arrive, and the port announces all that wait in one event.
    void Reply(const std::string& bytes)
    {
        port.input += bytes;
        sender.HandleReply(port.input.size());
    }
    // Events since the last call.
    Events Take()
    {
        Events out(trace.events.begin() + static_cast<std::ptrdiff_t>(seen), trace.events.end());
        seen = trace.events.size();
        return out;
    }

    Trace trace;
    RecordingPort port{trace};
    RecordingView view{trace};
    TFileSender sender;
    std::size_t seen = 0;
};

class SenderTest : public ::testing::Test, protected Rig {
protected:
    // Answers "N" until the sender logs "Completed!"; returns how many it took.
    int RunToCompletion(int limit = 1000000)
    {
        for (int n = 1; n <= limit; ++n) {
            Reply("N");
            if (view.log.back() == "Completed!")
                return n;
        }
        return -1;
    }

    TempDir dir;
};

TEST_F(SenderTest, CompleteExchangeOfTwentyBytes)
{
    const std::string path = dir.File("twenty.bin", Counting(20));
    sender.StartTransfer(path);
    EXPECT_EQ(Take(), (Events{"log " + path, "log 20 Bytes", "open", "log Connected!", "write 14 00 00 00",
                              "log 20  0  0  0"}));
    EXPECT_EQ(view.caption, "Sender");

    Reply("N");
    EXPECT_EQ(Take(), (Events{"log Received N", "write 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D A5 00",
                              "caption 14/20"}));
    Reply("N");
    EXPECT_EQ(Take(), (Events{"log Received N", "write 0E 0F 10 11 12 13 00 00 00 00 00 00 00 00 9D 01",
                              "caption 20/20"}));
    EXPECT_FALSE(sender.Completed());  // all sent, but not yet confirmed
    Reply("N");
    EXPECT_EQ(Take(), (Events{"log Received N", "log Completed!"}));
    EXPECT_TRUE(sender.Completed());
    Reply("N");  // completion is confirmed again, every time
    EXPECT_EQ(Take(), (Events{"log Received N", "log Completed!"}));
    EXPECT_EQ(view.caption, "20/20");
    EXPECT_EQ(sender.BytesSent, 20);
    EXPECT_EQ(sender.BlockNo, 2);
}

TEST_F(SenderTest, RepeatSendsTheLastBlockUnchanged)
{
    sender.StartTransfer(dir.File("twenty.bin", Counting(20)));
    Reply("N");
    Reply("N");
    Take();
    Reply("R");
    EXPECT_EQ(Take(), (Events{"write 0E 0F 10 11 12 13 00 00 00 00 00 00 00 00 9D 01", "log R"}));
    Reply("R");
    EXPECT_EQ(Take(), (Events{"write 0E 0F 10 11 12 13 00 00 00 00 00 00 00 00 9D 01", "log R"}));
    EXPECT_EQ(sender.BytesSent, 20);
    EXPECT_EQ(sender.BlockNo, 2);
}

// Blocks, zero fill and the number of "N" replies for files of several sizes.
TEST_F(SenderTest, BlockCountsAndZeroFill)
{
    const struct {
        std::size_t size;
        std::size_t blocks;
        std::size_t lastPayload;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {14, 1, 14}, {15, 2, 1}, {1000, 72, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes data = Counting(c.size);
        const std::uint8_t firstNo = sender.BlockNo;
        port.writes.clear();
        view.caption = "Sender";
        sender.StartTransfer(dir.File("f" + std::to_string(c.size), data));
        EXPECT_EQ(RunToCompletion(), static_cast<int>(c.blocks) + 1);
        ASSERT_EQ(port.writes.size(), c.blocks + 1);
        ExpectBlocks(port.writes, data, firstNo, c.size);
        if (c.blocks > 0) {  // the last block carries the file's rest, then zero fill
            EXPECT_EQ(c.size - (c.blocks - 1) * BlockPayload, c.lastPayload);
        }
        EXPECT_EQ(sender.BytesSent, static_cast<std::int32_t>(c.size));
        EXPECT_EQ(view.caption, c.size == 0 ? "Sender" : std::to_string(c.size) + "/" + std::to_string(c.size));
    }
}

TEST_F(SenderTest, SequenceNumbersWrapAndGoOnAcrossStarts)
{
    sender.StartTransfer(dir.File("big", Bytes(300 * BlockPayload, 0x5A)));
    RunToCompletion();
    ASSERT_EQ(port.writes.size(), 301u);
    for (std::size_t b = 0; b < 300; ++b)
        ASSERT_EQ(port.writes[b + 1][15], static_cast<std::uint8_t>(b)) << "block " << b;
    EXPECT_EQ(sender.BlockNo, 300 % 256);

    port.writes.clear();
    sender.StartTransfer(dir.File("small", Counting(3)));
    Reply("N");
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1][15], 300 % 256);
}

// Several reply bytes read in one batch: only the last one counts.
TEST_F(SenderTest, ReplyBatches)
{
    const struct {
        const char* name;
        std::string before;  // replies answered one by one first
        std::string batch;
        Events expected;
    } cases[] = {
        {"two N send one block", "", "NN",
         {"log Received N", "write 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D A5 00", "caption 14/20"}},
        {"N then R only repeats", "N", "NR", {"write 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D A5 00", "log R"}},
        {"R before the first N: header and twelve zero bytes", "", "R",
         {"write 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "log R"}},
        {"other bytes mean nothing", "", "xN\r\n", {}},
        {"other bytes before N are dropped", "", std::string("\x00\xffN", 3), {"log Received N",
         "write 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D A5 00", "caption 14/20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh state for each case, within one run of the program.
        Rig rig;
        std::string path = dir.File("twenty.bin", Counting(20));
        rig.sender.StartTransfer(path);
        for (char r : c.before)
            rig.Reply(std::string(1, r));
        rig.Take();
        rig.Reply(c.batch);
        EXPECT_EQ(rig.Take(), c.expected);
        rig.sender.CloseTransfer();
    }
}

TEST_F(SenderTest, EventWithNothingToReadDoesNothing)
{
    sender.StartTransfer(dir.File("twenty.bin", Counting(20)));
    Take();
    sender.HandleReply(5);  // announced, but gone by the time it is read
    EXPECT_EQ(Take(), Events{});
}

// What waits on the line at a start answers nothing of the new transfer:
// it is thrown away just before the header goes out, after the port opened.
TEST_F(SenderTest, RepliesLeftWaitingAtAStartAreThrownAway)
{
    const std::string path = dir.File("twenty", Counting(20));
    port.input = "N";  // never announced: it came before the start
    sender.StartTransfer(path);
    EXPECT_EQ(port.inputCleared, 1);
    EXPECT_EQ(port.writes.size(), 1u);
    sender.HandleReply(1);  // an event for what was thrown away reads nothing
    EXPECT_EQ(port.writes.size(), 1u);
    Reply("N");
    EXPECT_EQ(Hex(port.writes.back().data(), 16), "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D A5 00");
}

TEST_F(SenderTest, SecondStartMidTransfer)
{
    const std::string first = dir.File("first", Counting(100));
    sender.StartTransfer(first);
    Reply("N");
    Reply("N");
    Take();
    const std::string second = dir.File("second", Counting(1000));
    sender.StartTransfer(second);
    // The port is open already: no second open.
    EXPECT_EQ(Take(), (Events{"log " + second, "log 1000 Bytes", "log Connected!", "write E8 03 00 00",
                              "log 232  3  0  0"}));
    EXPECT_EQ(sender.BytesSent, 0);
    EXPECT_EQ(sender.BlockNo, 2);
    EXPECT_EQ(view.caption, "28/100");  // a start leaves the caption alone

    // The first file was let go: another sender can have it now.
    Rig other;
    EXPECT_NO_THROW(other.sender.StartTransfer(first));

    Reply("N");
    EXPECT_EQ(Take()[2], "caption 14/1000");
    EXPECT_EQ(port.writes.back()[15], 2);
}

// The file being sent, started again under any of its names, is ours to
// let go, not a file that another program holds.
TEST_F(SenderTest, SameFileUnderAnyName)
{
    const std::string path = dir.File("twice", Counting(20));
    std::vector<std::pair<const char*, std::string>> names = {
        {"the same path", path},
        {"a path through \".\"", dir.Path("./twice")},
    };
#ifndef _WIN32
    std::filesystem::create_symlink(path, dir.Path("symlink"));
    std::filesystem::create_hard_link(path, dir.Path("hardlink"));
    names.emplace_back("a symbolic link", dir.Path("symlink"));
    names.emplace_back("a hard link", dir.Path("hardlink"));
#endif
    for (const auto& [name, again] : names) {
        SCOPED_TRACE(name);
        sender.StartTransfer(path);
        Reply("N");  // mid-transfer
        port.writes.clear();
        ASSERT_NO_THROW(sender.StartTransfer(again));
        EXPECT_EQ(sender.SourceStream->Path(), again);
        RunToCompletion();
        ASSERT_EQ(port.writes.size(), 3u);
        EXPECT_EQ(Hex(port.writes[1].data(), 14), "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D");
    }
}

// Paths are UTF-8 on every system, logged as given.
TEST_F(SenderTest, FileNamesInAnyAlphabet)
{
    for (const char* name : {"Jos\xC3\xA9.bin", "\xE5\x9B\xBA\xE4\xBB\xB6.bin", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB 1.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name, Counting(5));
        Take();
        sender.StartTransfer(path);
        EXPECT_EQ(Take()[0], "log " + path);
        EXPECT_EQ(RunToCompletion(), 2);
        EXPECT_EQ(Hex(port.writes.back().data(), 5), "00 01 02 03 04");
    }
}

#ifndef _WIN32
// On Windows a held file cannot be removed or replaced.
TEST_F(SenderTest, SameFileRebuiltOnDiskSendsTheNewContents)
{
    const std::string path = dir.File("firmware", Bytes(14, 0x11));
    sender.StartTransfer(path);
    RunToCompletion();
    std::filesystem::remove(path);  // a build writes a new file in its place
    dir.File("firmware", Bytes(14, 0x22));
    port.writes.clear();
    sender.StartTransfer(path);
    Reply("N");
    EXPECT_EQ(port.writes.back()[0], 0x22);
}
#endif

// The header announces the transfer's size, and that is what goes out: a
// file that grows sends what was announced and no more; one cut below it is
// an error at the "N" that finds the end, never made-up bytes. Either way
// another program wrote into it, so the transfer never ends "Completed!".
TEST_F(SenderTest, FileShrinksOrGrowsDuringTheTransfer)
{
#ifdef _WIN32
    GTEST_SKIP() << "a held file cannot be changed on Windows";
#endif
    const struct {
        const char* name;
        std::size_t size;
        int before;            // "N" replies before the change
        std::uint64_t newSize; // cut to it, or grown to it
        const char* error;     // the reason at the next "N"; none: it completes
        const char* caption;   // in the end
    } cases[] = {
        {"cut below what was sent", 42, 2, 10, "The file ended at 10 of 42 bytes", "28/42"},
        {"cut to exactly what was sent", 42, 2, 28, "The file ended at 28 of 42 bytes", "28/42"},
        {"cut inside the next block", 42, 1, 20, "The file ended at 20 of 42 bytes", "14/42"},
        {"cut to nothing", 42, 1, 0, "The file ended at 0 of 42 bytes", "14/42"},
        {"grown mid-transfer", 42, 1, 62, nullptr, "42/42"},
        {"grown after a short last block", 20, 2, 28, nullptr, "20/20"},
        {"grown past the largest size", 42, 1, (1ull << 31) + 16, nullptr, "42/42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        TFileSender& fresh = rig.sender;
        const RecordingPort& line = rig.port;
        const RecordingView& shown = rig.view;
        const Bytes original = Counting(c.size);
        const std::string path = dir.File(c.name, original);
        fresh.StartTransfer(path);
        for (int i = 0; i < c.before; ++i)
            rig.Reply("N");
        const std::int32_t sentAtChange = fresh.BytesSent;
        if (c.newSize < c.size || c.newSize > 1000) {
            std::filesystem::resize_file(path, c.newSize);  // a large one stays sparse
        } else {
            std::ofstream grow(path, std::ios::binary | std::ios::app);
            for (std::size_t i = c.size; i < c.newSize; ++i)
                grow.put(static_cast<char>(0xA0 + i));
        }
        const std::size_t writes = line.writes.size();
        if (c.error) {
            for (int attempt = 0; attempt < 2; ++attempt) {  // and again at a later "N"
                EXPECT_EQ(ErrorOf([&] { rig.Reply("N"); }),
                          (Caught{ErrorKind::FileRead, "Cannot read file \"" + path + "\". " + c.error}));
                EXPECT_EQ(shown.log.back(), "Received N");
            }
            EXPECT_EQ(line.writes.size(), writes) << "nothing goes out";
            EXPECT_EQ(fresh.BytesSent, sentAtChange);
            EXPECT_FALSE(fresh.Completed());
        } else {
            // What was announced goes out, and the "N" after it tells no success.
            while (static_cast<std::size_t>(fresh.BytesSent) < c.size && line.writes.size() < 100)
                rig.Reply("N");
            EXPECT_EQ(ErrorOf([&] { rig.Reply("N"); }),
                      (Caught{ErrorKind::FileRead,
                              "Cannot read file \"" + path + "\". The file changed during the transfer"}));
            EXPECT_NE(shown.log.back(), "Completed!");
            EXPECT_FALSE(fresh.Completed());
            EXPECT_EQ(fresh.BytesSent, static_cast<std::int32_t>(c.size));
        }
        EXPECT_EQ(shown.caption, c.caption);
        // Every block that went out is sound and carries the file's bytes as
        // they were: none past the announced size, none made up.
        ASSERT_GE(line.writes.size(), 1u);
        ExpectBlocks(line.writes, original, 0, static_cast<std::size_t>(fresh.BytesSent));
    }
}

#ifndef _WIN32
// Cut, then written back before the next "N": the transfer goes on where it
// stood, with no byte skipped, but cannot end in a success: the device may
// have bytes of both versions.
TEST_F(SenderTest, FileCutAndWrittenBackGoesOnWhereItStood)
{
    const std::string path = dir.File("rebuilt", Counting(42));
    sender.StartTransfer(path);
    Reply("N");
    std::filesystem::resize_file(path, 10);
    EXPECT_THROW(Reply("N"), TransferError);
    dir.File("rebuilt", Counting(42));  // the same file, truncated and written again
    Take();
    Reply("N");
    EXPECT_EQ(Take()[1], "write 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B E1 01");
    Reply("N");
    EXPECT_EQ(view.caption, "42/42");
    EXPECT_THROW(Reply("N"), TransferError);
    EXPECT_FALSE(sender.Completed());
}

// Another program writes into the held file at the same size (the lock is
// advisory): the device got a mix, so the "N" that would end the transfer
// raises an error instead. An editor that saves a new file over it by a
// rename leaves the held file as it was, and the transfer completes.
TEST_F(SenderTest, AFileWrittenDuringTheTransferNeverCompletes)
{
    const struct {
        const char* name;
        void (*change)(const std::string& path);
        bool completes;
    } cases[] = {
        {"written in place, same size",
         [](const std::string& path) {
             std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(30);
             f.put(0x55);
         },
         false},
        {"its time set back after the write",
         [](const std::string& path) {
             struct stat before {};
             ::stat(path.c_str(), &before);
             std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
             f.put(0x55);
             f.close();
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         },
         false},
        {"a new file renamed over it",
         [](const std::string& path) {
             std::ofstream(path + ".new", std::ios::binary) << std::string(42, 'x');
             std::filesystem::rename(path + ".new", path);
         },
         true},
        {"only read meanwhile", [](const std::string& path) { std::ifstream(path).get(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const std::string path = dir.File(c.name, Counting(42));
        rig.sender.StartTransfer(path);
        rig.Reply("N");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a coarse clock still moves
        c.change(path);
        rig.Reply("N");
        rig.Reply("N");
        EXPECT_EQ(rig.view.caption, "42/42");
        if (c.completes) {
            rig.Reply("N");
            EXPECT_TRUE(rig.sender.Completed());
        } else {
            EXPECT_EQ(ErrorOf([&] { rig.Reply("N"); }),
                      (Caught{ErrorKind::FileRead,
                              "Cannot read file \"" + path + "\". The file changed during the transfer"}));
            EXPECT_FALSE(rig.sender.Completed());
            EXPECT_EQ(rig.view.log.back(), "Received N");
        }
    }
}
#endif

TEST_F(SenderTest, CloseReleasesPortAndFile)
{
    const std::string path = dir.File("f", Counting(20));
    sender.StartTransfer(path);
    sender.CloseTransfer();
    EXPECT_FALSE(port.open);
    EXPECT_EQ(sender.SourceStream, nullptr);
    Rig other;
    EXPECT_NO_THROW(other.sender.StartTransfer(path));
    sender.CloseTransfer();  // nothing open: nothing happens
}

#ifndef _WIN32
// A name from outside can forge log lines, drive a terminal or be no UTF-8
// at all: the log and the messages show it escaped, and the file is still
// opened by its real name.
TEST_F(SenderTest, NamesAreShownEscapedAndOpenedAsTheyAre)
{
    const struct {
        std::string name, shown;
    } rows[] = {
        {"gone\nCompleted!", "gone\\nCompleted!"},
        {"t\x1b]0;owned\x07\x1b[2J\rx", "t\\x1b]0;owned\\x07\\x1b[2J\\rx"},
        {"evil\xE2\x80\xAEnib.exe", "evil\\u202enib.exe"},
        {"caf\xE9.bin", "caf\\xe9.bin"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        const std::string path = dir.Folder() + "/" + row.name;
        const std::string shown = dir.Folder() + "/" + row.shown;
        {
            std::ofstream out(path, std::ios::binary);
            out << "12345";
        }
        Take();
        sender.StartTransfer(path);
        EXPECT_EQ(Take()[0], "log " + shown);
        EXPECT_EQ(RunToCompletion(), 2);
        EXPECT_EQ(Hex(port.writes.back().data(), 5), "31 32 33 34 35");
        const auto error = ErrorOf([&] { sender.StartTransfer(path + "\n.missing"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "Cannot open file \"" + shown + "\\n.missing\". No such file or directory");
    }
}
#endif

// --- Failures, and what the log holds after each ---------------------------

class SenderFailureTest : public SenderTest {
protected:
    // Runs a start that must fail; returns its message.
    std::string FailingStart(const std::string& path, ErrorKind kind)
    {
        const auto error = ErrorOf([&] { sender.StartTransfer(path); });
        if (!error) {
            ADD_FAILURE() << "no error";
            return {};
        }
        EXPECT_EQ(error->kind, kind);
        return error->message;
    }
    // A transfer of "running" part-way through, to see that failures leave it.
    void StartRunning()
    {
        running = dir.File("running", Counting(100));
        sender.StartTransfer(running);
        Reply("N");
        Take();
    }
    void ExpectRunningUnchanged()
    {
        ASSERT_NE(sender.SourceStream, nullptr);
        EXPECT_EQ(sender.SourceStream->Path(), running);
        EXPECT_EQ(sender.BytesSent, 14);
        EXPECT_EQ(sender.BlockNo, 1);
        Reply("N");
        EXPECT_EQ(Hex(port.writes.back().data(), 2), "0E 0F");
    }
    std::string running;
};

TEST_F(SenderFailureTest, MissingFile)
{
    StartRunning();
    const std::string path = dir.Path("missing.bin");
    const std::string message = FailingStart(path, ErrorKind::FileOpen);
#ifdef _WIN32
    EXPECT_EQ(message.rfind("Cannot open file \"" + path + "\". ", 0), 0u) << message;  // the system's own text
#else
    EXPECT_EQ(message, "Cannot open file \"" + path + "\". No such file or directory");
#endif
    EXPECT_EQ(Take(), Events{"log " + path});
    ExpectRunningUnchanged();
}

#ifndef _WIN32
// Anything but a regular file has no size a header could honestly announce:
// refused before the port opens, and before an open could wait for good.
TEST_F(SenderFailureTest, OnlyRegularFilesAreSent)
{
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    StartRunning();
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/proc/version")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FailingStart(path, ErrorKind::FileOpen), "Cannot open file \"" + path + "\". Not a regular file");
        EXPECT_EQ(Take(), Events{"log " + path});
    }
    ExpectRunningUnchanged();
}
#endif

TEST_F(SenderFailureTest, FileHeldByAnotherSender)
{
    const std::string path = dir.File("held", Counting(20));
    Rig other;
    other.sender.StartTransfer(path);
    StartRunning();
    const std::string message = FailingStart(path, ErrorKind::FileOpen);
    EXPECT_EQ(message.rfind("Cannot open file \"" + path + "\". ", 0), 0u) << message;
    EXPECT_EQ(Take(), Events{"log " + path});
    ExpectRunningUnchanged();
}

TEST_F(SenderFailureTest, FileOfTwoGigabytesIsRefusedBeforeThePortOpens)
{
    const std::string path = dir.Path("huge");
    dir.File("huge", {});
    std::filesystem::resize_file(path, 1ull << 31);  // sparse: nothing is written
    EXPECT_EQ(FailingStart(path, ErrorKind::FileTooLarge),
              "File \"" + path + "\" is 2147483648 bytes; the largest file that can be sent is 2147483647 bytes");
    EXPECT_EQ(Take(), (Events{"log " + path, "log 2147483648 Bytes"}));
    EXPECT_FALSE(port.open);
    EXPECT_EQ(sender.SourceStream, nullptr);  // not kept
    Rig other;
    EXPECT_THROW(other.sender.StartTransfer(path), TransferError);  // refused, but openable: not held
    EXPECT_EQ(other.view.log.back(), "2147483648 Bytes");
}

TEST_F(SenderFailureTest, RefusedFileLeavesTheRunningTransfer)
{
    StartRunning();
    const std::string path = dir.Path("huge");
    dir.File("huge", {});
    std::filesystem::resize_file(path, (1ull << 32) + 5);
    FailingStart(path, ErrorKind::FileTooLarge);
    EXPECT_EQ(Take(), (Events{"log " + path, "log 4294967301 Bytes"}));
    ExpectRunningUnchanged();
}

#ifndef _WIN32
// Holding a file on Windows keeps it from being removed or changed at all.
TEST_F(SenderFailureTest, SameFileRemovedWhileHeldLeavesTheRunningTransfer)
{
    StartRunning();
    std::filesystem::remove(running);
    EXPECT_EQ(FailingStart(running, ErrorKind::FileOpen),
              "Cannot open file \"" + running + "\". No such file or directory");
    EXPECT_EQ(Take(), Events{"log " + running});
    ExpectRunningUnchanged();
}

TEST_F(SenderFailureTest, SameFileGrownTooLargeEndsTheTransferWithoutCompleting)
{
    StartRunning();
    std::filesystem::resize_file(running, 1ull << 31);  // sparse: nothing is written
    FailingStart(running, ErrorKind::FileTooLarge);
    EXPECT_EQ(sender.SourceStream, nullptr);
    Take();
    Reply("N");
    EXPECT_EQ(Take(), Events{"log Received N"});  // nothing sent, nothing completed
}
#endif

TEST_F(SenderFailureTest, PortThatCannotBeOpened)
{
    StartRunning();
    port.Close();  // as after a failed change of port
    port.failOpen = TransferError(ErrorKind::PortOpen, "Unable to open com port (Error: 2)");
    Take();
    const std::string path = dir.File("next", Counting(5));
    EXPECT_EQ(FailingStart(path, ErrorKind::PortOpen), "Unable to open com port (Error: 2)");
    EXPECT_EQ(Take(), (Events{"log " + path, "log 5 Bytes"}));
    EXPECT_EQ(sender.BytesSent, 14);  // the old count stays
    ASSERT_NE(sender.SourceStream, nullptr);
    EXPECT_EQ(sender.SourceStream->Path(), path);  // the new file is kept
}

TEST_F(SenderFailureTest, FailedHeaderWriteStillStartsTheCountAfresh)
{
    StartRunning();
    port.failWrite = TransferError(ErrorKind::PortWrite, "WriteFile function failed (Error: 5)");
    const std::string path = dir.File("next", Counting(20));
    EXPECT_EQ(FailingStart(path, ErrorKind::PortWrite), "WriteFile function failed (Error: 5)");
    EXPECT_EQ(Take(), (Events{"log " + path, "log 20 Bytes", "log Connected!"}));
    EXPECT_EQ(sender.BytesSent, 0);
    port.failWrite.reset();
    Reply("N");
    EXPECT_EQ(Hex(port.writes.back().data(), 2), "00 01");
}

TEST_F(SenderFailureTest, FailedBlockWriteLeavesTheBlockToBeRepeated)
{
    sender.StartTransfer(dir.File("twenty", Counting(20)));
    port.failWrite = TransferError(ErrorKind::PortWrite, "WriteFile function failed (Error: 5)");
    Take();
    port.input = "N";
    EXPECT_THROW(sender.HandleReply(1), TransferError);
    EXPECT_EQ(Take(), Events{"log Received N"});
    EXPECT_EQ(sender.BytesSent, 14);
    EXPECT_EQ(sender.BlockNo, 1);

    port.failWrite.reset();  // the sender goes on with the next reply
    Reply("R");
    EXPECT_EQ(Take(), (Events{"write 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D A5 00", "log R", "caption 14/20"}));
    Reply("N");
    EXPECT_EQ(Take()[1], "write 0E 0F 10 11 12 13 00 00 00 00 00 00 00 00 9D 01");
    EXPECT_EQ(RunToCompletion(), 1);
}

// A block whose write failed has not gone out: the caption waits for it,
// the next "N" or "R" sends it, and only then can the transfer complete.
TEST_F(SenderFailureTest, ABlockWhoseWriteFailedIsStillOwed)
{
    const std::string second = "write 0E 0F 10 11 12 13 00 00 00 00 00 00 00 00 9D 01";
    const struct {
        const char* name;
        const char* reply;  // after the failed write of the second block
        Events events;
    } cases[] = {
        {"a repeat sends it", "R", {second, "log R", "caption 20/20"}},
        {"the next N sends it, not Completed!", "N", {"log Received N", second, "caption 20/20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.sender.StartTransfer(dir.File("twenty", Counting(20)));
        rig.Reply("N");
        rig.port.failWrite = TransferError(ErrorKind::PortWrite, "WriteFile function failed (Error: 5)");
        EXPECT_THROW(rig.Reply("N"), TransferError);
        rig.port.failWrite.reset();
        EXPECT_EQ(rig.view.caption, "14/20");
        const std::size_t before = rig.trace.events.size();
        rig.Reply(c.reply);
        EXPECT_FALSE(rig.sender.Completed());
        rig.Reply("N");
        EXPECT_TRUE(rig.sender.Completed());
        Events expected = c.events;
        expected.insert(expected.end(), {"log Received N", "log Completed!"});
        EXPECT_EQ(Events(rig.trace.events.begin() + static_cast<std::ptrdiff_t>(before), rig.trace.events.end()),
                  expected);
    }
}

// Fakes for the disk: a read that fails, and a file shorter than it claims.
struct InMemory {
    MemoryFiles files;
};
class SenderDiskFaultTest : public ::testing::Test, protected InMemory, protected Rig {
protected:
    SenderDiskFaultTest() : Rig(files) {}
};

TEST_F(SenderDiskFaultTest, FailedReadSendsNothingAndALaterReplyTriesAgain)
{
    MemoryFiles::Entry& file = files.Add("disk.bin", Counting(20));
    sender.StartTransfer("disk.bin");
    Reply("N");
    const Block before = sender.BlockBuffer;
    const std::size_t writes = port.writes.size();
    file.failReads = true;
    port.input = "N";
    EXPECT_EQ(ErrorOf([&] { sender.HandleReply(1); }),
              (Caught{ErrorKind::FileRead, "Cannot read file \"disk.bin\". Input/output error"}));
    EXPECT_EQ(port.writes.size(), writes);
    EXPECT_EQ(sender.BytesSent, 14);
    EXPECT_EQ(sender.BlockNo, 1);
    EXPECT_EQ(sender.BlockBuffer, before);
    EXPECT_EQ(view.log.back(), "Received N");

    file.failReads = false;
    Reply("N");
    EXPECT_EQ(Hex(port.writes.back().data(), 16), "0E 0F 10 11 12 13 00 00 00 00 00 00 00 00 9D 01");
}

TEST_F(SenderDiskFaultTest, FileEndingEarlyIsAnErrorNotZeroes)
{
    MemoryFiles::Entry& file = files.Add("short.bin", Counting(14));
    file.extraSize = 6;  // claims 20 bytes, holds 14
    sender.StartTransfer("short.bin");
    Reply("N");
    port.input = "N";
    EXPECT_EQ(ErrorOf([&] { sender.HandleReply(1); }),
              (Caught{ErrorKind::FileRead, "Cannot read file \"short.bin\". The file ended at 14 of 20 bytes"}));
    EXPECT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(sender.BlockNo, 1);
}

}  // namespace
