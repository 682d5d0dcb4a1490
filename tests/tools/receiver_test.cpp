#include <gtest/gtest.h>

#include <numeric>

#include "tools/device/TBlockReceiver.h"
#include "protocol/protocol.h"
#include "tests/common/receiver_inputs.h"

namespace {

using Writes = std::vector<std::string>;

struct ReceiverTest : ::testing::Test {
    TBlockReceiver Make(TReceiverOptions options = {})
    {
        return TBlockReceiver(
            options, [this](const std::uint8_t* d, std::size_t n) { received.insert(received.end(), d, d + n); },
            [this](const std::string& what) { faults.push_back(what); });
    }
    // Feeds bytes and returns the writes they bring.
    Writes Feed(TBlockReceiver& r, const Bytes& bytes)
    {
        Writes w;
        r.Feed(bytes.data(), bytes.size(), w);
        return w;
    }
    // The line falls quiet: returns what the pause brings.
    Writes Pause(TBlockReceiver& r, TBlockReceiver::TPause* what = nullptr)
    {
        Writes w;
        const TBlockReceiver::TPause p = r.Idle(w);
        if (what)
            *what = p;
        return w;
    }
    Bytes received;
    std::vector<std::string> faults;
};

const Writes N{"N"}, R{"R"}, None{};

TEST_F(ReceiverTest, WholeFilesOfEverySize)
{
    for (std::size_t size : {0u, 1u, 13u, 14u, 15u, 28u, 1000u, 14u * 300u + 5u}) {
        SCOPED_TRACE(size);
        received.clear();
        TBlockReceiver r = Make();
        const Bytes file = FileOf(size);
        // The header may come a byte at a time.
        Bytes h = Header(static_cast<std::uint32_t>(size));
        EXPECT_EQ(Feed(r, {h[0], h[1]}), None);
        EXPECT_EQ(Feed(r, {h[2], h[3]}), N);
        std::uint8_t seq = 200;  // the first number is taken as it comes, and wraps past 255
        for (std::size_t at = 0; at < size; at += BlockPayload, ++seq) {
            EXPECT_FALSE(r.Complete());
            EXPECT_EQ(Feed(r, DataBlock(file.data() + at, std::min(BlockPayload, size - at), seq)), N);
        }
        EXPECT_TRUE(r.Complete());
        EXPECT_EQ(received, file);
        EXPECT_EQ(r.Bytes, size);
        EXPECT_EQ(r.Blocks, (size + 13) / 14);
        EXPECT_EQ(r.RepeatsAsked, 0u);
        EXPECT_EQ(r.FaultsFound, 0u);
        EXPECT_TRUE(faults.empty());
    }
}

TEST_F(ReceiverTest, ABadBlockIsAskedAgainAndItsRepeatAccepted)
{
    const BadBlocks t;
    const Bytes &file = t.file, &first = t.first, &last = t.last;
    for (const BadBlocks::Case& c : t.cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        faults.clear();
        TBlockReceiver r = Make();
        Feed(r, Header(20));
        const bool firstBad = c.FirstBad(t);
        // A bad block is answered once the line is quiet, so that its repeat
        // starts on a quiet line.
        EXPECT_EQ(Feed(r, c.firstSent), firstBad ? None : N);
        if (firstBad) {
            EXPECT_EQ(Pause(r), R);
            EXPECT_EQ(Feed(r, first), N);
        }
        EXPECT_EQ(Feed(r, c.lastSent), firstBad ? N : None);
        if (!firstBad) {
            EXPECT_EQ(Pause(r), R);
            EXPECT_EQ(Feed(r, last), N);
        }
        EXPECT_TRUE(r.Complete());
        EXPECT_EQ(received, file);
        EXPECT_EQ(r.RepeatsAsked, 1u);
        EXPECT_EQ(r.FaultsFound, 1u);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0], std::string(firstBad ? "block 1: " : "block 2: ") + c.what);
    }
}

TEST_F(ReceiverTest, ABlockStillBadAfterTheRepeatsIsGivenUp)
{
    TBlockReceiver r = Make({.MaxRepeats = 3});
    Feed(r, Header(14));
    Bytes bad = DataBlock(FileOf(14).data(), 14, 0);
    bad[0] ^= 1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Feed(r, bad), None);
        EXPECT_EQ(Pause(r), R);
    }
    EXPECT_EQ(Feed(r, bad), None);
    EXPECT_EQ(r.State(), TBlockReceiver::TState::GaveUp);
    EXPECT_EQ(r.FaultsFound, 4u);
    EXPECT_EQ(faults.back(), "block 1: still bad after 3 repeats, giving up");
    EXPECT_EQ(Pause(r), None);
    EXPECT_EQ(Feed(r, DataBlock(FileOf(14).data(), 14, 0)), None);
    EXPECT_EQ(Pause(r), None);
    EXPECT_EQ(r.State(), TBlockReceiver::TState::GaveUp);
}

TEST_F(ReceiverTest, RepeatEveryAsksEachKthBlockOnceAndChecksTheRepeat)
{
    const Bytes file = FileOf(14 * 5);
    TBlockReceiver r = Make({.RepeatEvery = 2});
    Feed(r, Header(70));
    Writes replies;
    for (std::uint8_t i = 0; i < 5; ++i) {
        const Bytes block = DataBlock(file.data() + 14 * i, 14, i);
        Writes w = Feed(r, block);
        if (w == R) {
            replies.push_back("R");
            if (i == 3) {  // a repeat that is not the block asked again
                Bytes other = DataBlock(file.data(), 14, i);
                EXPECT_EQ(Feed(r, other), None);
                EXPECT_EQ(Pause(r), R);
                replies.push_back("R");
            }
            w = Feed(r, block);
        }
        replies.insert(replies.end(), w.begin(), w.end());
    }
    EXPECT_EQ(replies, (Writes{"N", "R", "N", "N", "R", "R", "N", "N"}));
    EXPECT_EQ(received, file);
    EXPECT_EQ(r.RepeatsAsked, 3u);
    EXPECT_EQ(r.FaultsFound, 1u);
    EXPECT_EQ(faults, (std::vector<std::string>{"block 4: the repeat differs from the block asked again"}));
}

TEST_F(ReceiverTest, GarbageEveryPutsStrayBytesApartBeforeTheReply)
{
    const Bytes file = FileOf(14 * 4);
    TBlockReceiver r = Make({.GarbageEvery = 2});
    EXPECT_EQ(Feed(r, Header(56)), N);
    for (std::uint8_t i = 0; i < 4; ++i) {
        const Writes w = Feed(r, DataBlock(file.data() + 14 * i, 14, i));
        if (i % 2 == 0) {
            EXPECT_EQ(w, N);
        } else {
            ASSERT_EQ(w.size(), 2u);
            EXPECT_FALSE(w[0].empty());
            EXPECT_EQ(w[0].find_first_of("NR"), std::string::npos) << "stray bytes must mean nothing";
            EXPECT_EQ(w[1], "N");
        }
    }
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(received, file);
}

TEST_F(ReceiverTest, BytesAfterTheEndAreAFault)
{
    TBlockReceiver r = Make();
    EXPECT_EQ(Feed(r, Header(0)), N);
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(Feed(r, Header(0)), None);
    EXPECT_EQ(r.FaultsFound, 1u);
    EXPECT_EQ(faults, (std::vector<std::string>{"bytes after the end of the transfer"}));
}

TEST_F(ReceiverTest, BlocksArrivingTogetherAreEachAnswered)
{
    const Bytes file = FileOf(28);
    TBlockReceiver r = Make();
    Bytes all = Header(28);
    for (std::uint8_t i = 0; i < 2; ++i) {
        const Bytes b = DataBlock(file.data() + 14 * i, 14, i);
        all.insert(all.end(), b.begin(), b.end());
    }
    EXPECT_EQ(Feed(r, all), (Writes{"N", "N", "N"}));
    EXPECT_EQ(received, file);
}

TEST_F(ReceiverTest, APauseEndsWhatStoodUnfinished)
{
    using P = TBlockReceiver::TPause;
    using S = TBlockReceiver::TState;
    const PauseInputs in;
    const Bytes &oldFirst = in.oldFirst, &bad = in.bad, &fresh = in.fresh, &freshFirst = in.freshFirst,
                &header = in.header;
    struct Case {
        const char* what;
        std::vector<Bytes> before;  // each followed by a pause
        Bytes stood;                // then these, and the pause that is tested
        P pause;
        Writes answer;  // of the pause, and of Restart() after NewTransfer
        S state;
        const char* fault;  // the last fault, or ""
    } cases[] = {
        {"nothing", {}, {}, P::Nothing, None, S::WaitingHeader, ""},
        {"part of a header", {}, {1, 2}, P::Dropped, None, S::WaitingHeader,
         "a size header cut short by a pause: 2 bytes dropped"},
        {"between blocks", {Header(28)}, {}, P::Nothing, None, S::Receiving, ""},
        {"a new header mid-transfer", {Join({Header(28), oldFirst})}, header, P::NewTransfer, N, S::Receiving, ""},
        {"a new header and its first block", {Join({Header(28), oldFirst})}, Join({header, freshFirst}),
         P::NewTransfer, N, S::Receiving, "block 2: bad checksum"},
        {"a block cut short", {Header(28)}, Bytes(oldFirst.begin(), oldFirst.begin() + 9), P::AskedAgain, R,
         S::Receiving, "block 1: cut short by a pause after 9 bytes"},
        {"a bad block", {Header(28), oldFirst}, bad, P::AskedAgain, R, S::Receiving, "block 2: bad checksum"},
        {"a bad block and more", {Header(28), oldFirst}, Join({bad, {1, 2, 3}}), P::AskedAgain, R, S::Receiving,
         "block 2: bad checksum"},
        {"a header after giving up", in.gaveUp, header, P::NewTransfer, N, S::Receiving,
         "16 bytes before a pause dropped: no new size header"},
        {"a header and a block after giving up", in.gaveUp, Join({header, freshFirst}),
         P::NewTransfer, N, S::Receiving, "16 bytes before a pause dropped: no new size header"},
        {"noise after giving up", in.gaveUp, {1, 2, 3, 4, 5}, P::Dropped, None, S::GaveUp,
         "5 bytes before a pause dropped: no new size header"},
        {"an empty header and a block", {Header(28), oldFirst}, Join({Header(0), freshFirst}), P::AskedAgain, R,
         S::Receiving, "block 2: bad checksum"},
        {"after the end", {Join({Header(28), oldFirst, in.oldLast})}, header, P::Nothing,
         None, S::Complete, "bytes after the end of the transfer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        faults.clear();
        TBlockReceiver r = Make();
        for (const Bytes& b : c.before) {
            Feed(r, b);
            Pause(r);
        }
        const std::uint64_t bytesBefore = r.Bytes;
        EXPECT_EQ(Feed(r, c.stood), None);
        P pause{};
        Writes answer = Pause(r, &pause);
        EXPECT_EQ(pause, c.pause);
        if (pause == P::NewTransfer) {
            EXPECT_EQ(r.NewTransferSize(), 30u);
            EXPECT_EQ(r.Bytes, bytesBefore) << "the cut-off transfer's counts stand until Restart()";
            r.Restart(answer);
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(r.State(), c.state);
        EXPECT_EQ(faults.empty() ? "" : faults.back(), std::string(c.fault));
        if (pause != P::NewTransfer)
            continue;
        // The new transfer goes on to the end, its file whole.
        EXPECT_EQ(r.FileSize(), 30u);
        const bool withBlock = c.stood.size() > header.size();
        EXPECT_EQ(r.Blocks, withBlock ? 1u : 0u);
        received.erase(received.begin(), received.end() - static_cast<std::ptrdiff_t>(r.Bytes));
        for (std::size_t at = withBlock ? 14 : 0; at < fresh.size(); at += 14)
            EXPECT_EQ(Feed(r, DataBlock(fresh.data() + at, std::min<std::size_t>(14, 30 - at),
                                        static_cast<std::uint8_t>(41 + at / 14))),
                      N);
        EXPECT_TRUE(r.Complete());
        EXPECT_EQ(received, fresh);
        EXPECT_EQ(r.RepeatsAsked, 0u);
    }
}

}  // namespace
