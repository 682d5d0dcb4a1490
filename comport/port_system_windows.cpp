// Platform file (Windows): error codes, device probes, line checks and the
// direct write for the serial port.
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

std::string StableNamesFolder()
{
    return {};  // COM names are the stable ones
}

std::vector<std::pair<std::string, std::string>> StableNames(const std::string&)
{
    return {};
}

bool IsDevice(const std::string&)
{
    return false;  // every port there is is listed
}

bool IsPseudoTerminal(const std::string&)
{
    return false;
}

Holder LockHolder(const std::string&)
{
    return {};  // an open port is opened by no one else: the open tells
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
    // Every code that a serial port's calls give, and that Qt's backend turns
    // into text, lies below this (1167 device not connected, 1617 device
    // removed); a table of all 16,000 would cost that many FormatMessage
    // calls at the first error, on the window's thread.
    return 1800;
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

// A console is no COM port: it cannot be named as one.
int OwnTerminal(const std::string&)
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

// A purge, a flow-control hold or a passing fault leaves the port answering;
// a removed or hung-up device makes every request on the handle fail.
LineState CheckLine(std::intptr_t handle)
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(reinterpret_cast<HANDLE>(handle), &errors, &status))
        return {true, true, static_cast<int>(::GetLastError())};
    return {true, false, 0};
}

std::size_t InputWaiting(std::intptr_t handle)
{
    DWORD errors = 0;
    COMSTAT status{};
    return ::ClearCommError(reinterpret_cast<HANDLE>(handle), &errors, &status) ? status.cbInQue : 0;
}

bool EveryErrorMayBeLoss()
{
    return true;  // a read that meets a removed device may come as a permission or unknown error
}

// Our own overlapped write, not Qt's: its completion must not reach Qt's
// completion port (the low bit of hEvent says so), so that Qt never takes
// it, nor our cancel of it, for an error of its own. The driver supports
// mark and space parity itself.
WriteResult WriteDirect(std::intptr_t handle, const std::uint8_t* data, std::size_t count, int timeoutMs, bool)
{
    WriteResult result;
    result.supported = true;
    const HANDLE port = reinterpret_cast<HANDLE>(handle);
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        result.code = static_cast<int>(::GetLastError());
        return result;
    }
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs > 0 ? timeoutMs : 0);
    while (result.written < count && result.code == 0 && !result.timedOut) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(event) | 1);
        const std::size_t rest = count - result.written;
        const DWORD chunk = rest > MAXDWORD ? MAXDWORD : static_cast<DWORD>(rest);
        if (!::WriteFile(port, data + result.written, chunk, nullptr, &overlapped) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            result.code = static_cast<int>(::GetLastError());
            break;
        }
        const ULONGLONG now = ::GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (::WaitForSingleObject(event, left) != WAIT_OBJECT_0) {
            // No room within the time: what has not gone must not trail
            // behind a later block.
            ::CancelIoEx(port, &overlapped);
            result.timedOut = true;
            ::WaitForSingleObject(event, INFINITE);  // the cancel completes it: the buffer is ours again
        }
        DWORD sent = 0;
        if (::GetOverlappedResult(port, &overlapped, &sent, FALSE)) {
            if (sent == chunk)
                result.timedOut = false;  // it finished as the time ran out
        } else if (::GetLastError() != ERROR_OPERATION_ABORTED || !result.timedOut) {
            result.code = static_cast<int>(::GetLastError());
            result.timedOut = false;
        }
        result.written += sent;
        ::ResetEvent(event);
    }
    ::CloseHandle(event);
    return result;
}

bool AwaitBytesAwake(std::intptr_t, std::chrono::microseconds)
{
    return false;
}

std::intptr_t OpenWakeTimer()
{
    return -1;
}

void ArmWakeTimer(std::intptr_t, std::chrono::steady_clock::time_point) {}
void DisarmWakeTimer(std::intptr_t) {}
void CloseWakeTimer(std::intptr_t) {}

}  // namespace port_system
