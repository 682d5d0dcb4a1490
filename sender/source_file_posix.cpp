// Platform file: POSIX source files, held with an exclusive advisory lock.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"
#include "source_file.h"

namespace {

std::string SystemText(int error)
{
    return std::strerror(error);
}

class PosixSourceFile : public ISourceFile {
public:
    PosixSourceFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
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

    std::size_t Read(std::uint8_t* buffer, std::size_t n) override
    {
        // Reads at our own offset, which moves only when the whole read
        // succeeded: a failed read can be tried again without losing bytes.
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd_, buffer + done, n - done, offset_ + static_cast<off_t>(done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw TransferError(ErrorKind::FileRead, CannotReadMessage(path_, SystemText(errno)));
            }
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        offset_ += static_cast<off_t>(done);
        return done;
    }

    bool IsNamedBy(const std::string& path) override
    {
        struct stat ours {}, named {};
        return ::fstat(fd_, &ours) == 0 && ::stat(path.c_str(), &named) == 0 && ours.st_dev == named.st_dev &&
               ours.st_ino == named.st_ino;
    }

private:
    std::string path_;
    int fd_;
    off_t offset_ = 0;
};

}  // namespace

std::unique_ptr<ISourceFile> SystemFileOpener::Open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw TransferError(ErrorKind::FileOpen, CannotOpenMessage(path, SystemText(errno)));
    auto fail = [&](const std::string& reason) {
        ::close(fd);
        throw TransferError(ErrorKind::FileOpen, CannotOpenMessage(path, reason));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(SystemText(errno));
    if (S_ISDIR(st.st_mode))
        fail(SystemText(EISDIR));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            fail(SystemText(error) + " (the file is held by another transfer or program)");
        fail(SystemText(error));
    }
    return std::make_unique<PosixSourceFile>(path, fd);
}
