#include "protocol/protocol.h"

void EncodeSizeHeader(Block& buffer, std::uint64_t size)
{
    for (std::size_t i = 0; i < SizeHeaderLength; ++i)
        buffer[i] = static_cast<std::uint8_t>(size >> (8 * i));
}

std::uint8_t BlockChecksum(const std::uint8_t* payload)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < BlockPayload; ++i)
        sum = static_cast<std::uint8_t>(sum - payload[i]);
    return sum;
}

void BuildDataBlock(Block& buffer, std::uint8_t sequence)
{
    buffer[ChecksumOffset] = BlockChecksum(buffer.data());
    buffer[SequenceOffset] = sequence;
}

std::uint32_t DecodeSizeHeader(const std::uint8_t* header)
{
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < SizeHeaderLength; ++i)
        size |= static_cast<std::uint32_t>(header[i]) << (8 * i);
    return size;
}

DecodedBlock DecodeBlock(const std::uint8_t* block)
{
    return {BlockChecksum(block) == block[ChecksumOffset], block[SequenceOffset]};
}
