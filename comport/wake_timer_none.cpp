// Platform file (any system but Linux): no wake timer, and TReplyWake does
// nothing.
#include "comport/wake_timer.h"

namespace wake_timer {

std::intptr_t Open()
{
    return -1;
}

void Arm(std::intptr_t, std::chrono::steady_clock::time_point) {}
void Disarm(std::intptr_t) {}
void Close(std::intptr_t) {}

}  // namespace wake_timer
