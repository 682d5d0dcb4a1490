/*
 * Checks the bytes a device received against a file. Take cuts the input into whole blocks, counts
 * each one, and skips a block equal to the last accepted one as a repeat. TakeNew accepts a block
 * only if its checksum is sound, its sequence is the expected one and it carries the file's next
 * payload bytes. It then records the block and advances the sequence and byte count, so Take can
 * be fed in pieces.
 */
#include "tests/common/block_stream.h"

#include <algorithm>

BlockStream::BlockStream(const Bytes& file, std::uint8_t first) : file_(file), next_(first) {}

BlockStream::BlockStream(const Bytes& file, const Bytes& firstBlock)
    : file_(file), haveLast_(true), sent_(std::min(BlockPayload, file.size()))
{
    std::copy_n(firstBlock.begin(), std::min(BlockSize, firstBlock.size()), last_.begin());
    // The sequence wraps modulo 256, so after 255 the next expected is 0.
    next_ = static_cast<std::uint8_t>(last_[SequenceOffset] + 1);
}

std::optional<std::string> BlockStream::Take(const Bytes& received)
{
    // A partial block is refused before any counter moves.
    if (received.size() % BlockSize != 0)
        return std::to_string(received.size()) + " bytes: not whole blocks";
    for (auto at = received.begin(); at != received.end(); at += BlockSize) {
        ++blocks_;
        if (haveLast_ && std::equal(at, at + BlockSize, last_.begin())) {
            ++repeats_;
            continue;
        }
        if (auto fault = TakeNew(&*at))
            return "block " + std::to_string(blocks_) + ": " + *fault;
    }
    return std::nullopt;
}

std::optional<std::string> BlockStream::TakeNew(const std::uint8_t* block)
{
    const DecodedBlock decoded = DecodeBlock(block);
    if (!decoded.sound)
        return "bad checksum";
    if (decoded.sequence != next_)
        return "sequence " + std::to_string(decoded.sequence) + ", expected " + std::to_string(next_);
    if (sent_ >= file_.size())
        return "past the end of the file";
    Block expected{};
    // The final block may be short: then only n payload bytes come from the file, and the rest of
    // expected stays zero.
    const std::size_t n = std::min(BlockPayload, file_.size() - sent_);
    std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(sent_), n, expected.begin());
    if (!std::equal(block, block + BlockPayload, expected.begin()))
        return "not the file's next bytes with zero fill";
    std::copy_n(block, BlockSize, last_.begin());
    haveLast_ = true;
    next_ = static_cast<std::uint8_t>(decoded.sequence + 1);
    sent_ += n;
    return std::nullopt;
}
