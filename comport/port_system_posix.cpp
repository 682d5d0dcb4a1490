// Platform file (POSIX): error codes and device probes for the serial port.
#include "comport/port_system.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace port_system {

namespace {

// Whether another program has put the terminal into exclusive mode.
bool Exclusive(int fd)
{
#ifdef TIOCGEXCL
    int exclusive = 0;
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
#else
    (void)fd;
    return false;
#endif
}

// Whether the system lets this process open a terminal in exclusive mode all
// the same: on Linux a process with CAP_SYS_ADMIN, elsewhere root.
bool PassesExclusiveMode()
{
#ifdef __linux__
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) == 0)
        return (data[CAP_SYS_ADMIN / 32].effective >> (CAP_SYS_ADMIN % 32)) & 1u;
#endif
    return ::geteuid() == 0;
}

}  // namespace

std::string DefaultPortName()
{
    return "ttyS0";
}

std::string SystemLocation(const std::string& name)
{
    const bool asGiven = name.starts_with('/') || name.starts_with("./") || name.starts_with("../");
    const std::string path = asGiven ? name : "/dev/" + name;
    char* target = ::realpath(path.c_str(), nullptr);
    if (target == nullptr)
        return path;  // missing: the open tells why
    std::string resolved = target;
    std::free(target);
    return resolved;
}

bool PortNamesIgnoreCase()
{
    return false;
}

bool PortPathsCanBeTyped()
{
    return true;
}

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
    // Root may open a terminal that another program holds exclusively (as
    // Qt SerialPort does); everyone else gets EBUSY, the system's code for it.
    if (Exclusive(fd))
        probe = {ProbeResult::Busy, EBUSY};
    termios settings{};
    if (probe.result == ProbeResult::Opens && ::tcgetattr(fd, &settings) != 0)
        probe = {ProbeResult::NotSerial, errno};
    ::close(fd);
    return probe;
}

int HeldExclusively(const std::string& path)
{
    if (!PassesExclusiveMode())
        return 0;  // the open itself is refused with EBUSY
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;  // the open proper reports why
    const bool held = Exclusive(fd);
    ::close(fd);
    return held ? EBUSY : 0;
}

int LockAgainstOthers(std::intptr_t handle)
{
    if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0)
        return 0;
    // Reported as busy, as the exclusive mode is; a device that takes no such
    // lock keeps no other program off either.
    return errno == EWOULDBLOCK ? EBUSY : 0;
}

FramingPart FramingNotHeld(std::intptr_t handle, const Framing& asked)
{
    if (asked.halfStopBits == 3)
        return FramingPart::StopBits;  // no such setting in termios
    termios tio{};
    if (::tcgetattr(static_cast<int>(handle), &tio) != 0)
        return FramingPart::None;
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    if (asked.dataBits >= 5 && asked.dataBits <= 8 && (tio.c_cflag & CSIZE) != sizes[asked.dataBits - 5])
        return FramingPart::DataBits;
    const bool enabled = tio.c_cflag & PARENB;
    const bool odd = tio.c_cflag & PARODD;
#ifdef CMSPAR
    const bool sticky = tio.c_cflag & CMSPAR;
#else
    const bool sticky = false;  // no such flag: Qt sets mark and space byte by byte
    if (asked.parity == 'M' || asked.parity == 'S')
        return FramingPart::None;
#endif
    bool held = true;
    switch (asked.parity) {
    case 'N': held = !enabled; break;
    case 'O': held = enabled && odd && !sticky; break;
    case 'E': held = enabled && !odd && !sticky; break;
    case 'M': held = enabled && odd && sticky; break;
    case 'S': held = enabled && !odd && sticky; break;
    default: break;
    }
    if (!held)
        return FramingPart::Parity;
    if ((asked.halfStopBits == 4) != bool(tio.c_cflag & CSTOPB))
        return FramingPart::StopBits;
    return FramingPart::None;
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

bool EveryErrorMayBeLoss()
{
    return false;  // a hang-up comes as a read or resource error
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
