#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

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

    // A failure the system gave its code for (errno, GetLastError()): "what
    // (Error: N)" and then detail, with N carried as Code() as well. The one
    // place that writes the code into a message, so that the two agree; a
    // code of 0 (none) adds nothing to what.
    static TransferError WithCode(ErrorKind kind, std::string_view what, int code, std::string_view detail = {})
    {
        std::string message(what);
        if (code != 0)
            message += " (Error: " + std::to_string(code) + ")";
        message += detail;
        return TransferError(kind, message, code);
    }

    ErrorKind kind() const noexcept { return kind_; }
    // The system's code of the failure, 0 for none: what a hint tells "no
    // permission" from "busy" by.
    int Code() const noexcept { return code_; }

private:
    TransferError(ErrorKind kind, const std::string& message, int code)
        : std::runtime_error(message), kind_(kind), code_(code) {}

    ErrorKind kind_;
    int code_ = 0;
};
