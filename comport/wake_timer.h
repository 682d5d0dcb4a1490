#pragma once
// TReplyWake's timer: a handle that becomes readable at a moment given to
// the microsecond, for an event loop to watch: Qt's own timers count whole
// milliseconds, and waking ahead of a reply a fifth of a millisecond away
// needs better. A timerfd on Linux (wake_timer_linux.cpp); elsewhere there
// is none (wake_timer_none.cpp).
#include <chrono>
#include <cstdint>

namespace wake_timer {

// The timer's handle, or -1 where the system has none.
std::intptr_t Open();
// Readable at when (a steady_clock time); a time past is readable at once.
void Arm(std::intptr_t timer, std::chrono::steady_clock::time_point when);
// Not readable until armed again.
void Disarm(std::intptr_t timer);
void Close(std::intptr_t timer);

}  // namespace wake_timer
