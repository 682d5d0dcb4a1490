#pragma once
// What the operating system tells of serial ports without opening one: their
// names and devices, who holds one, an adapter's latency timer, and what its
// error codes mean (Qt SerialPort turns them into text). Standard C++ only;
// one implementation file per platform (port_info_posix.cpp,
// port_info_windows.cpp). What is done on an open port is in port_io.h.
#include <string>
#include <utility>
#include <vector>

namespace port_system {

// The system's first serial port: "COM1" on Windows, "ttyS0" elsewhere.
std::string DefaultPortName();
// What the system opens for a port name as the user gives it. On Windows
// "COM3" is "\\.\COM3". Elsewhere a bare name ("ttyUSB0", "pts/3") is
// looked up under /dev, and a path ("/dev/pts/3", "./link") is taken as
// given; links are followed, so that every name of one device shares the
// one lock.
std::string SystemLocation(const std::string& name);
// The path that a port name stands for, before links are followed: what a
// message names as tried ("rel" is /dev/rel).
std::string NamedPath(const std::string& name);
// Whether port names are the same without regard to case ("COM3", "com3").
bool PortNamesIgnoreCase();
// Whether any device path can be a serial line, so that one may be typed in
// place of a listed name (a pseudo-terminal, a link under /dev/serial/by-id).
bool PortPathsCanBeTyped();

// The folder of the ports' stable names, links named after the adapter
// that stay the same from one boot to the next (/dev/serial/by-id on
// Linux), or "" where the system has none.
std::string StableNamesFolder();
// The links in folder that lead to a device, each with the device's system
// location, sorted by link. A missing folder has none.
std::vector<std::pair<std::string, std::string>> StableNames(const std::string& folder);

// Whether a system location is a device that may be a serial line, though
// the system does not list it (a pseudo-terminal): a character device.
bool IsDevice(const std::string& location);
// Whether a system location is the slave side of a pseudo-terminal.
bool IsPseudoTerminal(const std::string& location);

// Another process that holds the device with an advisory lock (as Sender,
// picocom and pyserial take it) or a lock file in one of the folders where
// Qt SerialPort and minicom leave them, found without opening the device:
// an open would raise DTR, which resets many boards. pid is 0 when none is
// found.
struct Holder {
    int pid = 0;
    std::string program;  // its command name, when the system tells
};
Holder LockHolder(const std::string& path);

// The latency timer, in ms, that FTDI's Windows driver keeps for a port
// ("COM3") in the registry: an FTDI adapter holds a short reply that long,
// and this protocol's one-byte replies make it the pace of a transfer. -1
// for a port of another kind, or where the system keeps none.
int FtdiLatencyTimer(const std::string& name);
// The latency timer in ms of the USB adapter at a system location
// ("/dev/ttyUSB0"), as its driver tells it (ftdi_sio's latency_timer under
// sysRoot, /sys), or -1 where there is none (no FTDI adapter). Windows
// keeps the timer as a driver setting instead: FtdiLatencyTimer.
int LatencyTimer(const std::string& location, const std::string& sysRoot = "/sys");

// The calling thread's last system error (errno, GetLastError()).
int LastError();
// The highest code worth looking at when a message is traced back to its code.
int HighestErrorCode();
// Whether a failed call's code says that the device itself has gone (a USB
// adapter pulled out: ENODEV from ftdi_sio's write, before the hang-up shows).
bool CodeMeansGone(int code);

}  // namespace port_system
