#include "tools/device/TLinePacer.h"

#include <algorithm>
#include <cmath>

TLinePacer::TLinePacer(long baud) : baud_(baud) {}

TLinePacer::Clock::duration TLinePacer::Bytes(std::size_t n) const
{
    // Start bit, 8 data bits, stop bit.
    const double seconds = 10.0 * static_cast<double>(n) / static_cast<double>(baud_);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

TLinePacer::Clock::time_point TLinePacer::Received(Clock::time_point now, std::size_t n)
{
    if (!Active())
        return now;
    rxFree_ = std::max(now, rxFree_) + Bytes(n);
    return rxFree_;
}

TLinePacer::Clock::time_point TLinePacer::Send(Clock::time_point ready, std::size_t n)
{
    if (!Active())
        return ready;
    const Clock::time_point start = std::max(ready, txFree_);
    txFree_ = start + Bytes(n);
    // Whatever the sender sends in answer starts after the reply has arrived.
    rxFree_ = std::max(rxFree_, txFree_);
    return start;
}
