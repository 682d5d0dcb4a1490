// Platform file (POSIX): the pseudo-terminal pair and its symbolic link.
#include "pty_link.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string Reason()
{
    return std::strerror(errno);
}

}  // namespace

PtyLink::PtyLink(const QString& linkPath, QObject* parent) : DeviceLine(parent), link_(linkPath)
{
    const QByteArray link = QFile::encodeName(link_);
    struct stat st{};
    if (::lstat(link.constData(), &st) == 0 && !S_ISLNK(st.st_mode))
        throw std::runtime_error(link.toStdString() + " exists and is not a symbolic link; not replacing it");

    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal: " + Reason());
    terminal_ = QFile::decodeName(name);
    for (int fd : {master_, slave_})
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    // Made aside and renamed over the old link, so that the path is never
    // missing for a sender that opens it meanwhile.
    const QByteArray temp = link + ".new" + QByteArray::number(::getpid());
    ::unlink(temp.constData());
    if (::symlink(name, temp.constData()) != 0 || ::rename(temp.constData(), link.constData()) != 0) {
        const std::string why = Reason();
        ::unlink(temp.constData());
        Close();
        throw std::runtime_error("cannot make the link " + link.toStdString() + ": " + why);
    }

    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DeviceLine::ReadyRead);
}

PtyLink::~PtyLink()
{
    Close();
}

QString PtyLink::Describe() const
{
    return link_ + " (" + terminal_ + ")";
}

std::string PtyLink::Read()
{
    std::string bytes;
    if (master_ < 0)
        return bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < sizeof buffer)
                return bytes;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return bytes;  // nothing more waiting
        }
    }
}

bool PtyLink::Write(const std::string& bytes)
{
    std::size_t done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};  // the sender has not read its input yet
            ::poll(&p, 1, -1);
        } else if (errno != EINTR) {
            return false;
        }
    }
    return master_ >= 0;
}

void PtyLink::Close()
{
    delete notifier_;
    notifier_ = nullptr;
    for (int* fd : {&master_, &slave_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    // Only our own link: another device may have taken the path over since.
    const QByteArray link = QFile::encodeName(link_);
    char target[256] = {};
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n > 0 && QFile::decodeName(QByteArray(target, static_cast<int>(n))) == terminal_)
        ::unlink(link.constData());
}
