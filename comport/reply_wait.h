#pragma once
// The wait for the device's one-byte answer to a block that an OnRxChar
// handler wrote (TFileSender answers each "N" with the next block). A write
// made while a handler runs is such a block, and its answer is due. Over a
// fast line (a USB adapter at a megabaud, a pseudo-terminal) the answer
// comes within tens of microseconds, about as long as waking a sleeping
// thread takes (longer on a virtual machine), so once the handler has
// returned it is awaited awake, for 100 us at most. A slower line's answers
// (over a millisecond at 115200 baud) are awaited asleep, with a look awake
// every 64th block in case the line has become fast; where they come a
// steady time after each block, the thread is woken just before (TReplyWake).
//
// The port tells it what happens; the clock, the look at the line and the
// wake ahead come through System, so that it runs without a port too.
#include <chrono>
#include <cstddef>
#include <cstdint>

class TReplyWait {
public:
    using Clock = std::chrono::steady_clock;

    // The system's side of the wait (TReplyWake on a port).
    class System {
    public:
        virtual Clock::time_point Now() const = 0;
        // Whether bytes come on handle within most, looked for awake.
        virtual bool AwaitBytesAwake(std::intptr_t handle, std::chrono::microseconds most) = 0;
        // count bytes went out on handle at `at`, and their answer is awaited.
        virtual void Wrote(std::intptr_t handle, Clock::time_point at, std::size_t count) = 0;
        // An answer came.
        virtual void Replied() = 0;
        // The port closed: nothing is awaited.
        virtual void Stop() = 0;

    protected:
        ~System() = default;
    };

    static constexpr std::chrono::microseconds AwakeAtMost{100};
    // Answers awaited asleep after a look that found none, before the next look.
    static constexpr int AsleepAfterMiss = 63;
    // An answer owed for longer at a clearing will not come: the device
    // stopped, or was reset.
    static constexpr std::chrono::seconds AnswerComesWithin{2};

    explicit TReplyWait(System& system) : system_(system) {}
    TReplyWait(const TReplyWait&) = delete;
    TReplyWait& operator=(const TReplyWait&) = delete;

    // An OnRxChar handler runs from Handling to Handled.
    void Handling();
    void Handled();
    // count bytes are being written (count > 0).
    void Wrote(std::size_t count);
    // Bytes came in, to be announced: whatever was owed has come. True when
    // the first of them is the answer still owed at a clearing, to be let go
    // unannounced: it answers what went out before, not what follows.
    bool BytesCame();
    // The handler has returned and nothing else waits: the answer to the
    // block it wrote, if it wrote one, is awaited on handle.
    void AwaitAnswer(std::intptr_t handle);
    // The input was thrown away; anyWaiting: bytes were among it.
    void Cleared(bool anyWaiting);
    // The port closed: nothing is owed.
    void Closed();

private:
    System& system_;
    bool handling_ = false;
    std::size_t wroteCount_ = 0;   // what the running (or last) handler last wrote, 0 for nothing
    Clock::time_point wroteAt_{};  // and when
    bool due_ = false;             // a handler wrote, and nothing has come in since
    bool stale_ = false;           // the next byte answers what was written before a clearing
    int asleepFor_ = 0;            // answers still to await asleep, not awake
};
