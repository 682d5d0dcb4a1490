#pragma once
#include <stdexcept>
#include <string>

// What failed, so that a caller (the command-line sender, say) can tell
// failures apart without parsing messages.
enum class ErrorKind {
    FileOpen,      // the source file cannot be opened
    FileTooLarge,  // the source file is outside what the protocol can carry
    FileRead,      // the source file cannot be read or sized
    PortOpen,      // the serial device cannot be opened
    PortSetup,     // the device refused the line settings
    PortWrite,     // a write to the serial device failed
    PortRead,      // a read from the serial device failed
    PortRemoved,   // the serial device went away
};

class TransferError : public std::runtime_error {
public:
    TransferError(ErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};
