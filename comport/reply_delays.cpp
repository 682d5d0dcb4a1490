#include "comport/reply_delays.h"

#include <algorithm>

void TReplyDelays::Wrote(Clock::time_point at, std::size_t count)
{
    wroteAt_ = at;
    wroteCount_ = count;
}

void TReplyDelays::Replied(Clock::time_point at)
{
    const Clock::duration took = at - wroteAt_;
    const Clock::duration sinceReply = repliedFor_ == wroteCount_ ? at - repliedAt_ : Clock::duration{};
    repliedAt_ = at;
    repliedFor_ = wroteCount_;
    // Another size of write (the size header before the blocks) starts a
    // round of its own.
    if (roundCount_ > 0 && wroteCount_ != roundFor_)
        roundCount_ = 0;
    if (roundCount_ == 0) {
        roundShortest_ = took;
        roundDelays_ = roundBetween_ = {};
        roundBetweenCount_ = 0;
    }
    roundShortest_ = std::min(roundShortest_, took);
    roundDelays_ += took;
    if (sinceReply > Clock::duration{}) {
        roundBetweenShortest_ = roundBetweenCount_ == 0 ? sinceReply : std::min(roundBetweenShortest_, sinceReply);
        roundBetween_ += sinceReply;
        ++roundBetweenCount_;
    }
    roundFor_ = wroteCount_;
    if (++roundCount_ == Round) {
        delay_ = roundShortest_;
        delayFor_ = roundFor_;
        follows_ = Follows();
        withinReach_ = WithinReach();
        // Looks that mostly ran out (a loaded machine, answers that wander)
        // cost their time for nothing: none for the next rounds.
        if (restRounds_ > 0)
            --restRounds_;
        else if (roundMisses_ * 2 > roundLooks_)
            restRounds_ = RestAfterMisses;
        roundCount_ = roundLooks_ = roundMisses_ = 0;
    }
}

void TReplyDelays::Looked(bool found)
{
    ++roundLooks_;
    if (!found)
        ++roundMisses_;
}

// The time from one answer to the next is the sender's turn plus the next
// answer's delay. Where the answer follows the write, the sender's lateness
// shows in the time between answers, which then spreads above its shortest
// at least as much as the delays do. Where something holds the answers to a
// beat of its own (a USB adapter's latency timer or frames), a late write
// only shortens the wait for the next beat: the delays take up the
// lateness, and the answers keep the beat. A tie, within a few microseconds
// of the clock's and the scheduler's grain, counts as following.
bool TReplyDelays::Follows() const
{
    if (roundBetweenCount_ == 0)
        return true;
    const Clock::duration delaySpread = roundDelays_ / Round - roundShortest_;
    const Clock::duration betweenSpread = roundBetween_ / roundBetweenCount_ - roundBetweenShortest_;
    return betweenSpread + std::chrono::microseconds(2) >= delaySpread;
}

// The delays above their shortest never fall below zero, so no more than
// mean / reach of them can lie beyond a look's reach (Markov's bound): at a
// mean of half the reach, at most half the looks miss. An adapter's 1 ms
// frames or latency timer put the answers anywhere in a millisecond, a mean
// of about 500 us above the shortest; the looks would run out, at a cost
// of their whole length a block.
bool TReplyDelays::WithinReach() const
{
    return (roundDelays_ / Round - roundShortest_) * 2 <= LookReach;
}

void TReplyDelays::Reset()
{
    *this = TReplyDelays();
}

TReplyDelays::Clock::duration TReplyDelays::Delay(std::size_t count) const
{
    return delayFor_ == count && follows_ && withinReach_ && restRounds_ == 0 ? delay_ : Clock::duration{};
}
