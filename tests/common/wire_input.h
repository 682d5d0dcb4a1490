#pragma once
// What a sound sender puts on the line, for tests of a receiver.
#include <algorithm>
#include <initializer_list>

#include "protocol/protocol.h"
#include "tests/common/test_data.h"

inline Bytes Header(std::uint32_t size)
{
    Block b{};
    EncodeSizeHeader(b, size);
    return Bytes(b.begin(), b.begin() + SizeHeaderLength);
}

// The block a sound sender sends for the n payload bytes at data.
inline Bytes DataBlock(const std::uint8_t* data, std::size_t n, std::uint8_t sequence)
{
    Block b{};
    std::copy(data, data + n, b.begin());
    BuildDataBlock(b, sequence);
    return Bytes(b.begin(), b.end());
}

// The bytes of a file of size: 3, 10, 17 ... (modulo 256).
inline Bytes FileOf(std::size_t size)
{
    return Counting(size, 3, 7);
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
