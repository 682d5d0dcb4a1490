// Platform file (Windows): the brief probe, and on the open port the
// settings read back, line checks and the direct write.
#include "comport/port_io.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <vector>

#include "comport/wide_text_windows.h"

namespace port_system {

Probe ProbeDevice(const std::string& path)
{
    const std::wstring wide = Widen(path);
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

bool ReadStopsAtError()
{
    return true;  // Qt 6.8's _q_notified sets the error and starts no new read
}

namespace {

// One write on its way to the driver, on the heap: a driver that holds a
// write past its cancel (CTS low, some PL2303 and CH340 drivers) still owns
// this OVERLAPPED and these bytes, however long it keeps them, while the
// caller's stack and buffer are free as soon as the write has returned.
struct WriteInFlight {
    OVERLAPPED overlapped{};
    HANDLE event = nullptr;
    std::vector<std::uint8_t> bytes;
    WriteInFlight() : event(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~WriteInFlight()
    {
        if (event != nullptr)
            ::CloseHandle(event);
    }
    WriteInFlight(const WriteInFlight&) = delete;
    WriteInFlight& operator=(const WriteInFlight&) = delete;
};

std::mutex writesLock;
std::vector<std::unique_ptr<WriteInFlight>> idleWrites;  // done, kept for the next write
std::vector<std::unique_ptr<WriteInFlight>> heldWrites;  // kept by a driver past their cancel

std::unique_ptr<WriteInFlight> TakeWrite()
{
    const std::lock_guard<std::mutex> lock(writesLock);
    // A held write that has ended at last (the driver let go, or its port
    // closed) is ours to free.
    std::erase_if(heldWrites, [](const auto& w) { return HasOverlappedIoCompleted(&w->overlapped); });
    if (idleWrites.empty())
        return std::make_unique<WriteInFlight>();
    std::unique_ptr<WriteInFlight> write = std::move(idleWrites.back());
    idleWrites.pop_back();
    return write;
}

void GiveBack(std::unique_ptr<WriteInFlight> write, bool held)
{
    const std::lock_guard<std::mutex> lock(writesLock);
    (held ? heldWrites : idleWrites).push_back(std::move(write));
}

// How long a cancelled write may take to end, before and after the purge.
constexpr DWORD CancelBoundMs = 500;

}  // namespace

// Our own overlapped write, not Qt's: its completion must not reach Qt's
// completion port (the low bit of hEvent says so), so that Qt never takes
// it, nor our cancel of it, for an error of its own. The driver supports
// mark and space parity itself.
WriteResult WriteDirect(std::intptr_t handle, const std::uint8_t* data, std::size_t count, int timeoutMs, bool)
{
    WriteResult result;
    result.supported = true;
    const HANDLE port = reinterpret_cast<HANDLE>(handle);
    std::unique_ptr<WriteInFlight> write = TakeWrite();
    if (write->event == nullptr) {
        result.code = static_cast<int>(::GetLastError());
        return result;
    }
    write->bytes.assign(data, data + count);
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs > 0 ? timeoutMs : 0);
    while (result.written < count && result.code == 0 && !result.timedOut) {
        OVERLAPPED& overlapped = write->overlapped;
        overlapped = OVERLAPPED{};
        overlapped.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(write->event) | 1);
        const std::size_t rest = count - result.written;
        const DWORD chunk = rest > MAXDWORD ? MAXDWORD : static_cast<DWORD>(rest);
        ::ResetEvent(write->event);
        if (!::WriteFile(port, write->bytes.data() + result.written, chunk, nullptr, &overlapped) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            result.code = static_cast<int>(::GetLastError());
            break;
        }
        const ULONGLONG now = ::GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (::WaitForSingleObject(write->event, left) != WAIT_OBJECT_0) {
            // No room within the time: what has not gone must not trail
            // behind a later block, neither in the request nor in what the
            // driver (or the adapter) has already taken from it. A cancelled
            // request "can continue toward completion": each wait is bounded.
            ::CancelIoEx(port, &overlapped);
            const bool ended = ::WaitForSingleObject(write->event, CancelBoundMs) == WAIT_OBJECT_0;
            DWORD taken = 0;
            if (!(ended && ::GetOverlappedResult(port, &overlapped, &taken, FALSE) && taken == chunk)) {
                result.timedOut = true;
                ::PurgeComm(port, PURGE_TXABORT | PURGE_TXCLEAR);
                if (!ended && ::WaitForSingleObject(write->event, CancelBoundMs) != WAIT_OBJECT_0) {
                    result.abandoned = true;  // it may still go out: the port must close
                    result.code = ERROR_IO_INCOMPLETE;
                    GiveBack(std::move(write), true);
                    return result;
                }
            }
        }
        DWORD sent = 0;
        if (!::GetOverlappedResult(port, &overlapped, &sent, FALSE) &&
            (::GetLastError() != ERROR_OPERATION_ABORTED || !result.timedOut)) {
            result.code = static_cast<int>(::GetLastError());
            result.timedOut = false;
        }
        result.written += sent;
    }
    GiveBack(std::move(write), false);
    return result;
}

bool AwaitBytesAwake(std::intptr_t, std::chrono::microseconds)
{
    return false;
}

}  // namespace port_system
