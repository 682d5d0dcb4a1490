// Platform file (POSIX): the rate, the low latency and the latency timer as
// the serial driver holds them.
#include "comport/port_driver.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <utility>

#include <sys/ioctl.h>
#include <termios.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace port_system {

namespace {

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

int LatencyTimer(const std::string& location, const std::string& sysRoot)
{
    const auto slash = location.find_last_of('/');
    const std::string name = slash == std::string::npos ? location : location.substr(slash + 1);
    if (name.empty())
        return -1;
    std::ifstream file(sysRoot + "/class/tty/" + name + "/device/latency_timer");
    int ms = -1;
    if (!(file >> ms) || ms < 0)
        return -1;
    return ms;
}

bool CodeMeansGone(int code)
{
    return code == ENODEV || code == ENXIO;
}

}  // namespace port_system
