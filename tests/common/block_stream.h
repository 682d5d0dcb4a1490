#pragma once
// Follows what a device receives of a file after its size header: every 16
// bytes are either the last block again (a repeat) or the next block, sound,
// numbered one above the last new one, carrying the file's next bytes with
// zero fill, and never a block past the file's end.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/protocol.h"
#include "tests/common/test_data.h"

class BlockStream {
public:
    // From the transfer's start: the first block must carry sequence first.
    BlockStream(const Bytes& file, std::uint8_t first);
    // After firstBlock, taken as it came: the next new block follows it.
    BlockStream(const Bytes& file, const Bytes& firstBlock);

    // The first fault in received, if any.
    std::optional<std::string> Take(const Bytes& received);

    std::size_t Blocks() const { return blocks_; }    // taken, repeats too
    std::size_t Repeats() const { return repeats_; }
    std::size_t Sent() const { return sent_; }        // file bytes the new blocks carried
    Bytes Last() const { return Bytes(last_.begin(), last_.end()); }

private:
    std::optional<std::string> TakeNew(const std::uint8_t* block);

    const Bytes& file_;
    Block last_{};
    bool haveLast_ = false;
    std::uint8_t next_ = 0;  // the sequence of the next new block
    std::size_t sent_ = 0;
    std::size_t blocks_ = 0;
    std::size_t repeats_ = 0;
};
