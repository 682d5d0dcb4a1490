#include "tools/device/TBlockReceiver.h"

#include <algorithm>
#include <utility>

#include "protocol/protocol.h"

namespace {

// Bytes that mean nothing in the protocol, some close to the two that do.
const std::string StrayBytes{"?\x00\xFFnr\x4D\x53", 7};

// Enough to tell "a header and a block" from more.
constexpr std::size_t HeldAtMost = SizeHeaderLength + BlockSize + 1;

std::uint64_t BlocksFor(std::uint32_t size)
{
    return (std::uint64_t{size} + BlockPayload - 1) / BlockPayload;
}

}  // namespace

TBlockReceiver::TBlockReceiver(TReceiverOptions options, DataSink data, FaultSink faults)
    : options_(options), data_(std::move(data)), faults_(std::move(faults))
{
    unit_.reserve(BlockSize);
}

void TBlockReceiver::Feed(const std::uint8_t* bytes, std::size_t n, std::vector<std::string>& writes)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (state_ == TState::Complete) {
            // The sender has nothing to say once the last "N" is out.
            if (extraBytes_++ == 0) {
                ++FaultsFound;
                Fault("bytes after the end of the transfer");
            }
            continue;
        }
        if (answerWhenQuiet_ || state_ == TState::GaveUp) {
            // Kept for the pause to judge.
            if (held_.size() < HeldAtMost)
                held_.push_back(bytes[i]);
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
    size_ = DecodeSizeHeader(unit_.data());
    unit_.clear();
    blocks_ = BlocksFor(size_);
    // An empty file has no block: this "N" already closes the transfer.
    state_ = blocks_ == 0 ? TState::Complete : TState::Receiving;
    Reply(ReplyNext, 0, writes);
}

std::string TBlockReceiver::CheckPayload(const std::uint8_t* block, std::size_t payload)
{
    if (!DecodeBlock(block).sound)
        return "bad checksum";
    if (std::any_of(block + payload, block + BlockPayload, [](std::uint8_t b) { return b != 0; }))
        return "bad zero fill";
    return {};
}

std::string TBlockReceiver::CheckBlock() const
{
    const std::size_t payload = Blocks + 1 == blocks_ ? size_ - BlockPayload * (blocks_ - 1) : BlockPayload;
    if (std::string fault = CheckPayload(unit_.data(), payload); !fault.empty())
        return fault;
    if (haveSequence_ && unit_[SequenceOffset] != expectedSequence_)
        return "bad sequence number " + std::to_string(unit_[SequenceOffset]) + ", expected " +
               std::to_string(expectedSequence_);
    if (!askedAgain_.empty() && unit_ != askedAgain_)
        return "the repeat differs from the block asked again";
    return {};
}

bool TBlockReceiver::GivesUp(std::uint64_t number)
{
    if (++failedInRow_ <= options_.MaxRepeats)
        return false;
    Fault("block " + std::to_string(number) + ": still bad after " + std::to_string(options_.MaxRepeats) +
          " repeats, giving up");
    state_ = TState::GaveUp;
    return true;
}

void TBlockReceiver::TakeBlock(std::vector<std::string>& writes)
{
    const std::uint64_t number = Blocks + 1;
    const std::string fault = CheckBlock();
    if (!fault.empty()) {
        Fault("block " + std::to_string(number) + ": " + fault);
        ++FaultsFound;
        if (!GivesUp(number))
            answerWhenQuiet_ = true;
        held_ = std::move(unit_);
        unit_.clear();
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

bool TBlockReceiver::IsNewTransfer(const std::vector<std::uint8_t>& stood) const
{
    if (stood.size() == SizeHeaderLength)
        return true;
    if (stood.size() != SizeHeaderLength + BlockSize)
        return false;
    const std::uint32_t size = DecodeSizeHeader(stood.data());
    return size != 0 &&
           CheckPayload(stood.data() + SizeHeaderLength, std::min<std::size_t>(BlockPayload, size)).empty();
}

TBlockReceiver::TPause TBlockReceiver::Idle(std::vector<std::string>& writes)
{
    if (state_ == TState::Complete)
        return TPause::Nothing;
    std::vector<std::uint8_t> stood = answerWhenQuiet_ || state_ == TState::GaveUp ? std::move(held_) : std::move(unit_);
    held_.clear();
    unit_.clear();
    if (IsNewTransfer(stood)) {
        newTransfer_ = std::move(stood);
        answerWhenQuiet_ = false;
        return TPause::NewTransfer;
    }
    const std::uint64_t number = Blocks + 1;
    if (std::exchange(answerWhenQuiet_, false)) {
        ++RepeatsAsked;
        Reply(ReplyRepeat, number, writes);
        return TPause::AskedAgain;
    }
    if (stood.empty())
        return TPause::Nothing;
    ++FaultsFound;
    const std::string count = std::to_string(stood.size()) + (stood.size() == 1 ? " byte" : " bytes");
    if (state_ == TState::GaveUp) {
        Fault(count + " before a pause dropped: no new size header");
        return TPause::Dropped;
    }
    if (state_ == TState::WaitingHeader) {
        Fault("a size header cut short by a pause: " + count + " dropped");
        return TPause::Dropped;
    }
    Fault("block " + std::to_string(number) + ": cut short by a pause after " + count);
    if (GivesUp(number))
        return TPause::Dropped;
    ++RepeatsAsked;
    Reply(ReplyRepeat, number, writes);
    return TPause::AskedAgain;
}

std::uint32_t TBlockReceiver::NewTransferSize() const
{
    return newTransfer_.size() >= SizeHeaderLength ? DecodeSizeHeader(newTransfer_.data()) : 0;
}

void TBlockReceiver::Restart(std::vector<std::string>& writes)
{
    const std::vector<std::uint8_t> stood = std::move(newTransfer_);
    TBlockReceiver fresh(options_, std::move(data_), std::move(faults_));
    *this = std::move(fresh);
    if (stood.size() < SizeHeaderLength)
        return;
    std::vector<std::string> headerReply;
    Feed(stood.data(), SizeHeaderLength, headerReply);
    // With a block behind it, the header had its answer already: the one
    // meant for the transfer that was cut off.
    if (stood.size() == SizeHeaderLength)
        writes.insert(writes.end(), headerReply.begin(), headerReply.end());
    else
        Feed(stood.data() + SizeHeaderLength, stood.size() - SizeHeaderLength, writes);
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
