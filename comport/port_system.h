#pragma once
// What the operating system can tell about a serial device beyond what Qt
// SerialPort passes on: above all the system's own error codes, which Qt
// turns into text. Standard C++ only; one implementation file per platform
// (port_system_posix.cpp, port_system_windows.cpp).
#include <chrono>
#include <cstddef>
#include <cstdint>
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
// picocom and pyserial take it) or a lock file in the lock folder (as
// minicom leaves it), found without opening the device: an open would
// raise DTR, which resets many boards. pid is 0 when none is found.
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

// The calling thread's last system error (errno, GetLastError()).
int LastError();
// The highest code worth looking at when a message is traced back to its code.
int HighestErrorCode();

enum class ProbeResult {
    Opens,       // the device opens and takes line settings: the cause lies elsewhere
    CannotOpen,  // the device cannot be opened; code says why
    Busy,        // another program holds the device exclusively; code is the system's "busy"
    NotSerial,   // the device opens but is no serial line (refuses line settings)
};
struct Probe {
    ProbeResult result = ProbeResult::Opens;
    int code = 0;
};
// Opens the device briefly on its own, after a failed open, to learn the
// system's reason. path is the system location ("/dev/ttyUSB0", "\\.\COM3").
Probe ProbeDevice(const std::string& path);

// Holds of other programs that the system alone does not enforce on this
// process. Each returns the code to report, the system's "busy", when
// another program holds the device, or 0.
// Before the open: the terminal's exclusive mode, which a privileged process
// would pass and then share the line with its holder. The device is opened
// briefly to ask, and only for such a process.
int HeldExclusively(const std::string& path);
// Before the open: the terminal this program runs in (its controlling
// terminal, or the one on its standard input, output or error), which is
// no device's line: the header and the file would go to the user's screen,
// and the user's keys would come back as replies. Returns the system's
// "not permitted" for such a device, or 0.
int OwnTerminal(const std::string& path);
// On the device just opened: takes the advisory lock that serial programs
// such as picocom and pyserial take, so that each keeps off the other's port.
int LockAgainstOthers(std::intptr_t handle);

// The framing of a character on the line, as asked for.
struct Framing {
    int dataBits = 8;    // 5 to 8
    char parity = 'N';   // N, O, E, M (mark) or S (space)
    int halfStopBits = 2;  // 2, 3 or 4: 1, 1.5 or 2 stop bits
};
enum class FramingPart { None, DataBits, Parity, StopBits };
// Read back from the open device once the settings are applied: the first
// part of the framing asked for that it does not hold, or None. Some devices
// keep their own without a word (a pseudo-terminal keeps 8 data bits and no
// parity), and termios has no 1.5 stop bits at all. None, too, where the
// system cannot tell.
FramingPart FramingNotHeld(std::intptr_t handle, const Framing& asked);

// After a read or write error on an open device: whether the line has gone
// (hung up, unplugged), and the code the system gives for that (0 for none).
// Where the system cannot tell, known is false.
struct LineState {
    bool known = false;
    bool lost = false;
    int code = 0;
};
LineState CheckLine(std::intptr_t handle);
// The bytes waiting in the system's input queue of an open device, not yet
// taken in by Qt; 0 where the system cannot tell.
std::size_t InputWaiting(std::intptr_t handle);
// Whether a loss may come as any error Qt reports, not only as a resource,
// read or write error, so that every error of an open port is checked.
bool EveryErrorMayBeLoss();
// Whether Qt stops reading a port after an error of its own read (Windows:
// its pending ReadFile is not started again), so that an error no call of
// ours met leaves a port that delivers no more bytes.
bool ReadStopsAtError();

// Writing straight to the device costs one system call a block, where Qt's
// buffered path wakes its event loop several times. Where the system offers
// no such write (or Qt has to emulate the parity byte by byte), supported is
// false and nothing has been written.
struct WriteResult {
    bool supported = false;
    std::size_t written = 0;
    bool timedOut = false;  // no room for the rest within the time
    bool abandoned = false; // timed out, and the driver kept the write past its cancel: the port must close
    int code = 0;           // the system's error, 0 for none
};
WriteResult WriteDirect(std::intptr_t handle, const std::uint8_t* data, std::size_t count, int timeoutMs,
                        bool markOrSpaceParity);

// Stays awake for at most `most`, looking now and then whether bytes have
// come: a reply that comes meanwhile finds the thread running, where waking a
// sleeping one (an idle processor, on a virtual machine above all) can take
// longer than the reply itself. True once something is waiting to be read (or
// the line has hung up); false when the time ran out, and at once where the
// system has no such look (Windows, where Qt keeps a read of its own pending).
bool AwaitBytesAwake(std::intptr_t handle, std::chrono::microseconds most);

// A timer whose handle becomes readable at a moment given to the
// microsecond, for an event loop to watch: Qt's own timers count whole
// milliseconds, and waking ahead of a reply a fifth of a millisecond away
// needs better.
// Linux only (a timerfd); elsewhere OpenWakeTimer gives -1.
std::intptr_t OpenWakeTimer();
// Readable at when (a steady_clock time); a time past is readable at once.
void ArmWakeTimer(std::intptr_t timer, std::chrono::steady_clock::time_point when);
// Not readable until armed again.
void DisarmWakeTimer(std::intptr_t timer);
void CloseWakeTimer(std::intptr_t timer);

}  // namespace port_system
