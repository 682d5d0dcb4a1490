#pragma once
// What a serial driver really does with what it is asked: the rate it gives,
// the low latency it takes, the latency timer of a USB adapter. Standard C++
// only, as port_system; one implementation file per platform
// (port_driver_posix.cpp, port_driver_windows.cpp).
#include <cstdint>
#include <string>

namespace port_system {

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

// The latency timer in ms of the USB adapter at a system location
// ("/dev/ttyUSB0"), as its driver tells it (ftdi_sio's latency_timer under
// sysRoot, /sys), or -1 where there is none (no FTDI adapter). Windows
// keeps the timer as a driver setting instead: FtdiLatencyTimer.
int LatencyTimer(const std::string& location, const std::string& sysRoot = "/sys");

// Whether a failed call's code says that the device itself has gone (a USB
// adapter pulled out: ENODEV from ftdi_sio's write, before the hang-up shows).
bool CodeMeansGone(int code);

}  // namespace port_system
