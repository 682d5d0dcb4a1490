#pragma once
// Learns how long a line takes to answer a write, and wakes the thread just
// before the next answer is due, so that it waits for it awake: on a line
// whose answers come a steady fraction of a millisecond after each block (a
// UART at 921600 baud answers a 16-byte block after about 190 us), the reply
// then finds the thread running, where waking a sleeping one can take tens
// of microseconds (on a virtual machine above all), a large part of so short
// a round trip. Nothing is delivered from here: the look ends, and the event
// loop finds the reply waiting. Where the system has no fine timer (anything
// but Linux), it does nothing. Nor does it where the answers keep a beat of
// their own (a USB adapter that passes them on at its latency timer or its
// frames): there the sender's haste buys nothing but CPU time.
//
// It is the system's side of the reply wait (TReplyWait) on a port: the
// clock and the look awake come from here as well.
#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "comport/reply_delays.h"
#include "comport/reply_wait.h"

class QSocketNotifier;

class TReplyWake : public QObject, public TReplyWait::System {
public:
    using Clock = std::chrono::steady_clock;

    explicit TReplyWake(QObject* parent = nullptr);
    ~TReplyWake() override;
    TReplyWake(const TReplyWake&) = delete;
    TReplyWake& operator=(const TReplyWake&) = delete;

    Clock::time_point Now() const override;
    bool AwaitBytesAwake(std::intptr_t handle, std::chrono::microseconds most) override;
    // count bytes went out on handle at `at`, and an answer is awaited.
    void Wrote(std::intptr_t handle, Clock::time_point at, std::size_t count) override;
    // An answer came (now).
    void Replied() override;
    // The port closed: nothing is awaited.
    void Stop() override;

private:
    void Woken();

    std::intptr_t timer_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::intptr_t handle_ = -1;
    bool awaiting_ = false;
    bool armed_ = false;
    TReplyDelays delays_;
};
