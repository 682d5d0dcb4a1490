#pragma once
// The device's side of the block protocol, with no I/O of its own: the caller
// feeds it what came over the line and sends what it answers. It takes the
// size header, asks "N" for each block, checks each block and answers "R" to
// one that fails; after the last block it asks one more "N" to close.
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
    using DataSink = std::function<void(const std::uint8_t* data, std::size_t n)>;
    using FaultSink = std::function<void(const std::string& what)>;

    // data gets each accepted block's payload, in file order; faults a line
    // for each fault found.
    explicit TBlockReceiver(TReceiverOptions options = {}, DataSink data = {}, FaultSink faults = {});

    // Takes bytes from the sender. Each string appended to writes is one
    // write to the line, in order: stray bytes stand apart from the reply
    // they precede, so that they can reach the sender on their own.
    void Feed(const std::uint8_t* bytes, std::size_t n, std::vector<std::string>& writes);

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
    // block: the number of the block answered, 0 for the header.
    void Reply(std::uint8_t answer, std::uint64_t block, std::vector<std::string>& writes);
    void Fault(const std::string& what);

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
};
