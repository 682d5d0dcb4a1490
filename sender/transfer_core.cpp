#include "sender/transfer_core.h"

#include <algorithm>

#include "sender/display_name.h"
#include "sender/source_file.h"

namespace {

std::string HeaderLine(const Block& buffer)
{
    std::string line;
    for (std::size_t i = 0; i < SizeHeaderLength; ++i) {
        if (i > 0)
            line += "  ";
        line += std::to_string(buffer[i]);
    }
    return line;
}

}  // namespace

void TransferCore::Opening(const std::string& path)
{
    if (SourceStream && SourceStream->IsNamedBy(path))
        SourceStream.reset();
}

TransferStep TransferCore::Opened(std::unique_ptr<ISourceFile> file, const std::string& path)
{
    TransferStep step;
    const std::uint64_t size = file->Size();
    step.logBefore = std::to_string(size) + " Bytes";
    if (size > MaxFileSize) {
        step.error = TransferError(ErrorKind::FileTooLarge,
                                   "File \"" + DisplayName(path) + "\" is " + std::to_string(size) +
                                       " bytes; the largest file that can be sent is " +
                                       std::to_string(MaxFileSize) + " bytes");
        return step;
    }
    SourceStream = std::move(file);  // releases the previous file
    taken_ = size;
    announced_.reset();
    owed_ = false;
    completed_ = false;
    return step;
}

TransferStep TransferCore::Connected()
{
    TransferStep step;
    step.logBefore = "Connected!";
    // Reset before the header goes out, so that a failed header write cannot
    // leave the new file paired with the old transfer's count.
    BytesSent = 0;
    announced_ = taken_;
    // Whatever waits on the line now answers nothing of this transfer: an
    // "N" read after the header would send the first block unasked and leave
    // the sender one block ahead of the device, to the end.
    step.clearInput = true;
    EncodeSizeHeader(BlockBuffer, taken_);
    step.write = {BlockBuffer.data(), SizeHeaderLength};
    step.logAfter = HeaderLine(BlockBuffer);
    step.repaint = true;
    return step;
}

TransferStep TransferCore::OnReply(std::string_view reply)
{
    TransferStep step;
    if (reply.empty())
        return step;
    // Only the newest byte of a batch counts; the ones before it are stale.
    const auto newest = static_cast<std::uint8_t>(reply.back());
    if (newest == ReplyNext) {
        step.logBefore = "Received N";
        // No file (a new start of the very same file failed after letting it
        // go), or one never announced: there is nothing to send, and nothing
        // has been completed.
        if (!SourceStream || !announced_)
            return step;
        // The file's own failures end the step after its line, as they
        // would have had the line been shown at once.
        try {
            if (owed_) {
                // The device asks on, but the block it asks for never went out.
                step.write = WholeBlock();
                ShowProgress(step);
            } else if (static_cast<std::uint64_t>(BytesSent) < *announced_) {
                SendNextBlock(step);
            } else {
                // The header promised announced_ bytes, and that many have gone
                // out, whatever the file on disk says now. Unless another program
                // wrote into the file meanwhile: then the device has a mix of the
                // old and the new, and no success can be told.
                if (SourceStream->ChangedSinceOpen())
                    throw TransferError(ErrorKind::FileRead,
                                        CannotReadMessage(SourceStream->Path(), "The file changed during the transfer"));
                completed_ = true;
                step.logAfter = "Completed!";
            }
        } catch (const TransferError& e) {
            step.error = e;
        }
    } else if (newest == ReplyRepeat) {
        if (!announced_)  // stopped: the block belongs to a transfer given up
            return step;
        step.write = WholeBlock();
        step.logAfter = "R";
        if (owed_)  // the block whose write failed goes out now
            ShowProgress(step);
    }
    return step;
}

void TransferCore::SendNextBlock(TransferStep& step)
{
    Block block{};
    // Never past the announced size, so a file that grew sends what the
    // header promised and no more.
    const auto offset = static_cast<std::uint64_t>(BytesSent);
    const std::uint64_t size = *announced_;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(BlockPayload, size - offset));
    const std::size_t n = SourceStream->ReadAt(offset, block.data(), want);
    // A file cut short under the transfer: never make up the rest. Nothing
    // goes out, and a later "N" tries the same place again.
    if (n < want) {
        const std::uint64_t end = std::min(offset + n, SourceStream->Size());
        throw TransferError(ErrorKind::FileRead,
                            CannotReadMessage(SourceStream->Path(), "The file ended at " + std::to_string(end) +
                                                                        " of " + std::to_string(size) + " bytes"));
    }
    BuildDataBlock(block, BlockNo);
    // The block counts as sent before the write: should the write fail, a
    // repeat resends this very block and the next "N" goes on after it.
    BlockBuffer = block;
    ++BlockNo;
    BytesSent += static_cast<std::int32_t>(n);
    owed_ = true;
    step.write = WholeBlock();
    ShowProgress(step);
}

// Shown once the write went out; until then the block stays owed.
void TransferCore::ShowProgress(TransferStep& step) const
{
    step.caption = std::to_string(BytesSent) + "/" + std::to_string(AnnouncedSize());
    step.repaint = true;
}

TransferStep TransferCore::PortChanged()
{
    TransferStep step;
    if (!announced_ || completed_)
        return step;
    step.logBefore = "Transfer stopped: the port changed after " + std::to_string(BytesSent) + " of " +
                     std::to_string(*announced_) + " bytes";
    announced_.reset();
    return step;
}
