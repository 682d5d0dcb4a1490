// Platform file (Windows): error codes and device probes for the serial port.
#include "comport/port_system.h"

#include <windows.h>

namespace port_system {

std::string DefaultPortName()
{
    return "COM1";
}

std::string SystemLocation(const std::string& name)
{
    return name.starts_with("\\\\.\\") ? name : "\\\\.\\" + name;
}

bool PortNamesIgnoreCase()
{
    return true;
}

bool PortPathsCanBeTyped()
{
    return false;  // the system lists every port there is
}

int LastError()
{
    return static_cast<int>(::GetLastError());
}

int HighestErrorCode()
{
    return 15999;  // the system error codes documented for Win32
}

Probe ProbeDevice(const std::string& path)
{
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    // No sharing: a port another program holds gives ERROR_ACCESS_DENIED.
    const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {ProbeResult::CannotOpen, static_cast<int>(::GetLastError())};
    Probe probe;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb))
        probe = {ProbeResult::NotSerial, static_cast<int>(::GetLastError())};
    ::CloseHandle(h);
    return probe;
}

// The system opens a port for one program only: its own refusal says so.
int HeldExclusively(const std::string&)
{
    return 0;
}

int LockAgainstOthers(std::intptr_t)
{
    return 0;
}

FramingPart FramingNotHeld(std::intptr_t handle, const Framing& asked)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(reinterpret_cast<HANDLE>(handle), &dcb))
        return FramingPart::None;
    if (dcb.ByteSize != asked.dataBits)
        return FramingPart::DataBits;
    const char* const parities = "NOEMS";  // NOPARITY to SPACEPARITY, in order
    if (dcb.Parity > SPACEPARITY || parities[dcb.Parity] != asked.parity)
        return FramingPart::Parity;
    const int halves = dcb.StopBits == ONE5STOPBITS ? 3 : dcb.StopBits == TWOSTOPBITS ? 4 : 2;
    return halves == asked.halfStopBits ? FramingPart::None : FramingPart::StopBits;
}

LineState CheckLine(std::intptr_t)
{
    return {};  // Qt tells a removed device itself, as a resource error
}

WriteResult WriteDirect(std::intptr_t, const std::uint8_t*, std::size_t, int, bool)
{
    return {};  // Qt's overlapped writes serve here
}

}  // namespace port_system
