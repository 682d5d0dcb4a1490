#include "TBlockReceiver.h"

#include <algorithm>
#include <numeric>

#include "protocol.h"

namespace {

// Bytes that mean nothing in the protocol, some close to the two that do.
const std::string StrayBytes{"?\x00\xFFnr\x4D\x53", 7};

}  // namespace

TBlockReceiver::TBlockReceiver(TReceiverOptions options, DataSink data, FaultSink faults)
    : options_(options), data_(std::move(data)), faults_(std::move(faults))
{
    unit_.reserve(BlockSize);
}

void TBlockReceiver::Feed(const std::uint8_t* bytes, std::size_t n, std::vector<std::string>& writes)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (state_ == TState::Complete || state_ == TState::GaveUp) {
            // The sender has nothing to say once the last "N" is out.
            if (extraBytes_++ == 0 && state_ == TState::Complete) {
                ++FaultsFound;
                Fault("bytes after the end of the transfer");
            }
            continue;
        }
        unit_.push_back(bytes[i]);
        if (state_ == TState::WaitingHeader && unit_.size() == SizeHeaderLength)
            TakeHeader(writes);
        else if (state_ == TState::Receiving && unit_.size() == BlockSize)
            TakeBlock(writes);
    }
}

void TBlockReceiver::TakeHeader(std::vector<std::string>& writes)
{
    size_ = 0;
    for (std::size_t i = 0; i < SizeHeaderLength; ++i)
        size_ |= static_cast<std::uint32_t>(unit_[i]) << (8 * i);
    unit_.clear();
    blocks_ = (std::uint64_t{size_} + BlockPayload - 1) / BlockPayload;
    // An empty file has no block: this "N" already closes the transfer.
    state_ = blocks_ == 0 ? TState::Complete : TState::Receiving;
    Reply(ReplyNext, 0, writes);
}

std::string TBlockReceiver::CheckBlock() const
{
    const std::uint8_t sum = std::accumulate(unit_.begin(), unit_.begin() + BlockPayload + 1, std::uint8_t{0},
                                             [](std::uint8_t a, std::uint8_t b) { return std::uint8_t(a + b); });
    if (sum != 0)
        return "bad checksum";
    const std::size_t payload = Blocks + 1 == blocks_ ? size_ - BlockPayload * (blocks_ - 1) : BlockPayload;
    if (std::any_of(unit_.begin() + static_cast<std::ptrdiff_t>(payload), unit_.begin() + BlockPayload,
                    [](std::uint8_t b) { return b != 0; }))
        return "bad zero fill";
    if (haveSequence_ && unit_[SequenceOffset] != expectedSequence_)
        return "bad sequence number " + std::to_string(unit_[SequenceOffset]) + ", expected " +
               std::to_string(expectedSequence_);
    if (!askedAgain_.empty() && unit_ != askedAgain_)
        return "the repeat differs from the block asked again";
    return {};
}

void TBlockReceiver::TakeBlock(std::vector<std::string>& writes)
{
    const std::uint64_t number = Blocks + 1;
    const std::string fault = CheckBlock();
    if (!fault.empty()) {
        Fault("block " + std::to_string(number) + ": " + fault);
        ++FaultsFound;
        if (++failedInRow_ > options_.MaxRepeats) {
            Fault("block " + std::to_string(number) + ": still bad after " + std::to_string(options_.MaxRepeats) +
                  " repeats, giving up");
            state_ = TState::GaveUp;
            unit_.clear();
            return;
        }
        unit_.clear();
        ++RepeatsAsked;
        Reply(ReplyRepeat, number, writes);
        return;
    }
    failedInRow_ = 0;
    if (options_.RepeatEvery != 0 && number % options_.RepeatEvery == 0 && repeatedOnPurpose_ != number) {
        // A sound block asked again: the repeat must carry the same number.
        repeatedOnPurpose_ = number;
        haveSequence_ = true;
        expectedSequence_ = unit_[SequenceOffset];
        askedAgain_ = unit_;
        unit_.clear();
        ++RepeatsAsked;
        Reply(ReplyRepeat, number, writes);
        return;
    }
    askedAgain_.clear();
    if (data_)
        data_(unit_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(BlockPayload, size_ - Bytes)));
    Bytes += std::min<std::uint64_t>(BlockPayload, size_ - Bytes);
    ++Blocks;
    haveSequence_ = true;
    expectedSequence_ = static_cast<std::uint8_t>(unit_[SequenceOffset] + 1);
    unit_.clear();
    if (Blocks == blocks_)
        state_ = TState::Complete;
    Reply(ReplyNext, number, writes);
}

void TBlockReceiver::Reply(std::uint8_t answer, std::uint64_t block, std::vector<std::string>& writes)
{
    if (options_.GarbageEvery != 0 && block != 0 && block % options_.GarbageEvery == 0 && garbageBefore_ != block) {
        garbageBefore_ = block;
        writes.push_back(StrayBytes);
    }
    writes.emplace_back(1, static_cast<char>(answer));
}

void TBlockReceiver::Fault(const std::string& what)
{
    if (faults_)
        faults_(what);
}
