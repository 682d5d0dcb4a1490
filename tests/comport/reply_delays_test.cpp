// What the reply wake learns, given every moment: no waiting, no port.
#include <gtest/gtest.h>

#include <functional>

#include "comport/reply_delays.h"

namespace {

using namespace std::chrono;
using Clock = TReplyDelays::Clock;
using Us = microseconds;

// A transfer of `answers` blocks: the sender writes 16 bytes, the device's
// answer comes at answer(write), the sender writes again after turn(i).
struct Exchange {
    std::function<Clock::time_point(Clock::time_point)> answer;
    std::function<Us(int)> turn;
};

Clock::time_point Exchanged(TReplyDelays& delays, const Exchange& e, int answers, Clock::time_point t)
{
    for (int i = 0; i < answers; ++i) {
        delays.Wrote(t, 16);
        const Clock::time_point replied = e.answer(t);
        delays.Replied(replied);
        t = replied + e.turn(i);
    }
    return t;
}

// A sender whose turn varies as a loaded machine's does: 10 to 70 us, now and
// then 400.
Us Uneven(int i)
{
    return Us(i % 17 == 5 ? 400 : 10 + (i * 37) % 61);
}

// A line: the answer 190 us after the write (a 16-byte block at 921600 baud),
// give or take the device's own 0 to 20 us.
Clock::time_point Line(Clock::time_point wrote)
{
    const auto jitter = Us(wrote.time_since_epoch().count() / 1000 % 21);
    return wrote + Us(190) + jitter;
}

// An adapter that passes answers on at its 1 ms beat (frames or a latency
// timer): the first beat after the answer has crossed the line.
Clock::time_point Beat(Clock::time_point wrote)
{
    const auto ready = (wrote + Us(190)).time_since_epoch();
    const auto beat = duration_cast<Clock::duration>(milliseconds(1));
    return Clock::time_point((ready / beat + 1) * beat);
}

TEST(ReplyDelaysTest, ALineThatAnswersEachWriteIsLearntAfterARound)
{
    for (const auto& turn : std::vector<std::function<Us(int)>>{Uneven, [](int) { return Us(30); }}) {
        TReplyDelays delays;
        Clock::time_point t = Clock::time_point(seconds(100));
        t = Exchanged(delays, {Line, turn}, TReplyDelays::Round - 1, t);
        EXPECT_EQ(delays.Delay(16), Clock::duration{}) << "nothing before a whole round";
        Exchanged(delays, {Line, turn}, 1, t);
        EXPECT_GE(delays.Delay(16), Us(190));
        EXPECT_LE(delays.Delay(16), Us(210));
        EXPECT_EQ(delays.Delay(4), Clock::duration{}) << "learnt for blocks only";
    }
}

TEST(ReplyDelaysTest, AnswersThatKeepABeatOfTheirOwnAreNotWaitedFor)
{
    for (const auto& turn : std::vector<std::function<Us(int)>>{Uneven, [](int i) { return Us(20 + i % 3 * 5); }}) {
        TReplyDelays delays;
        Exchanged(delays, {Beat, turn}, 5 * TReplyDelays::Round, Clock::time_point(seconds(100)));
        EXPECT_EQ(delays.Delay(16), Clock::duration{});
    }
}

// Answers that follow the writes, but wander over `spread` above 190 us (a
// high-speed USB device's 125 us frames, a device that takes its time now
// and then): looked for only while, on average, they come within half a
// look's reach, so that no more than half of the looks can run out.
TEST(ReplyDelaysTest, AnswersThatWanderBeyondALooksReachAreNotWaitedFor)
{
    const struct {
        Us spread;
        bool waited;
    } cases[] = {
        {Us(20), true},
        {Us(125), true},   // a mean of 62 us above the shortest
        {Us(150), true},   // 75: half the reach
        {Us(180), false},  // 90
        {Us(1000), false}, // a 1 ms beat's worth, following the writes all the same
    };
    for (const auto& c : cases) {
        const auto wander = [&c](Clock::time_point wrote) {
            // Spread evenly over the round: the i-th write of 64 waits i/63 of it.
            const auto i = wrote.time_since_epoch() / Us(1) % TReplyDelays::Round;
            return wrote + Us(190) + c.spread * i / (TReplyDelays::Round - 1);
        };
        // A turn that spreads as widely as the answers, so that the answers
        // are taken to follow the writes, as they do.
        const auto turn = [&c](int i) { return Us(31) + c.spread * (i * 29 % TReplyDelays::Round) / (TReplyDelays::Round - 1); };
        TReplyDelays delays;
        Exchanged(delays, {wander, turn}, 2 * TReplyDelays::Round, Clock::time_point(seconds(100)));
        EXPECT_EQ(delays.Delay(16) > Clock::duration{}, c.waited) << "spread " << c.spread.count() << " us";
    }
}

TEST(ReplyDelaysTest, EachRoundDecidesAfresh)
{
    TReplyDelays delays;
    Clock::time_point t = Exchanged(delays, {Line, Uneven}, TReplyDelays::Round, Clock::time_point(seconds(100)));
    ASSERT_GT(delays.Delay(16), Clock::duration{});
    // The line is now behind an adapter: after a round of the change, and
    // one of the beat alone, it is no longer waited for...
    t = Exchanged(delays, {Beat, Uneven}, 2 * TReplyDelays::Round, t);
    EXPECT_EQ(delays.Delay(16), Clock::duration{});
    // ...and back on the line, again.
    t = Exchanged(delays, {Line, Uneven}, TReplyDelays::Round, t);
    EXPECT_GT(delays.Delay(16), Clock::duration{});
    // A write of another size (a new transfer's header) starts a round of its own.
    delays.Wrote(t, 4);
    delays.Replied(t + Us(50));
    EXPECT_GT(delays.Delay(16), Clock::duration{});
    delays.Reset();
    EXPECT_EQ(delays.Delay(16), Clock::duration{});
}

TEST(ReplyDelaysTest, LooksThatMissGiveTheWakeARest)
{
    TReplyDelays delays;
    Clock::time_point t = Exchanged(delays, {Line, Uneven}, TReplyDelays::Round, Clock::time_point(seconds(100)));
    ASSERT_GT(delays.Delay(16), Clock::duration{});
    // A round whose looks ran out, all but a few.
    for (int i = 0; i < TReplyDelays::Round; ++i) {
        delays.Wrote(t, 16);
        delays.Looked(i % 4 == 0);
        t = Line(t);
        delays.Replied(t);
        t += Uneven(i);
    }
    for (int round = 0; round < TReplyDelays::RestAfterMisses; ++round) {
        EXPECT_EQ(delays.Delay(16), Clock::duration{}) << "round " << round;
        t = Exchanged(delays, {Line, Uneven}, TReplyDelays::Round, t);
    }
    EXPECT_GT(delays.Delay(16), Clock::duration{});
}

}  // namespace
