// Platform file (POSIX): error codes and device probes for the serial port.
#include "port_system.h"

#include <cerrno>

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

}  // namespace port_system
