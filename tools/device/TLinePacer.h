#pragma once
// Makes a pseudo-terminal as slow as a serial line: every byte takes 10 bit
// times in either direction, and the sender's answer cannot begin before the
// device's reply has gone out. The clock is virtual: late wake-ups of the
// caller do not add up, as long as each is shorter than a byte.
#include <chrono>
#include <cstddef>

class TLinePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit TLinePacer(long baud = 0);  // 0: no pacing
    bool Active() const { return baud_ > 0; }

    // n bytes from the sender were read at now: when the last of them has arrived.
    Clock::time_point Received(Clock::time_point now, std::size_t n);
    // n bytes to the sender, ready at ready: when they may start going out.
    Clock::time_point Send(Clock::time_point ready, std::size_t n);
    // When the last byte sent so far has gone out.
    Clock::time_point SentBy() const { return txFree_; }

private:
    Clock::duration Bytes(std::size_t n) const;

    long baud_;
    Clock::time_point rxFree_{};  // when the line from the sender is next idle
    Clock::time_point txFree_{};  // when the line to the sender is next idle
};
