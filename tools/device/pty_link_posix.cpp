// Platform file (POSIX): the pseudo-terminal pair and its symbolic link.
#include "tools/device/pty_link.h"

#include "comport/port_info.h"
#include "comport/port_io.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How often a stale exclusive mode is looked for.
constexpr int StaleCheckMs = 250;

std::string Reason()
{
    return std::strerror(errno);
}

// Claims the link's path for this device while it lives: an abstract Unix
// socket named after the path, which the kernel lets go of however the
// device ends, even when killed, so that a stale claim is never left behind
// and no file is made beside the user's. -1 when a live device has it.
int ClaimPath(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray where = QFile::encodeName(QDir(info.absolutePath()).canonicalPath() + "/" + info.fileName());
    const QByteArray name = "sender-device " + QCryptographicHash::hash(where, QCryptographicHash::Sha256).toHex();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("cannot claim " + path.toStdString() + ": " + Reason());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(name.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    if (error == EADDRINUSE)
        return -1;
    errno = error;
    throw std::runtime_error("cannot claim " + path.toStdString() + ": " + Reason());
}

}  // namespace

PtyLink::PtyLink(const QString& linkPath, QObject* parent) : DeviceLine(parent), link_(linkPath)
{
    const QByteArray link = QFile::encodeName(link_);
    claim_ = ClaimPath(link_);
    if (claim_ < 0)
        throw std::runtime_error("another sender-device is on " + link.toStdString() + "; stop it first, or give another --link");
    struct stat st{};
    if (::lstat(link.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            throw std::runtime_error(link.toStdString() + " exists and is not a symbolic link; not replacing it");
        // Left by a device that ended without removing it, or a link of the user's.
        char target[256] = {};
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0 || std::strncmp(target, "/dev/pts/", 9) != 0)
            throw std::runtime_error(link.toStdString() + " links to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0) +
                                     ", not to a pseudo-terminal; not replacing it");
    }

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
    staleCheck_.setInterval(StaleCheckMs);
    connect(&staleCheck_, &QTimer::timeout, this, &PtyLink::FreeStaleHold);
    staleCheck_.start();
}

// A sender takes the terminal's exclusive mode and an advisory lock. Killed
// (SIGKILL), it loses the lock, but the mode stays, since our own side of
// the pair keeps the terminal open: every later sender would be refused as
// busy for good. So once a sender's lock has been seen under the mode, the
// mode is lifted when the lock is gone and the line has been quiet, for two
// checks in a row (a new sender takes its lock a moment after the mode). A
// program that took the mode alone, and no lock, keeps it.
void PtyLink::FreeStaleHold()
{
    int exclusive = 0;
    if (slave_ < 0 || ::ioctl(slave_, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) {
        senderSeen_ = staleSeen_ = false;
        return;
    }
    if (port_system::LockHolder(QFile::encodeName(terminal_).toStdString()).pid != 0) {
        senderSeen_ = true;
        staleSeen_ = false;
        return;
    }
    const bool quiet = std::chrono::steady_clock::now() - lastRead_ >= std::chrono::milliseconds(StaleCheckMs);
    bool stale = senderSeen_ && quiet;
    if (stale && staleSeen_) {
        ::ioctl(slave_, TIOCNXCL);
        senderSeen_ = stale = false;
    }
    staleSeen_ = stale;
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
    // The first bytes after a quiet spell: a sender has just begun, with
    // its lock taken.
    const auto now = std::chrono::steady_clock::now();
    const bool begins = now - lastRead_ >= std::chrono::milliseconds(StaleCheckMs);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            lastRead_ = now;
            if (begins && bytes.empty())
                FreeStaleHold();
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

bool PtyLink::AwaitBytes(std::chrono::microseconds most)
{
    return master_ >= 0 && port_system::AwaitBytesAwake(master_, most);
}

void PtyLink::Close()
{
    staleCheck_.stop();
    delete notifier_;
    notifier_ = nullptr;
    for (int* fd : {&master_, &slave_, &claim_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    // Only our own link: another device may have taken the path over since.
    const QByteArray link = QFile::encodeName(link_);
    char target[256] = {};
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n > 0 && !terminal_.isEmpty() && QFile::decodeName(QByteArray(target, static_cast<int>(n))) == terminal_)
        ::unlink(link.constData());
}
