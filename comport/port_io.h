#pragma once
// What is done on a serial device beyond what Qt SerialPort does: the brief
// open that tells why Qt's failed, the holds of other programs, and on the
// open device (its handle, a descriptor or a HANDLE) the settings read back,
// the driver's low latency, line checks, the direct write and the awake
// wait. Standard C++ only; one implementation file per platform
// (port_io_posix.cpp, port_io_windows.cpp). What the system tells of ports
// without opening one is in port_info.h.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace port_system {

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

// The rate in bits per second that the open device gives for the one it was
// asked: what the driver holds (a UART's driver falls back to another rate
// for one it cannot make, without a word), and where the driver tells its
// clock (a UART's baud_base), what its whole divisor really makes of it:
// 56000 on a 1.8432 MHz clock runs at 57600. 0 where the system cannot tell.
int RateGiven(std::intptr_t handle);

// Asks the driver of the open device to pass on what comes in at once (on
// Linux ASYNC_LOW_LATENCY, by which ftdi_sio sets its adapter's latency timer
// to 1 ms). A pseudo-terminal refuses; cp210x and ch341 take the call and
// drop the flag: all normal, and nothing is to be restored then.
struct LowLatency {
    bool set = false;  // we set it; the old flags are restored at close
    int oldFlags = 0;
};
LowLatency SetLowLatency(std::intptr_t handle);
// Before the device is closed.
void RestoreLowLatency(std::intptr_t handle, const LowLatency& was);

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

}  // namespace port_system
