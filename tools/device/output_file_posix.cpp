// Platform file (POSIX): the received file, written aside and renamed.
#include "tools/device/output_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

}  // namespace

OutputFile::OutputFile(const QString& path) : path_(path), target_(path)
{
    // Through a link, as a shell's redirection writes: the link stays.
    const QFileInfo info(path);
    if (info.isSymLink())
        target_ = info.symLinkTarget();
    struct stat st{};
    direct_ = ::stat(Native(target_).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0 && !direct_) {
        ::close(fd_);
        ::unlink(Native(temp_).constData());
    } else if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool OutputFile::Failed(const QString& what)
{
    error_ = what + ": " + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool OutputFile::Begin()
{
    written_ = 0;
    if (direct_) {
        if (fd_ < 0 && (fd_ = ::open(Native(target_).constData(), O_WRONLY | O_CLOEXEC)) < 0)
            return Failed("cannot open \"" + path_ + "\"");
        return true;
    }
    if (fd_ >= 0)
        return true;
    QByteArray name = Native(target_) + ".XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return Failed("cannot make a file beside \"" + path_ + "\"");
    temp_ = QFile::decodeName(name);
    // The mode the file had, or the one a new file gets.
    struct stat st{};
    mode_t mode = 0;
    if (::stat(Native(target_).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode = ::umask(0);
        ::umask(mode);
        mode = 0666 & ~mode;
    }
    ::fchmod(fd_, mode);
    return true;
}

bool OutputFile::Write(const std::uint8_t* data, std::size_t n)
{
    if (fd_ < 0)
        return false;
    while (n > 0) {
        const ssize_t done = ::write(fd_, data, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return Failed("cannot write \"" + path_ + "\"");
        }
        written_ += static_cast<std::uint64_t>(done);
        data += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

bool OutputFile::Finish(bool complete, bool begun)
{
    if (direct_ || fd_ < 0)
        return true;
    bool ok = !complete || ::fsync(fd_) == 0 || Failed("cannot write \"" + path_ + "\"");
    ::close(fd_);
    fd_ = -1;
    const QByteArray temp = Native(temp_);
    if (complete && ok) {
        if (::rename(temp.constData(), Native(target_).constData()) == 0)
            return true;
        ok = Failed("cannot put the file in place as \"" + path_ + "\"");
    }
    // What arrived of a transfer that did not end well is kept, apart.
    if ((begun || complete) && ::rename(temp.constData(), Native(PartialPath()).constData()) != 0)
        ok = Failed("cannot keep what arrived as \"" + PartialPath() + "\"");
    ::unlink(temp.constData());  // left only when nothing began, or a rename failed
    return ok;
}
