#pragma once
// Bytes of the wire protocol: the size header, the data block and its checksum.
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t SizeHeaderLength = 4;
inline constexpr std::size_t BlockSize = 16;
inline constexpr std::size_t BlockPayload = 14;

inline constexpr std::uint8_t ReplyNext = 0x4E;    // "N"
inline constexpr std::uint8_t ReplyRepeat = 0x52;  // "R"

// Offsets inside a data block.
inline constexpr std::size_t ChecksumOffset = BlockPayload;
inline constexpr std::size_t SequenceOffset = BlockPayload + 1;

using Block = std::array<std::uint8_t, BlockSize>;

// Writes the low 32 bits of size, little-endian, into bytes 0-3; bytes 4-15 are
// left alone, since an early repeat sends them as they stand.
void EncodeSizeHeader(Block& buffer, std::uint64_t size);

// Two's complement of the 8-bit sum of the first 14 bytes, so that payload and
// checksum add up to 0 modulo 256.
std::uint8_t BlockChecksum(const std::uint8_t* payload);

// buffer holds the zero-filled payload in bytes 0-13; adds checksum and sequence.
void BuildDataBlock(Block& buffer, std::uint8_t sequence);

// The size a header announces: bytes 0-3, little-endian.
std::uint32_t DecodeSizeHeader(const std::uint8_t* header);

// What a receiver reads from a data block.
struct DecodedBlock {
    bool sound;  // its checksum matches its payload
    std::uint8_t sequence;
};
DecodedBlock DecodeBlock(const std::uint8_t* block);
