// The wait for a handler's answer, told what happens and given a fake
// clock and line: no port, no waiting.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "comport/reply_wait.h"

namespace {

using namespace std::chrono;
using Clock = TReplyWait::Clock;

constexpr std::intptr_t Handle = 7;

struct FakeSystem : TReplyWait::System {
    Clock::time_point now = Clock::time_point{} + hours(1);
    bool lookFinds = true;
    std::vector<microseconds> looks;  // how long each look awake lasted at most
    int wakes = 0;                    // answers the wake ahead was told to await
    Clock::time_point wakeFrom{};
    std::size_t wakeFor = 0;
    int replied = 0;
    int stopped = 0;

    Clock::time_point Now() const override { return now; }
    bool AwaitBytesAwake(std::intptr_t handle, microseconds most) override
    {
        EXPECT_EQ(handle, Handle);
        looks.push_back(most);
        return lookFinds;
    }
    void Wrote(std::intptr_t handle, Clock::time_point at, std::size_t count) override
    {
        EXPECT_EQ(handle, Handle);
        ++wakes;
        wakeFrom = at;
        wakeFor = count;
    }
    void Replied() override { ++replied; }
    void Stop() override { ++stopped; }
};

// One delivery as the port makes it: bytes came; unless the first is let
// go, a handler runs and writes `writes` bytes (0 for nothing), and nothing
// else waits after it. True when the first byte was let go.
bool Delivery(TReplyWait& wait, std::size_t writes)
{
    if (wait.BytesCame())
        return true;
    wait.Handling();
    if (writes > 0)
        wait.Wrote(writes);
    wait.Handled();
    wait.AwaitAnswer(Handle);
    return false;
}

}  // namespace

// Only a block that a handler wrote has an answer awaited: not the size
// header written before the first reply, not a handler that wrote nothing
// after one that did.
TEST(ReplyWaitTest, AwaitsOnlyTheAnswerToAHandlersBlock)
{
    FakeSystem system;
    TReplyWait wait(system);

    wait.Wrote(4);  // outside a handler
    Delivery(wait, 0);
    EXPECT_TRUE(system.looks.empty());
    EXPECT_EQ(system.wakes, 0);

    const Clock::time_point wroteAt = system.now;
    Delivery(wait, 16);
    ASSERT_EQ(system.looks.size(), 1u);
    EXPECT_EQ(system.looks[0], microseconds(100));
    EXPECT_EQ(system.wakes, 1);
    EXPECT_EQ(system.wakeFrom, wroteAt);
    EXPECT_EQ(system.wakeFor, 16u);

    Delivery(wait, 0);
    EXPECT_EQ(system.looks.size(), 1u);
    EXPECT_EQ(system.wakes, 1);
    EXPECT_EQ(system.replied, 3);
}

// A look that finds nothing (a slow line) is followed by 63 answers awaited
// asleep, each still told to the wake ahead; a look that finds the answer
// is made again at the next block.
TEST(ReplyWaitTest, AfterALookThatMissedTheNext63AnswersAreAwaitedAsleep)
{
    struct Case {
        const char* line;
        bool lookFinds;
        std::vector<int> looked;  // at which blocks, of 200
    };
    std::vector<int> every(200);
    std::iota(every.begin(), every.end(), 0);
    const Case cases[] = {
        {"slow", false, {0, 64, 128, 192}},
        {"fast", true, every},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FakeSystem system;
        system.lookFinds = c.lookFinds;
        TReplyWait wait(system);
        std::vector<int> looked;
        for (int i = 0; i < 200; ++i) {
            const std::size_t before = system.looks.size();
            Delivery(wait, 16);
            if (system.looks.size() > before)
                looked.push_back(i);
        }
        EXPECT_EQ(looked, c.looked);
        EXPECT_EQ(system.wakes, 200);
    }
}

// At a clearing, the answer still owed to a handler's block written under
// 2 s before, when nothing was waiting, is let go when it comes: one byte,
// once. Anything that settles the answer first leaves nothing to let go.
TEST(ReplyWaitTest, TheAnswerOwedAtAClearingIsLetGoOnce)
{
    struct Case {
        const char* name;
        bool handlerWrote;
        bool answered;  // bytes came after the block, before the clearing
        bool closed;    // the port closed in between
        milliseconds idle;
        std::vector<bool> clearings;  // whether bytes waited at each clearing
        bool letGo;
    };
    const Case cases[] = {
        {"owed, cleared at once", true, false, false, milliseconds(0), {false}, true},
        {"owed for 1.9 s", true, false, false, milliseconds(1900), {false}, true},
        {"owed for 2 s", true, false, false, milliseconds(2000), {false}, false},
        {"answered before", true, true, false, milliseconds(0), {false}, false},
        {"bytes waited at the clearing", true, false, false, milliseconds(0), {true}, false},
        // Two starts before the answer comes (Start clicked twice): it is
        // still owed at the second.
        {"cleared twice", true, false, false, milliseconds(0), {false, false}, true},
        {"cleared twice, bytes waited at the second", true, false, false, milliseconds(0), {false, true}, false},
        {"cleared twice, 2 s after the block", true, false, false, milliseconds(2000), {false, false}, false},
        {"written outside a handler", false, false, false, milliseconds(0), {false}, false},
        {"closed in between", true, false, true, milliseconds(0), {false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        TReplyWait wait(system);
        if (c.handlerWrote) {
            Delivery(wait, 16);
        } else {
            Delivery(wait, 0);
            wait.Wrote(16);
        }
        if (c.answered)
            Delivery(wait, 0);
        if (c.closed)
            wait.Closed();
        for (std::size_t i = 0; i < c.clearings.size(); ++i) {
            if (i + 1 == c.clearings.size())
                system.now += c.idle;
            wait.Cleared(c.clearings[i]);
        }
        EXPECT_EQ(Delivery(wait, 0), c.letGo);
        EXPECT_FALSE(Delivery(wait, 0));
        EXPECT_EQ(system.stopped, c.closed ? 1 : 0);  // no wake left set for a closed port
    }
}
