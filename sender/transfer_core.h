#pragma once
// The sender's side of the block protocol without a port or a view: each
// event of the transfer goes in (a file opened, the port connected, a reply
// read, a write that went out) and a step comes back that says what to send
// and what to show. TFileSender carries the steps out over ISerialPort and
// ITransferView; tests and the fuzz target drive the core directly.
//
// The file is read through ISourceFile: it is the transfer's own data, not
// a channel, and reading it where the block is built keeps the rule
// "never past the announced size" in one place.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/protocol.h"
#include "sender/errors.h"
#include "sender/interfaces.h"

// Files at or above this size are refused: the byte count is signed 32-bit.
inline constexpr std::uint64_t MaxFileSize = 0x7FFFFFFF;

// What one event asks of the port and the view, in this order: the line
// before, then (when set) the error that ends the step, the input thrown
// away, the write, the line after, the caption and the repaint. A failed
// write ends the step there as well, and the core is not told Written().
struct TransferStep {
    std::string logBefore;  // empty: no line
    std::optional<TransferError> error;
    bool clearInput = false;
    // Into the core's BlockBuffer: valid until its next event.
    std::span<const std::uint8_t> write;
    std::string logAfter;  // empty: no line
    std::optional<std::string> caption;
    bool repaint = false;
};

class TransferCore {
public:
    // A new start is about to open path. The file held is let go first when
    // path still names it (under whichever name), since our own hold would
    // refuse the open; one removed or replaced on disk since stays held, and
    // the running transfer goes on should the new open fail.
    void Opening(const std::string& path);
    // The file of a new start, opened by path: logged with its size, and
    // refused when too large (it is not kept, and the running transfer goes
    // on). Once taken, the previous file is released and nothing of the old
    // transfer is owed any more; it is announced only at Connected().
    TransferStep Opened(std::unique_ptr<ISourceFile> file, const std::string& path);
    // The port is open for the file taken last: the header announces it.
    TransferStep Connected();
    // The bytes of one reply event, as read.
    TransferStep OnReply(std::string_view reply);
    // The last step's write went out.
    void Written() { owed_ = false; }
    // The port was moved to another device while a transfer ran: it stops
    // there, with a line in the log, and nothing more of it goes out.
    TransferStep PortChanged();
    // Releases the file.
    void Close() { SourceStream.reset(); }

    // Whether the device has confirmed the whole of the transfer since the
    // last start: every announced byte went out, and it asked on ("Completed!").
    bool Completed() const { return completed_; }
    // The size the header of the running transfer announced; 0 before one.
    std::uint64_t AnnouncedSize() const { return announced_.value_or(0); }

    std::unique_ptr<ISourceFile> SourceStream;
    std::int32_t BytesSent = 0;
    std::uint8_t BlockNo = 0;  // never reset: numbering goes on across starts
    Block BlockBuffer{};

private:
    void SendNextBlock(TransferStep& step);
    void ShowProgress(TransferStep& step) const;
    std::span<const std::uint8_t> WholeBlock() const { return {BlockBuffer.data(), BlockSize}; }

    // The size of the file taken last, as it was then: what its header announces.
    std::uint64_t taken_ = 0;
    // The size the header announced: the transfer is that many bytes, however
    // the file changes on disk meanwhile. None while the file held has not
    // been announced (its start failed at the port).
    std::optional<std::uint64_t> announced_;
    // The block in BlockBuffer is owed to the device: it was handed out and
    // its write has not been confirmed. The caption still shows the count
    // before it, and the next "N" or "R" sends it again.
    bool owed_ = false;
    bool completed_ = false;
};
