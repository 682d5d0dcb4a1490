#include "tools/cli/cli_transfer.h"

#include <csignal>
#include <cstdio>

#include "tools/common/cli_support.h"
#include "sender/errors.h"
#include "comport/port_info.h"
#include "tools/cli/latency_note.h"
#include "tools/cli/json_report.h"
#include "tools/cli/port_hint.h"
#include "tools/cli/progress_line.h"
#include "tools/cli/stdio_port.h"
#include "tools/cli/stdout_errors.h"

namespace {

using Clock = std::chrono::steady_clock;

int StatusFor(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::FileOpen:
    case ErrorKind::FileTooLarge:
    case ErrorKind::FileRead:
        return CliFileError;
    case ErrorKind::PortOpen:
    case ErrorKind::PortSetup:
        return CliPortOpenError;
    case ErrorKind::PortWrite:
    case ErrorKind::PortRead:
        return CliPortIoError;
    case ErrorKind::PortRemoved:
        return CliDeviceRemoved;
    }
    return CliFailed;
}

// The message with what the system's code means for this port, where there
// is a hint, and the path that was tried ("rel" is /dev/rel).
QString WithHint(const QString& message, int code, const QString& port)
{
    if (port == QLatin1String("-"))
        return message;  // the message says all of standard input
    const QString hint = PortHint(code, InspectPort(port));
    const QString tried = QString::fromStdString(port_system::NamedPath(port.toStdString()));
    return hint.isEmpty() ? message : message + " on " + tried + ": " + hint;
}

}  // namespace

void StdoutView::AppendLog(std::string_view line)
{
    if (!enabled)
        return;
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF)
        NoteStdoutError();
}

CliTransfer::CliTransfer(const Options& options, QObject* parent)
    : QObject(parent),
      options_(options),
      port_(MakePort()),
      resetting_(options_.reset ? std::make_unique<TResettingPort>(*port_, lines_, *options_.reset) : nullptr),
      replies_(resetting_ ? static_cast<ISerialPort&>(*resetting_) : *port_),
      sender_(replies_, view_)
{
    view_.enabled = !options_.quiet && !options_.json;
    if (options_.columns > 0)
        columns_ = options_.columns;
    connect(&tickTimer_, &QTimer::timeout, this, &CliTransfer::Tick);
    // A slow repeating check rather than a timer restarted on every reply:
    // restarting costs more than reading the clock.
    connect(&timeoutTimer_, &QTimer::timeout, this, [this] {
        if (Clock::now() - lastProgress_ >= options_.timeout)
            Fail(CliTimeout, TimeoutMessage());
    });
    connect(&wait_, &TPortWait::Opened, this, &CliTransfer::Begin);
    connect(&wait_, &TPortWait::GaveUp, this, [this](int kind, int code, const QString& message) {
        Fail(StatusFor(static_cast<ErrorKind>(kind)),
             WithHint(message, code, options_.port) +
                 QStringLiteral(" (waited %1 s)").arg(static_cast<double>(options_.waitForPort.count()) / 1000.0));
    });
}

ISerialPort* CliTransfer::MakePort()
{
    if (options_.port == QLatin1String("-")) {
        auto* port = new TStdioPort(options_.stdioIn, options_.stdioOut, this);
        port->SetLineSettings(options_.settings, options_.given);
        return Wire(port);
    }
    auto* port = new TComPort(this);
    port->SetPort(options_.port);
    port->SetLineSettings(options_.settings);
    return Wire(port);
}

template <typename Port>
ISerialPort* CliTransfer::Wire(Port* port)
{
    connect(port, &Port::OnRxChar, this, &CliTransfer::OnRxChar);
    connect(port, &Port::OnDeviceLost, this, [this](const QString& why) { Fail(CliDeviceRemoved, why); });
    lines_ = [port](bool dtr, bool rts, bool active) { return port->SetModemLines(dtr, rts, active); };
    return port;
}

void CliTransfer::Json(const QByteArray& line)
{
    if (options_.json && std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout) !=
                             static_cast<std::size_t>(line.size()))
        NoteStdoutError();
}

void CliTransfer::Start(const std::string& path)
{
    elapsed_.start();
    path_ = path;
    if (options_.waitForPort.count() == 0)
        return Begin();
    wait_.Start(*port_, options_.waitForPort, [this] {
        const double seconds = static_cast<double>(options_.waitForPort.count()) / 1000.0;
        if (!options_.quiet)
            PrintError(QStringLiteral("waiting up to %1 s for %2 to appear").arg(seconds).arg(options_.port));
        Json(JsonWaiting(options_.port, seconds));
        std::fflush(stdout);
    });
}

void CliTransfer::Begin()
{
    if (done_)
        return;
    elapsed_.start();
    try {
        sender_.StartTransfer(path_);
    } catch (const TransferError& e) {
        QString message = QString::fromStdString(e.what());
        if (e.kind() == ErrorKind::PortOpen || e.kind() == ErrorKind::PortSetup)
            message = WithHint(message, e.Code(), options_.port);
        Fail(StatusFor(e.kind()), message);
        return;
    } catch (const std::exception& e) {
        Fail(CliFailed, QString::fromStdString(e.what()));
        return;
    }
    started_ = true;
    // A USB adapter that still holds each reply back is told of before the
    // first reply, with the way to lower its timer. The terminal program's
    // line (--port -) has no name to look it up by.
    if (options_.port != QLatin1String("-")) {
        const std::string location = port_system::SystemLocation(options_.port.toStdString());
        const QString note = LatencyNote(options_.port, QString::fromStdString(location),
                                         port_system::LatencyTimer(location), options_.settings);
        if (!note.isEmpty())
            PrintError(note);
    }
    Json(JsonStart(Shown(path_), options_.port, sender_.AnnouncedSize()));
    lastProgress_ = Clock::now();
    if (options_.timeout.count() > 0)
        timeoutTimer_.start(std::min<std::chrono::milliseconds>(options_.timeout / 4, std::chrono::milliseconds(250)));
    // The log reaches a pipe while the transfer runs, and the bar moves.
    tickTimer_.start(200);
}

void CliTransfer::OnRxChar(int count)
{
    if (done_)
        return;
    const std::int32_t sentBefore = sender_.BytesSent;
    try {
        sender_.HandleReply(static_cast<std::size_t>(count));
    } catch (const TransferError& e) {
        Fail(StatusFor(e.kind()), QString::fromStdString(e.what()));
        return;
    } catch (const std::exception& e) {  // out of memory, say: still a clear end
        Fail(CliFailed, QString::fromStdString(e.what()));
        return;
    }
    // Only a new block asked for moves the transfer on: a repeat, or bytes
    // that are no reply, keep a device that chatters or asks "R" for ever
    // from holding off the time-out.
    if (sender_.BytesSent != sentBefore) {
        lastProgress_ = Clock::now();
        replies_.Progressed();
    }
    if (sender_.Completed())
        Finish(CliCompleted);
}

QString CliTransfer::TimeoutMessage() const
{
    const QString seconds = QString::number(static_cast<double>(options_.timeout.count()) / 1000.0);
    const std::string instead = replies_.SinceProgress();
    if (instead.empty())
        return QStringLiteral("no reply from the device for %1 s").arg(seconds);
    QString message = QStringLiteral("no progress from the device for %1 s: %2")
                          .arg(seconds, QString::fromStdString(instead));
    if (replies_.TrailedReplySeen())
        message += QStringLiteral("; a reply is one byte, \"N\" or \"R\", with nothing after it "
                                  "(a device that prints its replies as lines sends a line end after each)");
    return message;
}

void CliTransfer::Interrupt(int signal)
{
    const char* by = signal == SIGHUP ? "SIGHUP (the terminal closed)" : signal == SIGINT ? "SIGINT (Ctrl-C)" : "SIGTERM";
    Fail(CliInterrupted + signal, QStringLiteral("interrupted by %1").arg(QLatin1String(by)));
}

void CliTransfer::Resize(int columns)
{
    if (columns > 0)
        columns_ = columns;
    if (barShown_)
        DrawProgress();
}

void CliTransfer::Fail(int status, const QString& message)
{
    Finish(status, message);
}

// With an empty message only a failed standard output, if it failed, is told.
void CliTransfer::Finish(int status, const QString& message)
{
    if (done_)
        return;
    done_ = true;
    wait_.Stop();
    tickTimer_.stop();
    timeoutTimer_.stop();
    sender_.CloseTransfer();
    ClearProgress();
    const double seconds = static_cast<double>(elapsed_.nsecsElapsed()) / 1e9;
    const auto sent = started_ ? static_cast<std::uint64_t>(sender_.BytesSent) : 0;
    Json(JsonEnd(status, sent, started_ ? static_cast<std::int64_t>(sender_.AnnouncedSize()) : -1, seconds, message));
    // A success means the log went out too.
    const bool stdoutFailed = StdoutError() != 0;
    if (stdoutFailed && status == CliCompleted)
        status = CliFailed;
    if (started_) {
        QString line = QStringLiteral("Sent %1").arg(sent);
        if (status != CliCompleted && sender_.AnnouncedSize() > 0)
            line += QStringLiteral(" of %1").arg(sender_.AnnouncedSize());
        line += QStringLiteral(" bytes in %1 s (%2)")
                    .arg(seconds, 0, 'f', 3)
                    .arg(QString::fromStdString(RateText(seconds > 0 ? static_cast<double>(sent) / seconds : 0)));
        std::fprintf(stderr, "%s\n", qPrintable(line));
    }
    if (!message.isEmpty())
        PrintError(message);
    if (stdoutFailed)
        PrintStdoutError();
    emit Finished(status);
}

// Every 200 ms: the log out to standard output, and the bar redrawn.
void CliTransfer::Tick()
{
    ClearProgress();  // the log first, so that the bar stays the last line on a shared terminal
    const auto sent = static_cast<std::uint64_t>(sender_.BytesSent);
    if (started_ && sent != jsonSent_) {
        jsonSent_ = sent;
        Json(JsonProgress(sent, sender_.AnnouncedSize(), static_cast<double>(elapsed_.nsecsElapsed()) / 1e9));
    }
    if (StdoutError() != 0)
        Fail(CliFailed, {});
    else if (options_.progress)
        DrawProgress();
}

void CliTransfer::DrawProgress()
{
    const auto sent = static_cast<std::uint64_t>(sender_.BytesSent);
    const double seconds = static_cast<double>(elapsed_.nsecsElapsed()) / 1e9;
    const std::string line =
        ProgressLine({sent, sender_.AnnouncedSize(), seconds > 0 ? static_cast<double>(sent) / seconds : 0}, columns_);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    barShown_ = true;
}

void CliTransfer::ClearProgress()
{
    if (barShown_)
        std::fputs("\r\033[K", stderr);
    barShown_ = false;
}
