// Platform file (POSIX): error codes and device probes for the serial port.
#include "port_system.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace port_system {

int LastError()
{
    return errno;
}

int HighestErrorCode()
{
    return 255;  // errno values stay far below this on Linux and macOS
}

Probe ProbeDevice(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {ProbeResult::CannotOpen, errno};
    Probe probe;
#ifdef TIOCGEXCL
    // Root may open a terminal that another program holds exclusively (as
    // Qt SerialPort does); everyone else gets EBUSY, the system's code for it.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        probe = {ProbeResult::Busy, EBUSY};
#endif
    termios settings{};
    if (probe.result == ProbeResult::Opens && ::tcgetattr(fd, &settings) != 0)
        probe = {ProbeResult::NotSerial, errno};
    ::close(fd);
    return probe;
}

LineState CheckLine(std::intptr_t handle)
{
    const int fd = static_cast<int>(handle);
    pollfd p{fd, POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, 0) < 0)
        return {true, false, 0};
    if (p.revents & POLLNVAL)
        return {true, true, EBADF};
    if (!(p.revents & (POLLHUP | POLLERR)))
        return {true, false, 0};
    // A hung-up terminal answers every request with the reason (EIO).
    termios settings{};
    return {true, true, ::tcgetattr(fd, &settings) != 0 ? errno : 0};
}

WriteResult WriteDirect(std::intptr_t handle, const std::uint8_t* data, std::size_t count, int timeoutMs,
                        bool markOrSpaceParity)
{
    WriteResult result;
#ifndef CMSPAR
    if (markOrSpaceParity)
        return result;  // Qt sets the parity bit byte by byte here
#else
    (void)markOrSpaceParity;
#endif
    result.supported = true;
    const int fd = static_cast<int>(handle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (result.written < count) {
        const ssize_t n = ::write(fd, data + result.written, count - result.written);
        if (n > 0) {
            result.written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result.code = errno;
            return result;
        }
        // The queue is full: wait for room, as long as the time allows.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLOUT, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno != EINTR) {
            result.code = errno;
            return result;
        }
        if (ready == 0) {
            result.timedOut = true;
            return result;
        }
    }
    return result;
}

}  // namespace port_system
