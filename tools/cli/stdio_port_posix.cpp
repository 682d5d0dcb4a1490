// Platform file (POSIX): the line on standard input and output, through
// termios and a socket notifier.
#include "tools/cli/stdio_port.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "comport/TComPort.h"
#include "comport/delivery_gate.h"
#include "comport/port_io.h"
#include "sender/errors.h"

namespace {

constexpr char OpenFailed[] = "Unable to open com port";
constexpr char SetupFailed[] = "SetCommState function failed";
constexpr char WriteFailed[] = "WriteFile function failed";

// The termios constant of a rate; none for a rate that termios has no name for.
std::optional<speed_t> SpeedOf(int baud)
{
    struct Rate {
        int baud;
        speed_t speed;
    };
    static constexpr Rate Rates[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
        {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
        {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000},
#endif
    };
    for (const Rate& rate : Rates)
        if (rate.baud == baud)
            return rate.speed;
    return std::nullopt;
}

// Whether in is the controlling terminal of this process's session: the
// user's own, not a line.
bool IsOwnTerminal(int in)
{
    const pid_t session = ::tcgetsid(in);
    return session != -1 && session == ::getsid(0);
}

}  // namespace

struct TStdioPort::Private {
    TStdioPort& q;
    int in, out;
    TComLineSettings settings;
    TLineOptionsGiven given;
    QSocketNotifier* notifier = nullptr;
    bool open = false;
    bool terminal = false;
    termios saved{};
    std::string waiting;        // read from the line, not yet taken by ReadStr
    bool lossPending = false;
    TransferError loss{ErrorKind::PortRemoved, {}};
    TDeliveryGate gate;

    Private(TStdioPort& owner, int i, int o)
        : q(owner), in(i), out(o), gate(owner, "TStdioPort", [this] { Deliver(); })
    {
    }

    void Readable();
    void Deliver();
    void NoteLoss(int code);
    void Shut();
    void ApplySettings();
};

// Takes in what the line has; a hang-up or the end of the input is the
// line lost.
void TStdioPort::Private::Readable()
{
    int count = 0;
    if (::ioctl(in, FIONREAD, &count) != 0 || count <= 0) {
        pollfd p{in, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return;  // nothing after all: a read would wait
        count = 1;   // a hang-up or an end: the read tells which
    }
    std::string bytes(static_cast<std::size_t>(count), '\0');
    const ssize_t n = ::read(in, bytes.data(), bytes.size());
    if (n > 0) {
        waiting.append(bytes.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        NoteLoss(n == 0 ? 0 : errno);
        notifier->setEnabled(false);
        QMetaObject::invokeMethod(
            &q,
            [this] {
                if (!lossPending)
                    return;  // reported by the call that met it
                const QString message = QString::fromStdString(loss.what());
                Shut();
                emit q.OnDeviceLost(message);
            },
            Qt::QueuedConnection);
    }
    gate.Arrived();
}

// Run by the gate, when none of our calls nor another handler runs.
void TStdioPort::Private::Deliver()
{
    if (!open || waiting.empty())
        return;
    gate.Announce(static_cast<qint64>(waiting.size()), [this](int count) { emit q.OnRxChar(count); });
    if (open && gate.CameMeanwhile(static_cast<qint64>(waiting.size())))
        gate.Post();
}

void TStdioPort::Private::NoteLoss(int code)
{
    if (lossPending)
        return;
    lossPending = true;
    loss = PortLost(QString::fromLatin1(StdioPortName), code);
}

void TStdioPort::Private::Shut()
{
    if (notifier)
        notifier->setEnabled(false);
    if (open && terminal)
        ::tcsetattr(in, TCSANOW, &saved);
    open = false;
    lossPending = false;
    waiting.clear();
    gate.Forget();
}

// Raw mode, with the rate and framing as they are unless an option gave them.
void TStdioPort::Private::ApplySettings()
{
    termios t = saved;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    const TComLineSettings& s = settings;
    const int baud = BaudRateValue(s.BaudRate, s.CustomBaudRate);
    if (given.baud) {
        const std::optional<speed_t> speed = SpeedOf(baud);
        if (!speed)
            throw TransferError(ErrorKind::PortSetup,
                                std::string(SetupFailed) + " (the line does not take " + std::to_string(baud) + " baud)");
        ::cfsetispeed(&t, *speed);
        ::cfsetospeed(&t, *speed);
    }
    if (given.dataBits) {
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
        static constexpr tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
        t.c_cflag |= Sizes[static_cast<int>(s.DataBits)];
    }
    if (given.stopBits) {
        if (s.StopBits == TStopBits::sbOne5StopBits)
            throw TransferError(ErrorKind::PortSetup, std::string(SetupFailed) + " (the line does not take 1.5 stop bits)");
        if (s.StopBits == TStopBits::sbTwoStopBits)
            t.c_cflag |= CSTOPB;
        else
            t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    }
    if (given.parity) {
        t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
        switch (s.Parity) {
        case TParityBits::prNone: break;
        case TParityBits::prOdd: t.c_cflag |= PARENB | PARODD; break;
        case TParityBits::prEven: t.c_cflag |= PARENB; break;
        case TParityBits::prMark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case TParityBits::prSpace: t.c_cflag |= PARENB | CMSPAR; break;
        }
        if (s.Parity != TParityBits::prNone)
            t.c_iflag |= INPCK;
    }
    if (given.flow) {
        const QSerialPort::FlowControl flow = QtFlowControl(s.FlowControl);
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        if (flow == QSerialPort::HardwareControl)
            t.c_cflag |= CRTSCTS;
        else if (flow == QSerialPort::SoftwareControl)
            t.c_iflag |= IXON | IXOFF;
    }
    if (::tcsetattr(in, TCSANOW, &t) != 0)
        throw TransferError::WithCode(ErrorKind::PortSetup, SetupFailed, errno);
    // What the line holds, read back: a driver may keep its own.
    termios held{};
    if (given.baud && (::tcgetattr(in, &held) != 0 || ::cfgetospeed(&held) != ::cfgetospeed(&t)))
        throw TransferError(ErrorKind::PortSetup,
                            std::string(SetupFailed) + " (the line does not take " + std::to_string(baud) + " baud)");
    if (given.dataBits || given.parity) {
        const char parity = ChoiceOf(ParityChoices, s.Parity).Label[0];
        const port_system::Framing asked{ChoiceOf(DataBitsChoices, s.DataBits).Qt, parity,
                                         static_cast<int>(s.StopBits) + 2};
        const port_system::FramingPart part = port_system::FramingNotHeld(in, asked);
        if ((part == port_system::FramingPart::DataBits && given.dataBits) ||
            (part == port_system::FramingPart::Parity && given.parity))
            throw TransferError(ErrorKind::PortSetup,
                                std::string(SetupFailed) + " (the line does not take " +
                                    (part == port_system::FramingPart::DataBits
                                         ? std::to_string(asked.dataBits) + " data bits"
                                         : QString::fromLatin1(ChoiceOf(ParityChoices, s.Parity).Label)
                                                   .toLower()
                                                   .toStdString() +
                                               " parity") +
                                    ")");
    }
}

TStdioPort::TStdioPort(int in, int out, QObject* parent) : QObject(parent), d(std::make_unique<Private>(*this, in, out))
{
    d->notifier = new QSocketNotifier(in, QSocketNotifier::Read, this);
    d->notifier->setEnabled(false);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] { d->Readable(); });
}

TStdioPort::~TStdioPort()
{
    d->Shut();
}

void TStdioPort::SetLineSettings(const TComLineSettings& settings, const TLineOptionsGiven& given)
{
    d->settings = settings;
    d->given = given;
}

void TStdioPort::Open()
{
    if (d->open)
        return;
    TDeliveryGate::Call call(d->gate);
    struct stat st{};
    if (::fstat(d->in, &st) != 0 || ::fcntl(d->out, F_GETFL) == -1)
        throw TransferError::WithCode(ErrorKind::PortOpen, OpenFailed, EBADF, ": standard input or output is closed");
    d->terminal = ::isatty(d->in) == 1;
    if (!d->terminal && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode))
        throw TransferError::WithCode(ErrorKind::PortSetup, SetupFailed, ENOTTY,
                                      ": standard input is not a serial line (nor a pipe or a socket)");
    if (d->terminal && IsOwnTerminal(d->in))
        throw TransferError::WithCode(ErrorKind::PortOpen, OpenFailed, EPERM,
                                      ": standard input is this program's own terminal; --port - takes the line "
                                      "that a terminal program passes on (picocom --send-cmd, minicom's upload)");
    if (d->terminal) {
        if (::tcgetattr(d->in, &d->saved) != 0)
            throw TransferError::WithCode(ErrorKind::PortSetup, SetupFailed, errno);
        try {
            d->ApplySettings();
        } catch (...) {
            ::tcsetattr(d->in, TCSANOW, &d->saved);
            throw;
        }
    }
    d->open = true;
    d->lossPending = false;
    d->waiting.clear();
    d->notifier->setEnabled(true);
}

std::size_t TStdioPort::Write(const std::uint8_t* buffer, std::size_t count)
{
    if (!d->open)
        throw TransferError(ErrorKind::PortWrite, std::string(WriteFailed) + " (the port is not open)");
    if (d->lossPending) {
        TransferError error = d->loss;
        d->Shut();
        throw error;
    }
    TDeliveryGate::Call call(d->gate);
    const int timeoutMs = static_cast<int>(1000 + 100 * count);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < count) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{d->out, POLLOUT, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            throw TransferError(ErrorKind::PortWrite, std::string(WriteFailed) + " (timed out after " +
                                                          std::to_string(timeoutMs) + " ms with " + std::to_string(sent) +
                                                          " of " + std::to_string(count) + " bytes sent)");
        const ssize_t n = ready > 0 && !(p.revents & (POLLHUP | POLLERR)) ? ::write(d->out, buffer + sent, count - sent) : -1;
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int code = ready < 0 || n < 0 ? (errno != 0 ? errno : EIO) : EIO;
        if (n < 0 && (code == EINTR || code == EAGAIN))
            continue;
        if (code == EIO || code == EPIPE || (p.revents & (POLLHUP | POLLERR))) {
            d->NoteLoss(p.revents & POLLHUP ? EIO : code);
            TransferError error = d->loss;
            d->Shut();
            throw error;
        }
        throw TransferError::WithCode(ErrorKind::PortWrite, WriteFailed, code);
    }
    return count;
}

std::size_t TStdioPort::ReadStr(std::string& str, std::size_t count)
{
    const std::size_t n = std::min(count, d->waiting.size());
    str.assign(d->waiting, 0, n);
    d->waiting.erase(0, n);
    d->gate.Took(static_cast<qint64>(n));
    return n;
}

void TStdioPort::Close()
{
    d->Shut();
}

std::size_t TStdioPort::ClearInput()
{
    if (!d->open)
        return 0;
    std::size_t dropped = d->waiting.size();
    d->waiting.clear();
    int count = 0;
    if (d->terminal) {
        if (::ioctl(d->in, FIONREAD, &count) == 0 && count > 0)
            dropped += static_cast<std::size_t>(count);
        ::tcflush(d->in, TCIFLUSH);
        return dropped;
    }
    while (::ioctl(d->in, FIONREAD, &count) == 0 && count > 0) {
        std::string bytes(static_cast<std::size_t>(count), '\0');
        const ssize_t n = ::read(d->in, bytes.data(), bytes.size());
        if (n <= 0)
            break;
        dropped += static_cast<std::size_t>(n);
    }
    return dropped;
}

bool TStdioPort::Connected() const
{
    return d->open;
}

bool TStdioPort::SetModemLines(bool dtr, bool rts, bool active)
{
    if (!d->open || !d->terminal)
        return false;
    int bits = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    return ::ioctl(d->in, active ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}
