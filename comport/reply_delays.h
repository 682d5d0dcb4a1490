#pragma once
// What TReplyWake learns from the writes and their answers: the shortest
// delay from a write to its answer over each round of answers to writes of
// one size, and whether the answers follow the writes at all. The caller
// gives every moment, so this keeps no clock of its own.
#include <chrono>
#include <cstddef>

class TReplyDelays {
public:
    using Clock = std::chrono::steady_clock;

    // Answers counted before the delay is taken as learnt, and again each
    // time: a line that slows down or speeds up is followed within as many.
    static constexpr int Round = 64;
    // Rounds without looks after a round whose looks mostly missed.
    static constexpr int RestAfterMisses = 7;
    // How far past the shortest delay a look goes on waiting. Where the
    // delays lie, on average, more than half of it above their shortest,
    // no look is asked for: more than half of them could come after it.
    static constexpr std::chrono::microseconds LookReach{150};

    // count bytes went out at `at`, and an answer is awaited.
    void Wrote(Clock::time_point at, std::size_t count);
    // The answer to the last write came at `at`.
    void Replied(Clock::time_point at);
    // A look awake, woken ahead of the delay, found the answer or ran out.
    void Looked(bool found);
    // Nothing learnt holds any more (the port closed).
    void Reset();

    // The shortest delay learnt for writes of count bytes, from answers that
    // follow the writes; zero when there is none.
    Clock::duration Delay(std::size_t count) const;

private:
    bool Follows() const;
    bool WithinReach() const;

    Clock::time_point wroteAt_{};
    std::size_t wroteCount_ = 0;
    Clock::time_point repliedAt_{};  // the answer before, to a write of repliedFor_ bytes
    std::size_t repliedFor_ = 0;
    // What the last full round learnt.
    Clock::duration delay_{};
    std::size_t delayFor_ = 0;
    bool follows_ = false;
    bool withinReach_ = false;
    int restRounds_ = 0;  // rounds still to go without looks, after a round of looks that missed
    // The round being counted.
    std::size_t roundFor_ = 0;
    int roundCount_ = 0;
    Clock::duration roundShortest_{}, roundDelays_{};
    Clock::duration roundBetweenShortest_{}, roundBetween_{};
    int roundBetweenCount_ = 0;
    int roundLooks_ = 0, roundMisses_ = 0;
};
