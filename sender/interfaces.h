#pragma once
// The three things the file sender drives. Each holds only what the sender
// calls, so any byte channel, log and file can stand behind it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ISerialPort {
public:
    virtual ~ISerialPort() = default;
    // Opens the configured device; does nothing when it is already open.
    virtual void Open() = 0;
    // Sends count bytes in order; returns once written or timed out.
    virtual std::size_t Write(const std::uint8_t* buffer, std::size_t count) = 0;
    // Replaces str with the bytes already waiting, at most count, one char per
    // byte; never waits for more. Returns the number read.
    virtual std::size_t ReadStr(std::string& str, std::size_t count) = 0;
    // Throws away what waits to be read, so that a reply left on the line
    // (from an earlier transfer, or doubled by the device) cannot answer the
    // next header. Returns the number of bytes thrown away.
    virtual std::size_t ClearInput() = 0;
    // Stops event delivery and releases the device; nothing when closed.
    virtual void Close() = 0;
};

class ITransferView {
public:
    virtual ~ITransferView() = default;
    virtual void AppendLog(std::string_view line) = 0;
    virtual void SetCaption(std::string_view caption) = 0;
    virtual void Repaint() = 0;
};

class ISourceFile {
public:
    virtual ~ISourceFile() = default;
    virtual const std::string& Path() const = 0;
    // The current size, asked afresh on every call.
    virtual std::uint64_t Size() = 0;
    // Reads up to n bytes from offset: fewer only at the end of the file.
    // Throws TransferError(FileRead) when the read fails. There is no
    // position of its own, so a read that is not used costs nothing later.
    virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n) = 0;
    // Whether path still names this very file: false once it was removed or
    // another file was put in its place.
    virtual bool IsNamedBy(const std::string& path) = 0;
    // Whether another program may have written into the held file since it
    // was opened. Where the hold keeps every writer off (Windows), never.
    virtual bool ChangedSinceOpen() { return false; }
};

class ISourceFileOpener {
public:
    virtual ~ISourceFileOpener() = default;
    // Opens path for reading, held so that no second open succeeds.
    // Throws TransferError(FileOpen) when that fails.
    virtual std::unique_ptr<ISourceFile> Open(const std::string& path) = 0;
};
