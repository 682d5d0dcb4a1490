#include <gtest/gtest.h>

#include "tools/device/TLinePacer.h"

namespace {

using namespace std::chrono;
using Clock = TLinePacer::Clock;

// Ten bit times a byte at 115200 baud.
constexpr double ByteUs = 1e7 / 115200;

double Us(Clock::duration d)
{
    return duration<double, std::micro>(d).count();
}

TEST(LinePacerTest, UnpacedPassesTimeThrough)
{
    TLinePacer pacer;
    const Clock::time_point t = Clock::now();
    EXPECT_EQ(pacer.Received(t, 16), t);
    EXPECT_EQ(pacer.Send(t, 1), t);
}

TEST(LinePacerTest, ARoundTakesSeventeenByteTimesWhateverTheSenderTurnaround)
{
    TLinePacer pacer(115200);
    const Clock::time_point t0 = Clock::now();
    // The header arrives, the device answers at once.
    const Clock::time_point header = pacer.Received(t0, 4);
    EXPECT_NEAR(Us(header - t0), 4 * ByteUs, 0.01);
    EXPECT_EQ(pacer.Send(header, 1), header);
    // The sender's block shows up 20 us later, before the reply could have
    // reached it: it starts only once the reply is through.
    const Clock::time_point block = pacer.Received(header + microseconds(20), 16);
    EXPECT_NEAR(Us(block - header), 17 * ByteUs, 0.01);
    // One that shows up late starts late.
    pacer.Send(block, 1);
    const Clock::time_point late = pacer.Received(block + microseconds(500), 16);
    EXPECT_NEAR(Us(late - block), 500 + 16 * ByteUs, 0.01);
}

TEST(LinePacerTest, RepliesQueueBehindEachOther)
{
    TLinePacer pacer(115200);
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(pacer.Send(t0, 7), t0);  // stray bytes
    EXPECT_NEAR(Us(pacer.Send(t0, 1) - t0), 7 * ByteUs, 0.01);
    EXPECT_NEAR(Us(pacer.SentBy() - t0), 8 * ByteUs, 0.01);
}

}  // namespace
