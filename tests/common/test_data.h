#pragma once
// Bytes a test sends: a pattern that shows where each byte came from.
#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// first, first + step, first + 2 * step ... n bytes (modulo 256).
inline Bytes Counting(std::size_t n, std::uint8_t first = 0, std::uint8_t step = 1)
{
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(first + i * step);
    return out;
}
