#include "TFileSender.h"

#include <algorithm>

#include "errors.h"
#include "source_file.h"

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
    view_.AppendLog(path);
    // The same file again is let go first, since our own hold would refuse
    // it. One removed or replaced on disk since is not: the new one opens
    // beside it, and should that fail the running transfer goes on.
    if (SourceStream && SourceStream->Path() == path && SourceStream->IsNamedBy(path))
        SourceStream.reset();
    // Opened aside first: a file that fails to open or is refused leaves the
    // running transfer as it was.
    std::unique_ptr<ISourceFile> file = files_.Open(path);
    const std::uint64_t size = file->Size();
    view_.AppendLog(std::to_string(size) + " Bytes");
    if (size > MaxFileSize)
        throw TransferError(ErrorKind::FileTooLarge,
                            "File \"" + path + "\" is " + std::to_string(size) +
                                " bytes; the largest file that can be sent is " +
                                std::to_string(MaxFileSize) + " bytes");
    SourceStream = std::move(file);  // releases the previous file

    port_.Open();
    view_.AppendLog("Connected!");
    // Reset before the header goes out, so that a failed header write cannot
    // leave the new file paired with the old transfer's count.
    BytesSent = 0;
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
        // No file: a new start of the very same file failed after letting it
        // go. There is nothing to send, and nothing has been completed.
        if (!SourceStream)
            return;
        const std::uint64_t size = SourceStream->Size();
        if (static_cast<std::uint64_t>(BytesSent) < std::min(size, MaxFileSize))
            SendNextBlock(size);
        else
            view_.AppendLog("Completed!");
    } else if (reply == ReplyRepeat) {
        port_.Write(BlockBuffer.data(), BlockSize);
        view_.AppendLog("R");
    }
}

void TFileSender::SendNextBlock(std::uint64_t size)
{
    Block block{};
    // A file that grows past the limit mid-transfer stops at the limit.
    const auto want = static_cast<std::size_t>(
        std::min<std::uint64_t>(BlockPayload, MaxFileSize - static_cast<std::uint64_t>(BytesSent)));
    const std::size_t n = SourceStream->Read(block.data(), want);
    if (n == 0)  // never make up data: nothing goes out, a later "N" tries again
        throw TransferError(ErrorKind::FileRead,
                            CannotReadMessage(SourceStream->Path(),
                                              "The file ended at " + std::to_string(BytesSent) +
                                                  " of " + std::to_string(size) + " bytes"));
    BuildDataBlock(block, BlockNo);
    // The block counts as sent before the write: should the write fail, a
    // repeat resends this very block and the next "N" goes on after it.
    BlockBuffer = block;
    ++BlockNo;
    BytesSent += static_cast<std::int32_t>(n);
    port_.Write(BlockBuffer.data(), BlockSize);
    view_.SetCaption(std::to_string(BytesSent) + "/" + std::to_string(size));
    view_.Repaint();
}

void TFileSender::CloseTransfer()
{
    port_.Close();
    SourceStream.reset();
}
