// The firmware's receiver, compiled as C, fed what TBlockReceiver's tests
// feed it: whole files split and batched, and the same faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/receiver/block_rx.h"
#include "tests/common/receiver_inputs.h"

namespace {

using Writes = std::vector<std::string>;

// In TBlockReceiver's words, so that the two share their tables.
std::string FaultText(const rx_receiver& rx, rx_fault what, std::uint32_t detail)
{
    const std::string block = "block " + std::to_string(detail) + ": ";
    const std::string count = std::to_string(detail) + (detail == 1 ? " byte" : " bytes");
    switch (what) {
    case RX_FAULT_CHECKSUM: return block + "bad checksum";
    case RX_FAULT_ZERO_FILL: return block + "bad zero fill";
    case RX_FAULT_SEQUENCE:  // the block still stands in the receiver's unit
        return block + "bad sequence number " + std::to_string(rx.unit[SequenceOffset]) + ", expected " +
               std::to_string(rx.expected_sequence);
    case RX_FAULT_CUT_SHORT: return block + "cut short by a pause";
    case RX_FAULT_GAVE_UP: return block + "giving up";
    case RX_FAULT_HEADER_CUT_SHORT: return "a size header cut short by a pause: " + count + " dropped";
    case RX_FAULT_DROPPED: return count + " dropped: no new size header";
    case RX_FAULT_AFTER_END: return "bytes after the end of the transfer";
    }
    return "unknown fault";
}

struct BlockRxTest : ::testing::Test {
    void Make(std::uint8_t maxRepeats = 8)
    {
        received.clear();
        faults.clear();
        begun.clear();
        repeats = 0;
        config.max_repeats = maxRepeats;
        rx_init(&rx, &config);
    }
    // Feeds bytes one at a time and returns the replies they bring.
    Writes Feed(const Bytes& bytes, rx_result* last = nullptr)
    {
        Writes w;
        for (std::uint8_t b : bytes) {
            const rx_result r = rx_feed(&rx, b);
            Reply(r, w);
            if (r != RX_NOTHING && last)
                *last = r;
        }
        return w;
    }
    // The line falls quiet: returns what the pause brings.
    Writes Pause(rx_result* what = nullptr)
    {
        Writes w;
        const rx_result r = rx_idle(&rx);
        Reply(r, w);
        if (what)
            *what = r;
        return w;
    }
    void Reply(rx_result r, Writes& w)
    {
        if (const std::uint8_t byte = rx_reply_byte(r))
            w.emplace_back(1, static_cast<char>(byte));
        if (r == RX_REPEAT)
            ++repeats;
    }
    rx_state State() const { return static_cast<rx_state>(rx.state); }

    rx_config config{
        [](void* self, std::uint32_t size) { static_cast<BlockRxTest*>(self)->begun.push_back(size); },
        [](void* self, const std::uint8_t* data, std::uint8_t n) {
            Bytes& r = static_cast<BlockRxTest*>(self)->received;
            r.insert(r.end(), data, data + n);
        },
        [](void* self, rx_fault what, std::uint32_t detail) {
            auto* test = static_cast<BlockRxTest*>(self);
            test->faults.push_back(FaultText(test->rx, what, detail));
        },
        this, 8};
    rx_receiver rx{};
    Bytes received;
    std::vector<std::string> faults;
    std::vector<std::uint32_t> begun;  // sizes of the headers taken
    unsigned repeats = 0;
};

const Writes N{"N"}, R{"R"}, None{};

// A whole transfer as a sound sender sends it, the header first.
Bytes Transfer(const Bytes& file, std::uint8_t firstSequence)
{
    Bytes all = Header(static_cast<std::uint32_t>(file.size()));
    std::uint8_t seq = firstSequence;
    for (std::size_t at = 0; at < file.size(); at += BlockPayload, ++seq) {
        const Bytes b = DataBlock(file.data() + at, std::min(BlockPayload, file.size() - at), seq);
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

TEST_F(BlockRxTest, WholeFilesOfEverySize)
{
    for (std::size_t size : {0u, 1u, 13u, 14u, 15u, 28u, 1000u, 14u * 300u + 5u}) {
        SCOPED_TRACE(size);
        Make();
        const Bytes file = FileOf(size);
        // The header may come a byte at a time.
        Bytes h = Header(static_cast<std::uint32_t>(size));
        EXPECT_EQ(Feed({h[0], h[1]}), None);
        rx_result last = RX_NOTHING;
        EXPECT_EQ(Feed({h[2], h[3]}, &last), N);
        EXPECT_EQ(begun, std::vector<std::uint32_t>{static_cast<std::uint32_t>(size)});
        std::uint8_t seq = 200;  // the first number is taken as it comes, and wraps past 255
        for (std::size_t at = 0; at < size; at += BlockPayload, ++seq) {
            EXPECT_EQ(State(), RX_RECEIVING);
            EXPECT_EQ(last, RX_NEXT);
            EXPECT_EQ(Feed(DataBlock(file.data() + at, std::min(BlockPayload, size - at), seq), &last), N);
        }
        EXPECT_EQ(last, RX_DONE) << "the last \"N\" tells the file is whole";
        EXPECT_EQ(State(), RX_COMPLETE);
        EXPECT_EQ(received, file);
        EXPECT_EQ(rx_bytes(&rx), size);
        EXPECT_EQ(rx.blocks, (size + 13) / 14);
        EXPECT_EQ(repeats, 0u);
        EXPECT_TRUE(faults.empty());
    }
}

TEST_F(BlockRxTest, ATransferSplitAnywhereOrBatchedIsAnsweredAlike)
{
    const Bytes file = FileOf(14 * 6 + 3);
    const Bytes all = Transfer(file, 0);
    for (std::size_t piece : {1u, 3u, 4u, 15u, 16u, 17u, 40u, 0u}) {  // 0: all at once
        SCOPED_TRACE(piece);
        Make();
        Writes replies;
        const std::size_t step = piece == 0 ? all.size() : piece;
        for (std::size_t at = 0; at < all.size(); at += step) {
            const Writes w = Feed(Bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                                        all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + step))));
            replies.insert(replies.end(), w.begin(), w.end());
        }
        EXPECT_EQ(replies, Writes(1 + 7, "N"));  // the header's and each block's
        EXPECT_EQ(State(), RX_COMPLETE);
        EXPECT_EQ(received, file);
    }
}

TEST_F(BlockRxTest, ABadBlockIsAskedAgainAndItsRepeatAccepted)
{
    const BadBlocks t;
    const Bytes &file = t.file, &first = t.first, &last = t.last;
    for (const BadBlocks::Case& c : t.cases) {
        SCOPED_TRACE(c.what);
        Make();
        Feed(Header(20));
        const bool firstBad = c.FirstBad(t);
        // A bad block is answered once the line is quiet, so that its repeat
        // starts on a quiet line.
        EXPECT_EQ(Feed(c.firstSent), firstBad ? None : N);
        if (firstBad) {
            EXPECT_EQ(Pause(), R);
            EXPECT_EQ(Feed(first), N);
        }
        EXPECT_EQ(Feed(c.lastSent), firstBad ? N : None);
        if (!firstBad) {
            EXPECT_EQ(Pause(), R);
            EXPECT_EQ(Feed(last), N);
        }
        EXPECT_EQ(State(), RX_COMPLETE);
        EXPECT_EQ(received, file);
        EXPECT_EQ(repeats, 1u);
        EXPECT_EQ(faults, std::vector<std::string>{std::string(firstBad ? "block 1: " : "block 2: ") + c.what});
    }
}

TEST_F(BlockRxTest, ABlockStillBadAfterTheRepeatsIsGivenUp)
{
    Make(3);
    Feed(Header(14));
    Bytes bad = DataBlock(FileOf(14).data(), 14, 0);
    bad[0] ^= 1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Feed(bad), None);
        EXPECT_EQ(Pause(), R);
    }
    rx_result last = RX_NOTHING;
    EXPECT_EQ(Feed(bad, &last), None);
    EXPECT_EQ(last, RX_FAILED);
    EXPECT_EQ(State(), RX_GAVE_UP);
    EXPECT_EQ(faults.size(), 5u);
    EXPECT_EQ(faults.back(), "block 1: giving up");
    EXPECT_EQ(Pause(), None);
    EXPECT_EQ(Feed(DataBlock(FileOf(14).data(), 14, 0)), None);
    EXPECT_EQ(Pause(), None);
    EXPECT_EQ(State(), RX_GAVE_UP);
    EXPECT_TRUE(received.empty());
}

TEST_F(BlockRxTest, BytesAfterTheEndAreAFaultUntilTheNextInit)
{
    Make();
    rx_result last = RX_NOTHING;
    EXPECT_EQ(Feed(Header(0), &last), N);
    EXPECT_EQ(last, RX_DONE);
    EXPECT_EQ(Feed(Header(0)), None);
    EXPECT_EQ(Pause(), None);
    EXPECT_EQ(faults, (std::vector<std::string>{"bytes after the end of the transfer"}));
    // The firmware begins the next transfer itself.
    rx_init(&rx, &config);
    EXPECT_EQ(Feed(Transfer(FileOf(15), 7)), (Writes{"N", "N", "N"}));
    EXPECT_EQ(State(), RX_COMPLETE);
    EXPECT_EQ(received, FileOf(15));
}

TEST_F(BlockRxTest, TheLargestSizeTakesItsBlocksAndAShortLastOne)
{
    Make();
    EXPECT_EQ(Feed(Header(0xFFFFFFFFu)), N);
    EXPECT_EQ(rx.block_count, 0xFFFFFFFFu / 14 + 1);
    EXPECT_EQ(rx_bytes(&rx), 0u);
}

TEST_F(BlockRxTest, APauseEndsWhatStoodUnfinished)
{
    const PauseInputs in;
    const Bytes &oldFirst = in.oldFirst, &bad = in.bad, &fresh = in.fresh, &freshFirst = in.freshFirst,
                &header = in.header;
    struct Case {
        const char* what;
        std::vector<Bytes> before;  // each followed by a pause
        Bytes stood;                // then these, and the pause that is tested
        rx_result pause;
        bool newTransfer;  // the pause began a transfer of fresh
        rx_state state;
        const char* fault;  // the last fault, or ""
    } cases[] = {
        {"nothing", {}, {}, RX_NOTHING, false, RX_WAITING_HEADER, ""},
        {"part of a header", {}, {1, 2}, RX_NOTHING, false, RX_WAITING_HEADER,
         "a size header cut short by a pause: 2 bytes dropped"},
        {"between blocks", {Header(28)}, {}, RX_NOTHING, false, RX_RECEIVING, ""},
        {"a new header mid-transfer", {Join({Header(28), oldFirst})}, header, RX_NEXT, true, RX_RECEIVING, ""},
        {"a new header and its first block", {Join({Header(28), oldFirst})}, Join({header, freshFirst}), RX_NEXT,
         true, RX_RECEIVING, "block 2: bad checksum"},
        {"a block cut short", {Header(28)}, Bytes(oldFirst.begin(), oldFirst.begin() + 9), RX_REPEAT, false,
         RX_RECEIVING, "block 1: cut short by a pause"},
        {"a bad block", {Header(28), oldFirst}, bad, RX_REPEAT, false, RX_RECEIVING, "block 2: bad checksum"},
        {"a bad block and more", {Header(28), oldFirst}, Join({bad, {1, 2, 3}}), RX_REPEAT, false, RX_RECEIVING,
         "block 2: bad checksum"},
        {"a header after giving up", in.gaveUp, header, RX_NEXT, true, RX_RECEIVING,
         "16 bytes dropped: no new size header"},
        {"a header and a block after giving up", in.gaveUp, Join({header, freshFirst}),
         RX_NEXT, true, RX_RECEIVING, "16 bytes dropped: no new size header"},
        {"noise after giving up", in.gaveUp, {1, 2, 3, 4, 5}, RX_NOTHING, false,
         RX_GAVE_UP, "5 bytes dropped: no new size header"},
        {"an empty header and a block", {Header(28), oldFirst}, Join({Header(0), freshFirst}), RX_REPEAT, false,
         RX_RECEIVING, "block 2: bad checksum"},
        {"after the end", {Join({Header(28), oldFirst, in.oldLast})}, header, RX_NOTHING,
         false, RX_COMPLETE, "bytes after the end of the transfer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        for (const Bytes& b : c.before) {
            Feed(b);
            Pause();
        }
        repeats = 0;
        const std::size_t begunBefore = begun.size();
        EXPECT_EQ(Feed(c.stood), None);
        rx_result pause{};
        const Writes answer = Pause(&pause);
        EXPECT_EQ(pause, c.pause);
        EXPECT_EQ(answer, c.pause == RX_NOTHING ? None : c.pause == RX_REPEAT ? R : N);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(faults.empty() ? "" : faults.back(), std::string(c.fault));
        EXPECT_EQ(begun.size(), begunBefore + (c.newTransfer ? 1 : 0));
        if (!c.newTransfer)
            continue;
        // The new transfer goes on to the end, its file whole.
        EXPECT_EQ(begun.back(), 30u);
        EXPECT_EQ(rx.size, 30u);
        const bool withBlock = c.stood.size() > header.size();
        EXPECT_EQ(rx.blocks, withBlock ? 1u : 0u);
        received.erase(received.begin(), received.end() - static_cast<std::ptrdiff_t>(rx_bytes(&rx)));
        for (std::size_t at = withBlock ? 14 : 0; at < fresh.size(); at += 14)
            EXPECT_EQ(Feed(DataBlock(fresh.data() + at, std::min<std::size_t>(14, 30 - at),
                                     static_cast<std::uint8_t>(41 + at / 14))),
                      N);
        EXPECT_EQ(State(), RX_COMPLETE);
        EXPECT_EQ(received, fresh);
        EXPECT_EQ(repeats, 0u);
    }
}

}  // namespace
