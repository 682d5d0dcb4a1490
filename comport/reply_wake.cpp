#include "comport/reply_wake.h"

#include <QSocketNotifier>

#include "comport/port_io.h"
#include "comport/wake_timer.h"

namespace {

// How early the thread wakes: about what a wake-up and a late timer cost.
constexpr auto Lead = std::chrono::microseconds(50);
// How long it then looks past the moment the answer was due before it gives
// the wait back to the event loop.
constexpr auto Beyond = TReplyDelays::LookReach;
// Replies further off than this are slept for as before: the wake-up is then
// a small part of the round trip, and at 115200 baud (1.5 ms) waking ahead
// measured no faster.
constexpr auto Longest = std::chrono::milliseconds(1);

}  // namespace

TReplyWake::TReplyWake(QObject* parent) : QObject(parent), timer_(wake_timer::Open())
{
    if (timer_ < 0)
        return;
    notifier_ = new QSocketNotifier(static_cast<qintptr>(timer_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Woken(); });
}

TReplyWake::~TReplyWake()
{
    delete notifier_;
    wake_timer::Close(timer_);
}

TReplyWake::Clock::time_point TReplyWake::Now() const
{
    return Clock::now();
}

bool TReplyWake::AwaitBytesAwake(std::intptr_t handle, std::chrono::microseconds most)
{
    return port_system::AwaitBytesAwake(handle, most);
}

void TReplyWake::Wrote(std::intptr_t handle, Clock::time_point at, std::size_t count)
{
    if (timer_ < 0)
        return;
    handle_ = handle;
    awaiting_ = true;
    delays_.Wrote(at, count);
    // Only a delay long enough that waking ahead of it leaves a sleep worth
    // having.
    const Clock::duration delay = delays_.Delay(count);
    if (delay > 2 * Lead && delay < Longest) {
        wake_timer::Arm(timer_, at + delay - Lead);
        armed_ = true;
    } else if (armed_) {
        wake_timer::Disarm(timer_);
        armed_ = false;
    }
}

void TReplyWake::Replied()
{
    if (!awaiting_)
        return;
    awaiting_ = false;
    if (armed_) {
        wake_timer::Disarm(timer_);
        armed_ = false;
    }
    delays_.Replied(Clock::now());
}

void TReplyWake::Stop()
{
    awaiting_ = false;
    if (armed_)
        wake_timer::Disarm(timer_);
    armed_ = false;
    delays_.Reset();
}

void TReplyWake::Woken()
{
    wake_timer::Disarm(timer_);
    armed_ = false;
    if (awaiting_)
        delays_.Looked(port_system::AwaitBytesAwake(handle_, Lead + Beyond));
}
