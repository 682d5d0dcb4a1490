// Platform file (POSIX). port_holder MODE PATH: holds the serial device at
// PATH the way another program would, prints "holding" once it does, and
// lets go when its standard input closes. MODE is one of
//   qt         as a Qt SerialPort program: a lock file and the exclusive mode
//   exclusive  the terminal's exclusive mode alone (TIOCEXCL), as plain C
//              programs set it
//   flock      an advisory lock on the open device, as picocom and pyserial
//              take it
#include <QCoreApplication>
#include <QSerialPort>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int Fail(const char* what)
{
    std::fprintf(stderr, "port_holder: %s: %s\n", what, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: port_holder qt|exclusive|flock PATH\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    QSerialPort port(QString::fromLocal8Bit(argv[2]));
    int fd = -1;
    if (mode == "qt") {
        if (!port.open(QIODevice::ReadWrite)) {
            std::fprintf(stderr, "port_holder: %s\n", qPrintable(port.errorString()));
            return 1;
        }
    } else {
        fd = ::open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return Fail("open");
        if (mode == "exclusive" && ::ioctl(fd, TIOCEXCL) != 0)
            return Fail("TIOCEXCL");
        if (mode == "flock" && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return Fail("flock");
        if (mode != "exclusive" && mode != "flock") {
            std::fprintf(stderr, "port_holder: unknown mode %s\n", argv[1]);
            return 2;
        }
    }
    std::printf("holding\n");
    std::fflush(stdout);
    for (;;) {
        char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
    }
    // The exclusive mode lasts while anyone has the terminal open (a test's
    // pty keeps it open): ended here, as well-behaved programs end it.
    if (mode == "exclusive")
        ::ioctl(fd, TIOCNXCL);
    if (fd >= 0)
        ::close(fd);
    return 0;
}
