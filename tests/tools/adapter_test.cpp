#include <gtest/gtest.h>

#include "tools/device/TAdapterModel.h"
#include "tools/device/TLinePacer.h"

namespace {

using namespace std::chrono;
using Clock = TAdapterModel::Clock;
using Kind = TAdapterModel::TKind;

double Ms(Clock::duration d)
{
    return duration<double, std::milli>(d).count();
}

Clock::time_point At(Clock::time_point t0, double ms)
{
    return t0 + duration_cast<Clock::duration>(duration<double, std::milli>(ms));
}

TEST(AdapterModelTest, ParsesTheModelsAndRefusesTheRest)
{
    struct Case {
        const char* text;
        Kind kind;
        double ms;
    };
    for (const Case& c : {Case{"ftdi:16", Kind::Ftdi, 16}, Case{"ftdi:1", Kind::Ftdi, 1},
                          Case{"frame:0.125", Kind::Frame, 0.125}, Case{"frame:1", Kind::Frame, 1},
                          Case{"tick:4.096", Kind::Tick, 4.096}, Case{"tick:1000", Kind::Tick, 1000}}) {
        const auto model = TAdapterModel::Parse(c.text);
        ASSERT_TRUE(model) << c.text;
        EXPECT_EQ(model->Kind(), c.kind) << c.text;
        EXPECT_NEAR(Ms(model->Period()), c.ms, 1e-9) << c.text;
    }
    for (const char* bad : {"", "ftdi", "ftdi:", "ftdi:0", "ftdi:-1", "ftdi:16ms", "ftdi: 16", "usb:1", "FTDI:16",
                            "frame:1001", "tick:nan", "tick:inf", "frame:1e-12", ":1", "ftdi:16:1"})
        EXPECT_FALSE(TAdapterModel::Parse(bad)) << '"' << bad << '"';
}

TEST(AdapterModelTest, WithoutOneEveryByteGoesOnAtOnce)
{
    TAdapterModel none;
    const Clock::time_point t = Clock::now();
    EXPECT_FALSE(none.Active());
    EXPECT_EQ(none.Deliver(t, 1), t);
}

// Each case: bytes reaching the adapter (ms after it started, how many), and
// when the host has them.
struct Arrival {
    double at;
    std::size_t bytes;
    double heard;
};

void ExpectDeliveries(const char* model, std::initializer_list<Arrival> arrivals)
{
    auto adapter = TAdapterModel::Parse(model);
    ASSERT_TRUE(adapter);
    const Clock::time_point t0 = Clock::now();
    adapter->Start(t0);
    for (const Arrival& a : arrivals)
        EXPECT_NEAR(Ms(adapter->Deliver(At(t0, a.at), a.bytes) - t0), a.heard, 1e-6)
            << model << ": " << a.bytes << " bytes at " << a.at << " ms";
}

TEST(AdapterModelTest, AnFtdiChipSendsOnItsLatencyTimerOrWhenItsPacketIsFull)
{
    // Its timer sends a packet, empty or not, every period after the last:
    // an idle chip keeps the cadence.
    ExpectDeliveries("ftdi:16", {{3, 1, 16}, {17, 1, 32}, {32, 1, 32}, {100, 1, 112}});
    // 62 bytes waiting go at once, and the timer counts from that packet.
    ExpectDeliveries("ftdi:16", {{1, 61, 16}, {2, 1, 2}, {3, 1, 18}});
    ExpectDeliveries("ftdi:16", {{1, 70, 17}, {5, 54, 5}, {6, 1, 21}});
    ExpectDeliveries("ftdi:1", {{0.5, 1, 1}, {1.2, 1, 2}, {2.0, 1, 2}, {2.01, 1, 3}});
}

TEST(AdapterModelTest, FramesAndTicksAreAFixedGridWhateverTheBytes)
{
    ExpectDeliveries("frame:1", {{0.3, 1, 1}, {1, 1, 1}, {1.0001, 1, 2}, {7.5, 100, 8}});
    ExpectDeliveries("frame:0.125", {{0.126, 1, 0.25}, {0.25, 1, 0.25}, {0.3, 1, 0.375}});
    ExpectDeliveries("tick:4.096", {{0.001, 1, 4.096}, {4.097, 200, 8.192}, {20, 1, 20.48}});
}

// The round of the block protocol through the line and the adapter: a block
// of 16 bytes out, one answer back, the sender turning round in 50 us. Each
// block takes whole periods: the figures the benchmarks should find.
TEST(AdapterModelTest, ABlockTakesWholePeriodsOfTheAdapter)
{
    struct Case {
        const char* model;
        long baud;
        double msABlock;
    };
    for (const Case& c : {Case{"ftdi:16", 115200, 16}, Case{"ftdi:16", 921600, 16}, Case{"ftdi:1", 115200, 2},
                          Case{"ftdi:1", 921600, 1}, Case{"frame:1", 115200, 2}, Case{"frame:0.125", 921600, 0.25},
                          Case{"frame:0.125", 115200, 1.625}, Case{"tick:4.096", 115200, 4.096}}) {
        auto adapter = TAdapterModel::Parse(c.model);
        ASSERT_TRUE(adapter);
        TLinePacer line(c.baud);
        Clock::time_point now = Clock::now();
        adapter->Start(now);
        Clock::time_point first{};
        constexpr int Blocks = 50;
        for (int i = 0; i <= Blocks; ++i) {
            const Clock::time_point arrived = line.Received(now, 16);
            line.Send(arrived, 1);
            now = adapter->Deliver(line.SentBy(), 1) + microseconds(50);
            if (i == 0)
                first = now;
        }
        EXPECT_NEAR(Ms(now - first) / Blocks, c.msABlock, 1e-6) << c.model << " at " << c.baud;
    }
}

}  // namespace
