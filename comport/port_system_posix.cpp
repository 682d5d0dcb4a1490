// Platform file (POSIX): error codes and device probes for the serial port.
#include "comport/port_system.h"

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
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

// Linux gives the slave sides of pseudo-terminals the majors 136 to 143;
// 3 is the old BSD kind.
bool IsPseudoTerminalDevice(dev_t device)
{
    const unsigned m = major(device);
    return (m >= 136 && m <= 143) || m == 3;
}

// The command name of a running process, or "" when it is gone.
std::string ProgramOf(int pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool Running(int pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The owner of a flock(2) lock on the file with st's device and inode, from
// the system's table of locks.
int FlockHolder(const struct stat& st)
{
#ifdef __linux__
    std::ifstream locks("/proc/locks");
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    // "1: FLOCK  ADVISORY  WRITE 21934 00:1a:3 0 EOF"
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        int pid = 0;
        if (fields >> number >> kind >> mode >> access >> pid >> file && kind == "FLOCK" && file == wanted &&
            pid != ::getpid())
            return pid;
    }
#else
    (void)st;
#endif
    return 0;
}

// The owner of a UUCP-style lock file ("LCK..ttyUSB0", "LCK..pts_3") that
// is not stale, in any of the folders where programs leave them.
int LockFileHolder(const std::string& path)
{
    std::string name = path.starts_with("/dev/") ? path.substr(5) : path;
    std::replace(name.begin(), name.end(), '/', '_');
    for (const char* folder :
         {"/run/lock", "/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp"}) {
        std::ifstream file(std::string(folder) + "/LCK.." + name);
        int pid = 0;
        if (file >> pid && pid != ::getpid() && Running(pid))
            return pid;
    }
    return 0;
}

}  // namespace

std::string StableNamesFolder()
{
#ifdef __linux__
    return "/dev/serial/by-id";
#else
    return {};
#endif
}

std::vector<std::pair<std::string, std::string>> StableNames(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> names;
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string link = folder + "/" + entry->d_name;
        struct stat st{};
        if (entry->d_name[0] == '.' || ::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            continue;
        // Only a link that leads to a character device: a stale one leads nowhere.
        if (::stat(link.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
            names.emplace_back(link, SystemLocation(link));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool IsDevice(const std::string& location)
{
    struct stat st{};
    if (::stat(location.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
#ifdef __linux__
    // A terminal, told without opening it: the slave of a pseudo-terminal,
    // or a device of the kernel's tty class.
    if (IsPseudoTerminalDevice(st.st_rdev))
        return true;
    const std::string subsystem = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                                  std::to_string(minor(st.st_rdev)) + "/subsystem";
    char* target = ::realpath(subsystem.c_str(), nullptr);
    const bool tty = target != nullptr && std::string(target).ends_with("/tty");
    std::free(target);
    return tty;
#else
    return true;
#endif
}

bool IsPseudoTerminal(const std::string& location)
{
    struct stat st{};
    return ::stat(location.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && IsPseudoTerminalDevice(st.st_rdev);
}

Holder LockHolder(const std::string& path)
{
    struct stat st{};
    int pid = ::stat(path.c_str(), &st) == 0 ? FlockHolder(st) : 0;
    if (pid == 0)
        pid = LockFileHolder(path);
    return pid == 0 ? Holder{} : Holder{pid, ProgramOf(pid)};
}

std::string DefaultPortName()
{
    return "ttyS0";
}

std::string NamedPath(const std::string& name)
{
    const bool asGiven = name.starts_with('/') || name.starts_with("./") || name.starts_with("../");
    return asGiven ? name : "/dev/" + name;
}

std::string SystemLocation(const std::string& name)
{
    const std::string path = NamedPath(name);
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

int FtdiLatencyTimer(const std::string&)
{
    return -1;  // Linux keeps it in sysfs, and lowers it at the open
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

#ifdef __linux__
// steady_clock is CLOCK_MONOTONIC here, the clock the timer counts in.
std::intptr_t OpenWakeTimer()
{
    return ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

// Setting the timer also drops an expiry not yet read, so that its handle
// is readable only once the new moment has come.
void ArmWakeTimer(std::intptr_t timer, std::chrono::steady_clock::time_point when)
{
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    itimerspec at{};
    if (since > 0) {
        at.it_value.tv_sec = static_cast<time_t>(since / 1000000000);
        at.it_value.tv_nsec = static_cast<long>(since % 1000000000);
    }
    if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0)
        at.it_value.tv_nsec = 1;  // zero would disarm it
    ::timerfd_settime(static_cast<int>(timer), TFD_TIMER_ABSTIME, &at, nullptr);
}

void DisarmWakeTimer(std::intptr_t timer)
{
    const itimerspec off{};
    ::timerfd_settime(static_cast<int>(timer), 0, &off, nullptr);
}

void CloseWakeTimer(std::intptr_t timer)
{
    if (timer >= 0)
        ::close(static_cast<int>(timer));
}
#else
std::intptr_t OpenWakeTimer()
{
    return -1;
}

void ArmWakeTimer(std::intptr_t, std::chrono::steady_clock::time_point) {}
void DisarmWakeTimer(std::intptr_t) {}
void CloseWakeTimer(std::intptr_t) {}
#endif

}  // namespace port_system
