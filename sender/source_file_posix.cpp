// Platform file: POSIX source files, held with an exclusive advisory lock.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include "sender/errors.h"
#include "sender/source_file.h"

namespace {

std::string SystemText(int error)
{
    return std::strerror(error);
}

const char* const NotRegular = "Not a regular file";

// Files whose contents the kernel makes up as they are read: their size says
// nothing (0 for /proc, 4096 for /sys), so no honest header can be sent.
bool OnPseudoFileSystem([[maybe_unused]] int fd)
{
#ifdef __linux__
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
#else
    return false;
#endif
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

#ifdef __APPLE__
const timespec& Modified(const struct stat& st) { return st.st_mtimespec; }
const timespec& Changed(const struct stat& st) { return st.st_ctimespec; }
#else
const timespec& Modified(const struct stat& st) { return st.st_mtim; }
const timespec& Changed(const struct stat& st) { return st.st_ctim; }
#endif

class PosixSourceFile : public ISourceFile {
public:
    PosixSourceFile(std::string path, int fd, const struct stat& opened)
        : path_(std::move(path)), fd_(fd), opened_(opened)
    {
    }
    ~PosixSourceFile() override { ::close(fd_); }  // also drops the lock
    PosixSourceFile(const PosixSourceFile&) = delete;
    PosixSourceFile& operator=(const PosixSourceFile&) = delete;

    const std::string& Path() const override { return path_; }

    std::uint64_t Size() override
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            throw TransferError(ErrorKind::FileRead, CannotReadMessage(path_, SystemText(errno)));
        return static_cast<std::uint64_t>(st.st_size);
    }

    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n) override
    {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd_, buffer + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw TransferError(ErrorKind::FileRead, CannotReadMessage(path_, SystemText(errno)));
            }
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    bool IsNamedBy(const std::string& path) override
    {
        struct stat ours {}, named {};
        return ::fstat(fd_, &ours) == 0 && ::stat(path.c_str(), &named) == 0 && ours.st_dev == named.st_dev &&
               ours.st_ino == named.st_ino;
    }

    // The lock is advisory: another program can still write the file. The
    // held descriptor is asked, not the path, so an editor that saves by
    // renaming a new file into place leaves ours as it was. Such a rename
    // moves the change time too (the link count drops), so the change time
    // counts only while the link count stands.
    bool ChangedSinceOpen() override
    {
        struct stat now {};
        if (::fstat(fd_, &now) != 0)
            return true;
        return now.st_size != opened_.st_size || !SameTime(Modified(now), Modified(opened_)) ||
               (now.st_nlink == opened_.st_nlink && !SameTime(Changed(now), Changed(opened_)));
    }

private:
    std::string path_;
    int fd_;
    struct stat opened_;
};

}  // namespace

std::unique_ptr<ISourceFile> SystemFileOpener::Open(const std::string& path)
{
    auto refuse = [&](const std::string& reason) -> std::unique_ptr<ISourceFile> {
        throw TransferError(ErrorKind::FileOpen, CannotOpenMessage(path, reason));
    };
    // Only regular files, told before the open: opening a FIFO waits for a
    // writer, and opening a device can do things (a watchdog starts).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return refuse(SystemText(errno));
    if (S_ISDIR(st.st_mode))
        return refuse(SystemText(EISDIR));
    if (!S_ISREG(st.st_mode))
        return refuse(NotRegular);
    // Non-blocking, should a FIFO be put in its place meanwhile; for a
    // regular file the flag changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return refuse(SystemText(errno));
    auto fail = [&](const std::string& reason) {
        ::close(fd);
        return refuse(reason);
    };
    if (::fstat(fd, &st) != 0)
        return fail(SystemText(errno));
    if (S_ISDIR(st.st_mode))
        return fail(SystemText(EISDIR));
    if (!S_ISREG(st.st_mode) || OnPseudoFileSystem(fd))
        return fail(NotRegular);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return fail(SystemText(error) + " (the file is held by another transfer or program)");
        return fail(SystemText(error));
    }
    return std::make_unique<PosixSourceFile>(path, fd, st);
}
