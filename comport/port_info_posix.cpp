// Platform file (POSIX): port names, stable names, who holds a port, the
// latency timer and error codes, all without opening the device.
#include "comport/port_info.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace port_system {

namespace {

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

// Qt SerialPort's folders for a port's lock file (6.4's
// serialPortLockFilePath), in its order; the last is the temporary folder,
// TMPDIR's or /tmp (looked in once, when it is one of the others). Qt
// writes its lock into the first it may write to, minicom and other
// UUCP-style programs into one of the same.
std::vector<std::string> LockFolders()
{
    std::vector<std::string> folders = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                        "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
    const char* tmpdir = std::getenv("TMPDIR");
    std::string temp = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    temp = std::filesystem::path(temp).lexically_normal().string();  // as QDir::cleanPath
    if (temp.size() > 1 && temp.back() == '/')
        temp.pop_back();
    if (std::find(folders.begin(), folders.end(), temp) == folders.end())
        folders.push_back(temp);
    return folders;
}

// The owner of a UUCP-style lock file ("LCK..ttyUSB0", "LCK..pts_3") that
// is not stale, in any of the folders where programs leave them.
int LockFileHolder(const std::string& path)
{
    std::string name = path.starts_with("/dev/") ? path.substr(5) : path;
    std::replace(name.begin(), name.end(), '/', '_');
    for (const std::string& folder : LockFolders()) {
        std::ifstream file(folder + "/LCK.." + name);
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

int LastError()
{
    return errno;
}

int HighestErrorCode()
{
    return 255;  // errno values stay far below this on Linux and macOS
}

bool CodeMeansGone(int code)
{
    return code == ENODEV || code == ENXIO;
}

}  // namespace port_system
