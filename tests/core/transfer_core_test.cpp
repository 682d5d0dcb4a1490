// The sender's rules on the core alone: events in, steps out, no port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sender/transfer_core.h"
#include "tests/core/fakes.h"

namespace {

using Events = std::vector<std::string>;

const char* const FirstBlock = "write 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D A5 00";
const char* const SecondBlock = "write 0E 0F 10 11 12 13 00 00 00 00 00 00 00 00 9D 01";

std::string KindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::FileRead: return "FileRead";
    case ErrorKind::FileTooLarge: return "FileTooLarge";
    default: return std::to_string(static_cast<int>(kind));
    }
}

// A reply as the device sends it, and whether the write it asks for fails.
struct Reply {
    std::string bytes;
    bool writeFails = false;
};
const bool Fails = true;

// The core over files in memory. A step is carried out as TFileSender does
// it, each part an event; a write that fails ends it, and the core is not
// told that it went out.
struct CoreRig {
    Events Carry(TransferStep step, bool writeFails = false)
    {
        Events out;
        if (!step.logBefore.empty())
            out.push_back("log " + step.logBefore);
        if (step.error) {
            out.push_back("error " + KindName(step.error->kind()) + ": " + step.error->what());
            return out;
        }
        if (step.clearInput)
            out.emplace_back("clear input");
        if (!step.write.empty()) {
            if (writeFails) {
                out.emplace_back("write fails");
                return out;
            }
            out.push_back("write " + Hex(step.write.data(), step.write.size()));
            core.Written();
        }
        if (!step.logAfter.empty())
            out.push_back("log " + step.logAfter);
        if (step.caption)
            out.push_back("caption " + *step.caption);
        if (step.repaint)
            out.emplace_back("repaint");
        return out;
    }

    // A start whose port opens; the header's write may fail.
    Events Start(const std::string& path, bool headerFails = false)
    {
        core.Opening(path);
        Events out = Carry(core.Opened(files.Open(path), path));
        if (out.back().starts_with("error"))
            return out;
        const Events connected = Carry(core.Connected(), headerFails);
        out.insert(out.end(), connected.begin(), connected.end());
        return out;
    }
    Events Send(const Reply& reply) { return Carry(core.OnReply(reply.bytes), reply.writeFails); }
    void SendAll(const std::vector<Reply>& replies)
    {
        for (const Reply& reply : replies)
            Send(reply);
    }
    // A transfer of 20 bytes (two blocks), after the replies before.
    void Twenty(const std::vector<Reply>& before)
    {
        files.Add("twenty", Counting(20));
        Start("twenty");
        SendAll(before);
    }

    MemoryFiles files;
    TransferCore core;
};

TEST(TransferCoreTest, Starts)
{
    const struct {
        const char* name;
        std::size_t size;
        std::uint64_t claimed;  // beyond what the file holds
        Events events;
    } cases[] = {
        {"twenty bytes", 20, 0,
         {"log 20 Bytes", "log Connected!", "clear input", "write 14 00 00 00", "log 20  0  0  0", "repaint"}},
        {"an empty file", 0, 0,
         {"log 0 Bytes", "log Connected!", "clear input", "write 00 00 00 00", "log 0  0  0  0", "repaint"}},
        {"the largest size", 0, MaxFileSize,
         {"log 2147483647 Bytes", "log Connected!", "clear input", "write FF FF FF 7F", "log 255  255  255  127",
          "repaint"}},
        {"one byte more is refused", 0, MaxFileSize + 1,
         {"log 2147483648 Bytes", "error FileTooLarge: File \"f\" is 2147483648 bytes; the largest file that can be "
                                  "sent is 2147483647 bytes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreRig rig;
        rig.files.Add("f", Counting(c.size)).extraSize = c.claimed;
        EXPECT_EQ(rig.Start("f"), c.events);
        EXPECT_EQ(rig.core.AnnouncedSize(), c.claimed > MaxFileSize ? 0 : c.size + c.claimed);
        EXPECT_EQ(rig.core.SourceStream == nullptr, c.claimed > MaxFileSize) << "a refused file is not kept";
    }
}

TEST(TransferCoreTest, Replies)
{
    const struct {
        const char* name;
        std::vector<Reply> before;
        Reply reply;
        Events events;
        std::int32_t sent;  // BytesSent after the reply
        bool completed;
    } cases[] = {
        {"N sends the first block", {}, {"N"}, {"log Received N", FirstBlock, "caption 14/20", "repaint"}, 14, false},
        {"N sends the last block", {{"N"}}, {"N"}, {"log Received N", SecondBlock, "caption 20/20", "repaint"}, 20,
         false},
        {"N after the last block completes", {{"N"}, {"N"}}, {"N"}, {"log Received N", "log Completed!"}, 20, true},
        {"and again at every N", {{"N"}, {"N"}, {"N"}}, {"N"}, {"log Received N", "log Completed!"}, 20, true},
        {"R repeats the last block", {{"N"}, {"N"}}, {"R"}, {SecondBlock, "log R"}, 20, false},
        {"R before the first N: the header and twelve zero bytes", {}, {"R"},
         {"write 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "log R"}, 0, false},

        // Only the newest byte of a batch counts.
        {"two N send one block", {}, {"NN"}, {"log Received N", FirstBlock, "caption 14/20", "repaint"}, 14, false},
        {"N then R only repeats", {{"N"}}, {"NR"}, {FirstBlock, "log R"}, 14, false},
        {"R then N goes on", {{"N"}}, {"RN"}, {"log Received N", SecondBlock, "caption 20/20", "repaint"}, 20, false},
        {"other bytes mean nothing", {}, {"xN\r\n"}, {}, 0, false},
        {"other bytes before N are dropped", {}, {std::string("\x00\xffN", 3)},
         {"log Received N", FirstBlock, "caption 14/20", "repaint"}, 14, false},
        {"an empty read", {}, {""}, {}, 0, false},

        // The block counts as sent before its write; until a write of it
        // goes out it is owed, and the caption waits for it.
        {"a failed block write still counts", {}, {"N", Fails}, {"log Received N", "write fails"}, 14, false},
        {"R sends the owed block", {{"N"}, {"N", Fails}}, {"R"}, {SecondBlock, "log R", "caption 20/20", "repaint"},
         20, false},
        {"N sends the owed block, not Completed!", {{"N"}, {"N", Fails}}, {"N"},
         {"log Received N", SecondBlock, "caption 20/20", "repaint"}, 20, false},
        {"the owed first block", {{"N", Fails}}, {"N"}, {"log Received N", FirstBlock, "caption 14/20", "repaint"},
         14, false},
        {"owed until a write goes out", {{"N"}, {"N", Fails}, {"R", Fails}, {"N", Fails}}, {"N"},
         {"log Received N", SecondBlock, "caption 20/20", "repaint"}, 20, false},
        {"once sent, the next N completes", {{"N"}, {"N", Fails}, {"R"}}, {"N"}, {"log Received N", "log Completed!"},
         20, true},
        {"a failed repeat owes nothing", {{"N"}, {"R", Fails}}, {"N"},
         {"log Received N", SecondBlock, "caption 20/20", "repaint"}, 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreRig rig;
        rig.Twenty(c.before);
        EXPECT_EQ(rig.Send(c.reply), c.events);
        EXPECT_EQ(rig.core.BytesSent, c.sent);
        EXPECT_EQ(rig.core.Completed(), c.completed);
    }
}

// With no file held, or none announced, "N" is logged and nothing more
// happens; "R" not even that when nothing is announced.
TEST(TransferCoreTest, NothingToSend)
{
    const struct {
        const char* name;
        void (*setup)(CoreRig& rig);
        Events onN, onR;
    } cases[] = {
        {"never started", [](CoreRig&) {}, {"log Received N"}, {}},
        {"opened, but the port did not open",
         [](CoreRig& rig) {
             rig.core.Opening("twenty");
             rig.Carry(rig.core.Opened(rig.files.Open("twenty"), "twenty"));
         },
         {"log Received N"}, {}},
        {"stopped by a change of port",
         [](CoreRig& rig) {
             rig.Start("twenty");
             rig.Send({"N"});
             rig.Carry(rig.core.PortChanged());
         },
         {"log Received N"}, {}},
        {"the same file started again and refused",
         [](CoreRig& rig) {
             rig.Start("twenty");
             rig.Send({"N"});
             rig.files.files["twenty"]->extraSize = MaxFileSize;
             rig.Start("twenty");
         },
         {"log Received N"}, {FirstBlock, "log R"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreRig rig;
        rig.files.Add("twenty", Counting(20));
        c.setup(rig);
        const std::int32_t sent = rig.core.BytesSent;
        EXPECT_EQ(rig.Send({"N"}), c.onN);
        EXPECT_EQ(rig.Send({"R"}), c.onR);
        EXPECT_EQ(rig.core.BytesSent, sent);
        EXPECT_FALSE(rig.core.Completed());
    }
}

TEST(TransferCoreTest, PortChanged)
{
    const struct {
        const char* name;
        std::vector<Reply> before;
        Events events;
    } cases[] = {
        {"before the first block", {}, {"log Transfer stopped: the port changed after 0 of 20 bytes"}},
        {"mid-transfer", {{"N"}}, {"log Transfer stopped: the port changed after 14 of 20 bytes"}},
        {"all sent, not yet confirmed", {{"N"}, {"N"}}, {"log Transfer stopped: the port changed after 20 of 20 bytes"}},
        {"completed", {{"N"}, {"N"}, {"N"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreRig rig;
        rig.Twenty(c.before);
        EXPECT_EQ(rig.Carry(rig.core.PortChanged()), c.events);
        EXPECT_EQ(rig.Carry(rig.core.PortChanged()), Events{}) << "stopped once";
    }
    CoreRig never;
    EXPECT_EQ(never.Carry(never.core.PortChanged()), Events{});
}

// The header's size is the transfer, however the file changes on disk.
TEST(TransferCoreTest, FileChangesUnderTheTransfer)
{
    const struct {
        const char* name;
        std::uint64_t claimed;  // beyond what the file holds, from the start
        int before;             // "N" replies before the change
        void (*change)(MemoryFiles::Entry& file);
        Events events;  // at the next "N"
        std::int32_t sent;
    } cases[] = {
        {"cut below what was sent", 0, 2, [](MemoryFiles::Entry& f) { f.data.resize(10); },
         {"log Received N", "error FileRead: Cannot read file \"f\". The file ended at 10 of 42 bytes"}, 28},
        {"cut inside the next block", 0, 1, [](MemoryFiles::Entry& f) { f.data.resize(20); },
         {"log Received N", "error FileRead: Cannot read file \"f\". The file ended at 20 of 42 bytes"}, 14},
        {"claimed more than it held", 6, 3, [](MemoryFiles::Entry&) {},
         {"log Received N", "error FileRead: Cannot read file \"f\". The file ended at 42 of 48 bytes"}, 42},
        {"a read fails", 0, 1, [](MemoryFiles::Entry& f) { f.failReads = true; },
         {"log Received N", "error FileRead: Cannot read file \"f\". Input/output error"}, 14},
        {"grown: never past the announced size", 0, 2,
         [](MemoryFiles::Entry& f) { f.data.insert(f.data.end(), 20, 0xEE); },
         {"log Received N", "write 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 1D 02", "caption 42/42", "repaint"}, 42},
        {"grown, at the end", 0, 3, [](MemoryFiles::Entry& f) { f.data.insert(f.data.end(), 20, 0xEE); },
         {"log Received N", "log Completed!"}, 42},
        {"written into, before the end", 0, 1, [](MemoryFiles::Entry& f) { f.changed = true; },
         {"log Received N", "write 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B E1 01", "caption 28/42", "repaint"}, 28},
        {"written into, at the end", 0, 3, [](MemoryFiles::Entry& f) { f.changed = true; },
         {"log Received N", "error FileRead: Cannot read file \"f\". The file changed during the transfer"}, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreRig rig;
        MemoryFiles::Entry& file = rig.files.Add("f", Counting(42));
        file.extraSize = c.claimed;
        rig.Start("f");
        for (int i = 0; i < c.before; ++i)
            rig.Send({"N"});
        c.change(file);
        const Block buffer = rig.core.BlockBuffer;
        const std::uint8_t blockNo = rig.core.BlockNo;
        EXPECT_EQ(rig.Send({"N"}), c.events);
        EXPECT_EQ(rig.core.BytesSent, c.sent);
        if (c.events.back().starts_with("error")) {  // nothing of it kept
            EXPECT_EQ(rig.core.BlockBuffer, buffer);
            EXPECT_EQ(rig.core.BlockNo, blockNo);
            EXPECT_FALSE(rig.core.Completed());
        }
    }
}

// Cut and written back before the next "N": the transfer goes on where it stood.
TEST(TransferCoreTest, FileCutAndWrittenBackGoesOnWhereItStood)
{
    CoreRig rig;
    MemoryFiles::Entry& file = rig.files.Add("f", Counting(42));
    rig.Start("f");
    rig.Send({"N"});
    file.data.resize(10);
    EXPECT_EQ(rig.Send({"N"}).back(), "error FileRead: Cannot read file \"f\". The file ended at 10 of 42 bytes");
    file.data = Counting(42);
    EXPECT_EQ(rig.Send({"N"}), (Events{"log Received N", "write 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B E1 01",
                                       "caption 28/42", "repaint"}));
}

// Numbering goes on across starts; a start resets the count only once the
// port is open, before the header's write, whether or not that goes out.
TEST(TransferCoreTest, AStartAfterAnother)
{
    CoreRig rig;
    rig.files.Add("first", Counting(100));
    rig.files.Add("second", Counting(20, 0x40));
    rig.Start("first");
    rig.SendAll({{"N"}, {"N"}});

    rig.core.Opening("second");
    rig.Carry(rig.core.Opened(rig.files.Open("second"), "second"));
    EXPECT_EQ(rig.core.BytesSent, 28) << "the port has not opened yet";
    EXPECT_FALSE(rig.files.files["first"]->held) << "the first file is released";
    EXPECT_EQ(rig.Carry(rig.core.Connected(), Fails), (Events{"log Connected!", "clear input", "write fails"}));
    EXPECT_EQ(rig.core.BytesSent, 0);
    EXPECT_EQ(rig.core.BlockNo, 2);
    EXPECT_EQ(rig.Send({"N"}), (Events{"log Received N", "write 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 25 02",
                                       "caption 14/20", "repaint"}));
}

// A refused start leaves the running transfer as it was.
TEST(TransferCoreTest, ARefusedFileLeavesTheRunningTransfer)
{
    CoreRig rig;
    rig.files.Add("twenty", Counting(20));
    rig.files.Add("huge", {}).extraSize = MaxFileSize + 1;
    rig.Start("twenty");
    rig.Send({"N"});
    EXPECT_EQ(rig.Start("huge").back().substr(0, 18), "error FileTooLarge");
    EXPECT_FALSE(rig.files.files["huge"]->held);
    ASSERT_NE(rig.core.SourceStream, nullptr);
    EXPECT_EQ(rig.core.SourceStream->Path(), "twenty");
    EXPECT_EQ(rig.Send({"N"}), (Events{"log Received N", SecondBlock, "caption 20/20", "repaint"}));
}

// The file held is let go before a new open when the path still names it.
TEST(TransferCoreTest, OpeningLetsGoOfTheSameFileOnly)
{
    CoreRig rig;
    rig.files.Add("twenty", Counting(20));
    rig.files.Add("other", Counting(5));
    rig.Start("twenty");
    rig.core.Opening("other");
    EXPECT_NE(rig.core.SourceStream, nullptr);
    rig.files.files["link"] = rig.files.files["twenty"];  // another name for it
    rig.core.Opening("link");
    EXPECT_EQ(rig.core.SourceStream, nullptr);
    EXPECT_FALSE(rig.files.files["twenty"]->held);
}

}  // namespace
