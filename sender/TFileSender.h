#pragma once
// The sender's side of the block protocol: announces a file's size, then
// answers each reply of the device with the next block or a repeat.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sender/interfaces.h"
#include "protocol/protocol.h"

// Files at or above this size are refused: the byte count is signed 32-bit.
inline constexpr std::uint64_t MaxFileSize = 0x7FFFFFFF;

class TFileSender {
public:
    TFileSender(ISerialPort& port, ITransferView& view, ISourceFileOpener& files);
    TFileSender(ISerialPort& port, ITransferView& view);  // files from the local disk

    void StartTransfer(const std::string& path);
    void HandleReply(std::size_t count);
    void CloseTransfer();
    // The port was moved to another device (the settings dialog) while a
    // transfer ran: it stops there, with a line in the log, and nothing more
    // of it goes out, to either device.
    void PortChanged();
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
    void SendNextBlock();
    void ShowProgress();

    ISerialPort& port_;
    ITransferView& view_;
    ISourceFileOpener& files_;
    std::string reply_;  // reused so that a reply costs no allocation
    // The size the header announced: the transfer is that many bytes, however
    // the file changes on disk meanwhile. None while the file held has not
    // been announced (its start failed at the port).
    std::optional<std::uint64_t> announced_;
    // The block in BlockBuffer is owed to the device: its write failed. The
    // caption still shows the count before it, and the next "N" or "R"
    // sends it again.
    bool owed_ = false;
    bool completed_ = false;
};
