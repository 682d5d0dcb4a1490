#include "sender/TFileSender.h"

#include <algorithm>

#include "sender/display_name.h"
#include "sender/errors.h"
#include "sender/source_file.h"

namespace {

ISourceFileOpener& LocalFiles()
{
    static SystemFileOpener opener;
    return opener;
}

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

TFileSender::TFileSender(ISerialPort& port, ITransferView& view, ISourceFileOpener& files)
    : port_(port), view_(view), files_(files)
{
}

TFileSender::TFileSender(ISerialPort& port, ITransferView& view)
    : TFileSender(port, view, LocalFiles())
{
}

void TFileSender::StartTransfer(const std::string& path)
{
    view_.AppendLog(DisplayName(path));  // shown escaped; opened by its real name
    // The same file again, under whichever name, is let go first, since our
    // own hold would refuse it. One removed or replaced on disk since is
    // not: the new one opens beside it, and should that fail the running
    // transfer goes on.
    if (SourceStream && SourceStream->IsNamedBy(path))
        SourceStream.reset();
    // Opened aside first: a file that fails to open or is refused leaves the
    // running transfer as it was.
    std::unique_ptr<ISourceFile> file = files_.Open(path);
    const std::uint64_t size = file->Size();
    view_.AppendLog(std::to_string(size) + " Bytes");
    if (size > MaxFileSize)
        throw TransferError(ErrorKind::FileTooLarge,
                            "File \"" + DisplayName(path) + "\" is " + std::to_string(size) +
                                " bytes; the largest file that can be sent is " +
                                std::to_string(MaxFileSize) + " bytes");
    SourceStream = std::move(file);  // releases the previous file
    announced_.reset();
    owed_ = false;
    completed_ = false;

    port_.Open();
    view_.AppendLog("Connected!");
    // Reset before the header goes out, so that a failed header write cannot
    // leave the new file paired with the old transfer's count.
    BytesSent = 0;
    announced_ = size;
    // Whatever waits on the line now answers nothing of this transfer: an
    // "N" read after the header would send the first block unasked and leave
    // the sender one block ahead of the device, to the end.
    port_.ClearInput();
    EncodeSizeHeader(BlockBuffer, size);
    port_.Write(BlockBuffer.data(), SizeHeaderLength);
    view_.AppendLog(HeaderLine(BlockBuffer));
    view_.Repaint();
}

void TFileSender::HandleReply(std::size_t count)
{
    port_.ReadStr(reply_, count);
    if (reply_.empty())
        return;
    // Only the newest byte of a batch counts; the ones before it are stale.
    const auto reply = static_cast<std::uint8_t>(reply_.back());
    if (reply == ReplyNext) {
        view_.AppendLog("Received N");
        // No file (a new start of the very same file failed after letting it
        // go), or one never announced: there is nothing to send, and nothing
        // has been completed.
        if (!SourceStream || !announced_)
            return;
        if (owed_) {
            // The device asks on, but the block it asks for never went out.
            port_.Write(BlockBuffer.data(), BlockSize);
            ShowProgress();
        } else if (static_cast<std::uint64_t>(BytesSent) < *announced_) {
            SendNextBlock();
        } else {
            // The header promised announced_ bytes, and that many have gone
            // out, whatever the file on disk says now. Unless another program
            // wrote into the file meanwhile: then the device has a mix of the
            // old and the new, and no success can be told.
            if (SourceStream->ChangedSinceOpen())
                throw TransferError(ErrorKind::FileRead,
                                    CannotReadMessage(SourceStream->Path(), "The file changed during the transfer"));
            completed_ = true;
            view_.AppendLog("Completed!");
        }
    } else if (reply == ReplyRepeat) {
        if (!announced_)  // stopped: the block belongs to a transfer given up
            return;
        port_.Write(BlockBuffer.data(), BlockSize);
        view_.AppendLog("R");
        if (owed_)  // the block whose write failed has now gone out
            ShowProgress();
    }
}

void TFileSender::SendNextBlock()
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
    port_.Write(BlockBuffer.data(), BlockSize);
    ShowProgress();
}

void TFileSender::ShowProgress()
{
    owed_ = false;
    view_.SetCaption(std::to_string(BytesSent) + "/" + std::to_string(AnnouncedSize()));
    view_.Repaint();
}

void TFileSender::PortChanged()
{
    if (!announced_ || completed_)
        return;
    view_.AppendLog("Transfer stopped: the port changed after " + std::to_string(BytesSent) + " of " +
                    std::to_string(*announced_) + " bytes");
    announced_.reset();
}

void TFileSender::CloseTransfer()
{
    port_.Close();
    SourceStream.reset();
}
