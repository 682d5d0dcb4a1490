#pragma once
// What a port that will not open or set up means, and what to do about it.
#include <QString>

// What stands at a port's path, as far as the hint needs to know.
struct PortFile {
    enum Kind {
        Unknown,         // nothing there, or it cannot be looked at
        NotATerminal,    // a regular file, a FIFO, a folder, a socket
        PseudoTerminal,  // /dev/pts/N, whatever link leads there
        Device,          // any other character device: a serial port, say
    };
    Kind kind = Unknown;
    QString group;  // the group owning a device, when that group may open it
    bool ownTerminal = false;  // the terminal sender-cli itself runs in
    // The codes are Windows' (5 is "access denied"), not POSIX's (5 is
    // EIO): set by a Windows InspectPort.
    bool windowsCodes = false;
    int holderPid = 0;      // another program holding the port's lock, 0 for none found
    QString holderProgram;  // its command name, when the system tells
};

// The hint for the system's code of a port that failed to open or to take
// its settings (TransferError::Code(): 13 for "... (Error: 13)", 0 for
// none), or an empty string when there is none.
QString PortHint(int code, const PortFile& port);

// Looks at what the port name stands for, without opening it. A name
// without a folder ("ttyUSB0") is under /dev, as the port takes it.
PortFile InspectPort(const QString& name);
