#pragma once
// The device's side of the block protocol, with no I/O of its own: the caller
// feeds it what came over the line and sends what it answers. It takes the
// size header, asks "N" for each block, checks each block and answers "R" to
// one that fails; after the last block it asks one more "N" to close.
//
// The owner also tells it when the line has been quiet for a pause (20 byte
// times, as a receiver's timer would measure them). A pause ends whatever
// header or block stood unfinished; that is how it finds its step again
// after a sender that stopped mid-file, or started anew mid-transfer.
//
// firmware/receiver does the same for a real device, in C. This one stays
// apart because it is a test instrument as well: it asks sound blocks again
// and sends stray bytes on purpose, tells faults in words, and holds a new
// transfer until its owner has told how the last one ended. A wrapper over
// the C receiver would need those hooks inside it, in every firmware that
// copies it; the two are held to the same inputs (tests/common/receiver_inputs.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TReceiverOptions {
    std::uint64_t RepeatEvery = 0;   // ask once for a repeat of every K-th block (0: never)
    std::uint64_t GarbageEvery = 0;  // send stray bytes before the reply to every K-th block
    // A block that still fails after this many repeats in a row is given up
    // on: the stream is out of step and asking again cannot mend it.
    unsigned MaxRepeats = 8;
};

class TBlockReceiver {
public:
    enum class TState { WaitingHeader, Receiving, Complete, GaveUp };
    // What a pause did.
    enum class TPause {
        Nothing,      // nothing stood unfinished
        Dropped,      // bytes that were no header nor block were dropped
        AskedAgain,   // "R" for a block that failed or was cut short
        NewTransfer,  // a new size header stood: call Restart() to take it
    };
    using DataSink = std::function<void(const std::uint8_t* data, std::size_t n)>;
    using FaultSink = std::function<void(const std::string& what)>;

    // data gets each accepted block's payload, in file order; faults a line
    // for each fault found.
    explicit TBlockReceiver(TReceiverOptions options = {}, DataSink data = {}, FaultSink faults = {});

    // Takes bytes from the sender. Each string appended to writes is one
    // write to the line, in order: stray bytes stand apart from the reply
    // they precede, so that they can reach the sender on their own.
    void Feed(const std::uint8_t* bytes, std::size_t n, std::vector<std::string>& writes);

    // The line has been quiet for a pause. A block that failed its checks is
    // answered only now, so that the sender's repeat starts on a quiet line.
    // Exactly 4 bytes before the pause are a new size header; so are 4 bytes
    // and a sound first block for them, from a sender that took our last
    // reply as the answer to its new header. Anything else unfinished is
    // dropped (and a block cut short asked again). Once complete, a pause
    // changes nothing.
    TPause Idle(std::vector<std::string>& writes);
    // After Idle() gave NewTransfer, and the owner has told how the cut-off
    // transfer ended: begins the new transfer with the bytes that stood.
    void Restart(std::vector<std::string>& writes);
    // The size the new header announces, between Idle() and Restart().
    std::uint32_t NewTransferSize() const;

    TState State() const { return state_; }
    bool Complete() const { return state_ == TState::Complete; }
    std::uint32_t FileSize() const { return size_; }     // once the header is in
    std::uint64_t BlockCount() const { return blocks_; }  // blocks the file takes

    std::uint64_t Bytes = 0;         // payload bytes accepted
    std::uint64_t Blocks = 0;        // blocks accepted
    std::uint64_t RepeatsAsked = 0;  // "R" sent, asked for faults and on purpose
    std::uint64_t FaultsFound = 0;   // blocks that failed a check, bytes after the end

private:
    void TakeHeader(std::vector<std::string>& writes);
    void TakeBlock(std::vector<std::string>& writes);
    std::string CheckBlock() const;  // empty when the block is sound
    // Checksum and zero fill of block, with payload bytes of data in it.
    static std::string CheckPayload(const std::uint8_t* block, std::size_t payload);
    bool IsNewTransfer(const std::vector<std::uint8_t>& stood) const;
    // block: the number of the block answered, 0 for the header.
    void Reply(std::uint8_t answer, std::uint64_t block, std::vector<std::string>& writes);
    void Fault(const std::string& what);
    // One more failure of block number in a row: true once that is too many,
    // and the block is given up on.
    bool GivesUp(std::uint64_t number);

    TReceiverOptions options_;
    DataSink data_;
    FaultSink faults_;
    TState state_ = TState::WaitingHeader;
    std::uint32_t size_ = 0;
    std::uint64_t blocks_ = 0;
    std::vector<std::uint8_t> unit_;  // the header or block being gathered
    bool haveSequence_ = false;       // false until the first block is accepted
    std::uint8_t expectedSequence_ = 0;
    std::uint64_t repeatedOnPurpose_ = 0;  // block number last asked again on purpose
    std::vector<std::uint8_t> askedAgain_;  // that block, which its repeat must match
    std::uint64_t garbageBefore_ = 0;      // block number last answered after stray bytes
    unsigned failedInRow_ = 0;
    std::uint64_t extraBytes_ = 0;
    // After a block failed, or after giving up: what came since the last
    // reply or pause, up to one byte more than a header and a block.
    bool answerWhenQuiet_ = false;
    std::vector<std::uint8_t> held_;
    std::vector<std::uint8_t> newTransfer_;  // between Idle() and Restart()
};
