#pragma once
// The sender's side of the block protocol: announces a file's size, then
// answers each reply of the device with the next block or a repeat.
#include <cstdint>
#include <memory>
#include <string>

#include "interfaces.h"
#include "protocol.h"

// Files at or above this size are refused: the byte count is signed 32-bit.
inline constexpr std::uint64_t MaxFileSize = 0x7FFFFFFF;

class TFileSender {
public:
    TFileSender(ISerialPort& port, ITransferView& view, ISourceFileOpener& files);
    TFileSender(ISerialPort& port, ITransferView& view);  // files from the local disk

    void StartTransfer(const std::string& path);
    void HandleReply(std::size_t count);
    void CloseTransfer();

    std::unique_ptr<ISourceFile> SourceStream;
    std::int32_t BytesSent = 0;
    std::uint8_t BlockNo = 0;  // never reset: numbering goes on across starts
    Block BlockBuffer{};

private:
    void SendNextBlock(std::uint64_t size);

    ISerialPort& port_;
    ITransferView& view_;
    ISourceFileOpener& files_;
    std::string reply_;  // reused so that a reply costs no allocation
};
