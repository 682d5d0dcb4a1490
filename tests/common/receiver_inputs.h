#pragma once
// The inputs that every receiver's tests go through: a file of two blocks
// and the ways one of them comes bad, and what may stand before a pause.
#include <string>
#include <vector>

#include "tests/common/wire_input.h"

struct BadBlocks {
    struct Case {
        const char* what;  // the fault, after "block N: "
        Bytes firstSent, lastSent;
        bool FirstBad(const BadBlocks& sound) const { return firstSent != sound.first; }
    };
    Bytes file = FileOf(20);
    Bytes first = DataBlock(file.data(), 14, 9);
    Bytes last = DataBlock(file.data() + 14, 6, 10);
    std::vector<Case> cases = Cases();

private:
    std::vector<Case> Cases() const
    {
        auto corrupt = [](Bytes b, std::size_t at, std::uint8_t value) {
            b[at] = value;
            return b;
        };
        auto refill = [](Bytes b) {  // fill that is not zero, with a checksum that fits it
            b[10] = 0x5A;
            Block block{};
            std::copy(b.begin(), b.end(), block.begin());
            BuildDataBlock(block, b[SequenceOffset]);
            return Bytes(block.begin(), block.end());
        };
        return {
            {"bad checksum", corrupt(first, ChecksumOffset, static_cast<std::uint8_t>(first[ChecksumOffset] + 1)),
             last},
            {"bad checksum", corrupt(first, 3, static_cast<std::uint8_t>(first[3] ^ 0x10)), last},
            {"bad zero fill", first, refill(last)},
            {"bad sequence number 12, expected 10", first, corrupt(last, SequenceOffset, 12)},
            {"bad sequence number 9, expected 10", first, corrupt(last, SequenceOffset, 9)},  // an old number
        };
    }
};

// A transfer cut off by a new one, and what may stand unfinished before a pause.
struct PauseInputs {
    Bytes old = FileOf(28);
    Bytes oldFirst = DataBlock(old.data(), 14, 40);
    Bytes oldLast = DataBlock(old.data() + 14, 14, 41);
    Bytes bad = Corrupted(oldLast);
    // The new file's blocks go on numbering from the old ones, as a sender's do.
    Bytes fresh = Counting(30, 0xC0);
    Bytes freshFirst = DataBlock(fresh.data(), 14, 41);
    Bytes header = Header(30);
    // Enough bad blocks to be given up on, each followed by a pause.
    std::vector<Bytes> gaveUp = Join2(Header(28), oldFirst, std::vector<Bytes>(9, bad));

    // first and second, then each of rest: what is fed before a pause.
    static std::vector<Bytes> Join2(const Bytes& first, const Bytes& second, const std::vector<Bytes>& rest)
    {
        std::vector<Bytes> out{first, second};
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }

private:
    static Bytes Corrupted(Bytes b)
    {
        b[2] ^= 0x40;
        return b;
    }
};
