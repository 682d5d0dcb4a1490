// Platform file (Linux): the wake timer, a timerfd.
#include "comport/wake_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

namespace wake_timer {

// steady_clock is CLOCK_MONOTONIC here, the clock the timer counts in.
std::intptr_t Open()
{
    return ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

// Setting the timer also drops an expiry not yet read, so that its handle
// is readable only once the new moment has come.
void Arm(std::intptr_t timer, std::chrono::steady_clock::time_point when)
{
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    itimerspec at{};
    if (since > 0) {
        at.it_value.tv_sec = static_cast<time_t>(since / 1000000000);
        at.it_value.tv_nsec = static_cast<long>(since % 1000000000);
    }
    if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0)
        at.it_value.tv_nsec = 1;  // zero would disarm it
    ::timerfd_settime(static_cast<int>(timer), TFD_TIMER_ABSTIME, &at, nullptr);
}

void Disarm(std::intptr_t timer)
{
    const itimerspec off{};
    ::timerfd_settime(static_cast<int>(timer), 0, &off, nullptr);
}

void Close(std::intptr_t timer)
{
    if (timer >= 0)
        ::close(static_cast<int>(timer));
}

}  // namespace wake_timer
