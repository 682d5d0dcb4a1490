// Platform file (Windows): what the driver holds of the rate asked.
#include "comport/port_driver.h"

#include <windows.h>

namespace port_system {

int RateGiven(std::intptr_t handle)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(reinterpret_cast<HANDLE>(handle), &dcb))
        return 0;
    return static_cast<int>(dcb.BaudRate);
}

// The FTDI driver's latency timer is a setting in the registry, not a call.
LowLatency SetLowLatency(std::intptr_t)
{
    return {};
}

void RestoreLowLatency(std::intptr_t, const LowLatency&) {}

int LatencyTimer(const std::string&, const std::string&)
{
    return -1;
}

bool CodeMeansGone(int code)
{
    return code == ERROR_DEVICE_REMOVED;
}

}  // namespace port_system
