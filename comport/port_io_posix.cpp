// Platform file (POSIX): the brief probe, the holds of other programs, and
// on the open device the settings read back, the driver's low latency, line
// checks, the direct write and the awake wait.
#include "comport/port_io.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <linux/serial.h>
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

#ifdef __linux__
// The kernel's termios2 (asm/termbits.h clashes with termios.h): its
// c_ospeed holds any rate, where cfgetospeed knows only the B constants.
struct KernelTermios2 {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};
constexpr unsigned long GetTermios2 = _IOR('T', 0x2A, KernelTermios2);
// serial_struct's flags are an int, the kernel's names for them unsigned.
constexpr int LowLatencyFlag = static_cast<int>(ASYNC_LOW_LATENCY);
constexpr int SpeedMask = static_cast<int>(ASYNC_SPD_MASK);
constexpr int SpeedCustom = static_cast<int>(ASYNC_SPD_CUST);
#endif

// The rate that the driver holds.
int HeldRate(int fd)
{
#ifdef __linux__
    KernelTermios2 t2{};
    if (::ioctl(fd, GetTermios2, &t2) == 0)
        return static_cast<int>(t2.c_ospeed);
#endif
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return 0;
    const speed_t speed = ::cfgetospeed(&tio);
#ifdef __linux__
    // Here speed_t is a code, not the rate.
    static constexpr std::pair<speed_t, int> codes[] = {
        {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
        {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
        {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
        {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const auto& [code, rate] : codes)
        if (code == speed)
            return rate;
    return 0;
#else
    return static_cast<int>(speed);
#endif
}

}  // namespace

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

int OwnTerminal(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return 0;
    dev_t controlling = 0;
#ifdef __linux__
    // The seventh field of /proc/self/stat, after the command name in parentheses.
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(line.substr(close + 1));
        std::string state;
        long pid = 0, group = 0, session = 0;
        unsigned long tty = 0;
        if (fields >> state >> pid >> group >> session >> tty)
            controlling = makedev((tty >> 8) & 0xfff, (tty & 0xff) | ((tty >> 12) & 0xfff00));
    }
#endif
    // /dev/tty is whichever terminal controls the process that opens it.
    bool own = (major(st.st_rdev) == 5 && minor(st.st_rdev) == 0) || (controlling != 0 && st.st_rdev == controlling);
    for (int fd = 0; fd <= 2 && !own; ++fd) {
        struct stat stream{};
        own = ::isatty(fd) && ::fstat(fd, &stream) == 0 && S_ISCHR(stream.st_mode) && stream.st_rdev == st.st_rdev;
    }
    return own ? EPERM : 0;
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

int RateGiven(std::intptr_t handle)
{
    const int fd = static_cast<int>(handle);
    const int held = HeldRate(fd);
#ifdef __linux__
    // A UART's driver programs the whole divisor nearest to its clock over
    // the rate; ASYNC_SPD_CUST puts a divisor of the user's in place of 38400.
    // A USB adapter tells no type; its divisors are its own.
    serial_struct ss{};
    if (held > 0 && ::ioctl(fd, TIOCGSERIAL, &ss) == 0 && ss.type != PORT_UNKNOWN && ss.baud_base > 0) {
        long divisor = std::lround(static_cast<double>(ss.baud_base) / held);
        if ((ss.flags & SpeedMask) == SpeedCustom && held == 38400 && ss.custom_divisor > 0)
            divisor = ss.custom_divisor;
        if (divisor < 1)
            divisor = 1;
        return static_cast<int>(std::lround(static_cast<double>(ss.baud_base) / static_cast<double>(divisor)));
    }
#endif
    return held;
}

LowLatency SetLowLatency(std::intptr_t handle)
{
#ifdef __linux__
    const int fd = static_cast<int>(handle);
    serial_struct ss{};
    if (::ioctl(fd, TIOCGSERIAL, &ss) != 0 || (ss.flags & LowLatencyFlag))
        return {};
    const int old = ss.flags;
    ss.flags |= LowLatencyFlag;
    if (::ioctl(fd, TIOCSSERIAL, &ss) != 0 || ::ioctl(fd, TIOCGSERIAL, &ss) != 0 || !(ss.flags & LowLatencyFlag))
        return {};
    return {true, old};
#else
    (void)handle;
    return {};
#endif
}

void RestoreLowLatency(std::intptr_t handle, const LowLatency& was)
{
#ifdef __linux__
    const int fd = static_cast<int>(handle);
    serial_struct ss{};
    if (!was.set || ::ioctl(fd, TIOCGSERIAL, &ss) != 0)
        return;  // a device gone keeps nothing
    ss.flags = (ss.flags & ~LowLatencyFlag) | (was.oldFlags & LowLatencyFlag);
    ::ioctl(fd, TIOCSSERIAL, &ss);
#else
    (void)handle;
    (void)was;
#endif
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

std::size_t InputWaiting(std::intptr_t handle)
{
    int waiting = 0;
    return ::ioctl(static_cast<int>(handle), FIONREAD, &waiting) == 0 && waiting > 0
               ? static_cast<std::size_t>(waiting)
               : 0;
}

bool EveryErrorMayBeLoss()
{
    return false;  // a hang-up comes as a read or resource error
}

bool ReadStopsAtError()
{
    return false;  // its notifier stays armed: the next turn of the event loop reads again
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

bool AwaitBytesAwake(std::intptr_t handle, std::chrono::microseconds most)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (;;) {
        pollfd p{static_cast<int>(handle), POLLIN, 0};
        if (::poll(&p, 1, 0) != 0)
            return true;  // bytes, a hang-up, or an error: the event loop's to handle
        if (Clock::now() - start >= most)
            return false;
        // Awake, yet giving way to whatever else is ready to run (the
        // device's side, other transfers), so that the wait holds up no one.
        ::sched_yield();
    }
}

}  // namespace port_system
