#include <gtest/gtest.h>

#include <numeric>

#include "tests/core/fakes.h"
#include "protocol/protocol.h"

namespace {

Block Payload(std::initializer_list<std::uint8_t> bytes, std::uint8_t fill = 0)
{
    Block block;
    block.fill(fill);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

struct ChecksumCase {
    const char* name;
    Block payload;
    std::uint8_t expected;
};

TEST(BlockChecksum, KnownPayloads)
{
    Block ff;
    ff.fill(0xFF);
    const ChecksumCase cases[] = {
        {"abc then zero fill", Payload({0x61, 0x62, 0x63}), 0xDA},
        {"all zero", Payload({}), 0x00},
        {"fourteen 0xFF", ff, 0x0E},
        {"first block of 0..19", Payload({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), 0xA5},
        {"second block of 0..19", Payload({14, 15, 16, 17, 18, 19}), 0x9D},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BlockChecksum(c.payload.data()), c.expected) << c.name;
        // Payload and checksum add up to 0 modulo 256.
        const unsigned sum = std::accumulate(c.payload.begin(), c.payload.begin() + 14, 0u) + c.expected;
        EXPECT_EQ(sum % 256, 0u) << c.name;
    }
}

TEST(BlockChecksum, CoversExactlyFourteenBytes)
{
    Block block = Payload({}, 0);
    block[14] = 0x77;  // bytes past the payload never count
    block[15] = 0x88;
    EXPECT_EQ(BlockChecksum(block.data()), 0x00);
    block[13] = 0x01;
    EXPECT_EQ(BlockChecksum(block.data()), 0xFF);
}

TEST(EncodeSizeHeader, LittleEndianLow32BitsAndLeavesTheRest)
{
    const struct {
        std::uint64_t size;
        const char* header;
    } cases[] = {
        {0, "00 00 00 00"},
        {1000, "E8 03 00 00"},
        {0x12345678, "78 56 34 12"},
        {(1ull << 32) + 5, "05 00 00 00"},
    };
    for (const auto& c : cases) {
        Block buffer;
        buffer.fill(0xAA);
        EncodeSizeHeader(buffer, c.size);
        EXPECT_EQ(Hex(buffer.data(), 4), c.header) << c.size;
        for (std::size_t i = 4; i < BlockSize; ++i)
            EXPECT_EQ(buffer[i], 0xAA) << "byte " << i << " changed for size " << c.size;
    }
}

TEST(BuildDataBlock, AddsChecksumAndSequenceOnly)
{
    Block block = Payload({0x61, 0x62, 0x63});
    BuildDataBlock(block, 0xFF);
    EXPECT_EQ(Hex(block.data(), 16), "61 62 63 00 00 00 00 00 00 00 00 00 00 00 DA FF");
}

TEST(DecodeSizeHeader, ReadsWhatEncodeWrote)
{
    for (std::uint64_t size : {0ull, 1ull, 1000ull, 0x12345678ull, 0xFFFFFFFFull}) {
        Block buffer;
        buffer.fill(0xAA);
        EncodeSizeHeader(buffer, size);
        EXPECT_EQ(DecodeSizeHeader(buffer.data()), size) << size;
    }
}

TEST(DecodeBlock, SoundOnlyWhenTheChecksumHolds)
{
    Block built = Payload({0x61, 0x62, 0x63});
    BuildDataBlock(built, 7);
    const struct {
        const char* name;
        std::size_t flip;  // the byte changed; BlockSize for none
        bool sound;
        std::uint8_t sequence;
    } cases[] = {
        {"as built", BlockSize, true, 7},
        {"a payload byte changed", 2, false, 7},
        {"the last payload byte changed", 13, false, 7},
        {"the checksum changed", ChecksumOffset, false, 7},
        {"the sequence changed: still sound", SequenceOffset, true, 7 ^ 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block block = built;
        if (c.flip < BlockSize)
            block[c.flip] ^= 0x40;
        const DecodedBlock decoded = DecodeBlock(block.data());
        EXPECT_EQ(decoded.sound, c.sound);
        EXPECT_EQ(decoded.sequence, c.sequence);
    }
}

}  // namespace
