#pragma once
// The file sender over a port, a view and the disk: carries out the steps of
// TransferCore, which holds the protocol's rules and state.
#include <cstdint>
#include <string>

#include "sender/interfaces.h"
#include "sender/transfer_core.h"

// Privately a TransferCore: its fields and queries stay the sender's own
// (sender.BytesSent), but its events are the adapter's alone to feed, so
// that nothing bypasses the port.
class TFileSender : private TransferCore {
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

    using TransferCore::AnnouncedSize;
    using TransferCore::Completed;

    using TransferCore::BlockBuffer;
    using TransferCore::BlockNo;
    using TransferCore::BytesSent;
    using TransferCore::SourceStream;

private:
    // Carries out a step in its order; the first call that throws ends it.
    void Carry(TransferStep step);

    ISerialPort& port_;
    ITransferView& view_;
    ISourceFileOpener& files_;
    std::string reply_;  // reused so that a reply costs no allocation
};
