#include "cli_transfer.h"

#include <QRegularExpression>

#include <cstdio>

#include "cli_support.h"
#include "errors.h"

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

// What the common reasons for a port that will not open mean on Linux.
QString OpenHint(const QString& message)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\(Error: (\\d+)\\)")).match(message);
    switch (m.hasMatch() ? m.captured(1).toInt() : 0) {
    case 2:
        return QStringLiteral("no such device: check the name and that the adapter is plugged in");
    case 13:
        return QStringLiteral("no permission: join the dialout group (sudo usermod -aG dialout $USER, then log in again)");
    case 16:
        return QStringLiteral("the port is busy: another program has it open");
    default:
        return {};
    }
}

QString Rate(double bytesPerSecond)
{
    if (bytesPerSecond >= 1e6)
        return QString::number(bytesPerSecond / 1e6, 'f', 2) + " MB/s";
    if (bytesPerSecond >= 1e3)
        return QString::number(bytesPerSecond / 1e3, 'f', 1) + " kB/s";
    return QString::number(bytesPerSecond, 'f', 0) + " B/s";
}

}  // namespace

void StdoutView::AppendLog(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (line == "Completed!")
        completed = true;
}

CliTransfer::CliTransfer(const Options& options, QObject* parent)
    : QObject(parent), options_(options), sender_(port_, view_)
{
    port_.SetPort(options_.port);
    port_.SetLineSettings(options_.settings);
    connect(&port_, &TComPort::OnRxChar, this, &CliTransfer::OnRxChar);
    connect(&port_, &TComPort::OnDeviceLost, this, [this](const QString& why) {
        Fail(CliDeviceRemoved, "the device went away during the transfer: " + why);
    });
    connect(&progressTimer_, &QTimer::timeout, this, &CliTransfer::DrawProgress);
    // A slow repeating check rather than a timer restarted on every reply:
    // restarting costs more than reading the clock.
    connect(&timeoutTimer_, &QTimer::timeout, this, [this] {
        if (Clock::now() - lastReply_ >= options_.timeout)
            Fail(CliTimeout, QStringLiteral("no reply from the device for %1 s")
                                 .arg(static_cast<double>(options_.timeout.count()) / 1000.0));
    });
}

void CliTransfer::Start(const QString& path)
{
    elapsed_.start();
    try {
        sender_.StartTransfer(path.toStdString());
    } catch (const TransferError& e) {
        QString message = QString::fromStdString(e.what());
        if (e.kind() == ErrorKind::PortOpen && !OpenHint(message).isEmpty())
            message += " on " + options_.port + ": " + OpenHint(message);
        Fail(StatusFor(e.kind()), message);
        return;
    } catch (const std::exception& e) {
        Fail(CliFailed, QString::fromStdString(e.what()));
        return;
    }
    started_ = true;
    size_ = FileSize();
    lastReply_ = Clock::now();
    if (options_.timeout.count() > 0)
        timeoutTimer_.start(std::min<std::chrono::milliseconds>(options_.timeout / 4, std::chrono::milliseconds(250)));
    if (options_.progress)
        progressTimer_.start(200);
}

void CliTransfer::OnRxChar(int count)
{
    if (done_)
        return;
    lastReply_ = Clock::now();
    try {
        sender_.HandleReply(static_cast<std::size_t>(count));
    } catch (const TransferError& e) {
        Fail(StatusFor(e.kind()), QString::fromStdString(e.what()));
        return;
    } catch (const std::exception& e) {  // out of memory, say: still a clear end
        Fail(CliFailed, QString::fromStdString(e.what()));
        return;
    }
    if (view_.completed)
        Finish(CliCompleted);
}

std::uint64_t CliTransfer::FileSize() const
{
    return sender_.SourceStream ? sender_.SourceStream->Size() : 0;
}

void CliTransfer::Interrupt(int signal)
{
    Fail(CliInterrupted + signal, QStringLiteral("interrupted"));
}

void CliTransfer::Fail(int status, const QString& message)
{
    if (done_)
        return;
    Finish(status);
    PrintError(message);
}

void CliTransfer::Finish(int status)
{
    if (done_)
        return;
    done_ = true;
    progressTimer_.stop();
    timeoutTimer_.stop();
    sender_.CloseTransfer();
    ClearProgress();
    std::fflush(stdout);
    if (started_) {
        const double seconds = static_cast<double>(elapsed_.nsecsElapsed()) / 1e9;
        const auto sent = static_cast<std::uint64_t>(sender_.BytesSent);
        QString line = QStringLiteral("Sent %1").arg(sent);
        if (status != CliCompleted && size_ > 0)
            line += QStringLiteral(" of %1").arg(size_);
        line += QStringLiteral(" bytes in %1 s (%2)")
                    .arg(seconds, 0, 'f', 3)
                    .arg(Rate(seconds > 0 ? static_cast<double>(sent) / seconds : 0));
        std::fprintf(stderr, "%s\n", qPrintable(line));
    }
    emit Finished(status);
}

void CliTransfer::DrawProgress()
{
    // The log first, so that the bar stays the last line on a shared terminal.
    ClearProgress();
    std::fflush(stdout);
    const auto sent = static_cast<std::uint64_t>(sender_.BytesSent);
    const double seconds = static_cast<double>(elapsed_.nsecsElapsed()) / 1e9;
    const double rate = seconds > 0 ? static_cast<double>(sent) / seconds : 0;
    const int percent = size_ > 0 ? static_cast<int>(sent * 100 / size_) : 100;
    constexpr int width = 24;
    const int filled = percent * width / 100;
    QString left = QStringLiteral("--:--");
    if (rate > 0 && sent < size_) {
        const auto s = static_cast<long long>(static_cast<double>(size_ - sent) / rate);
        left = QStringLiteral("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
    }
    std::fprintf(stderr, "[%s%s] %3d%%  %llu/%llu bytes  %s  %s left",
                 qPrintable(QString(filled, '#')), qPrintable(QString(width - filled, '.')), percent,
                 static_cast<unsigned long long>(sent), static_cast<unsigned long long>(size_),
                 qPrintable(Rate(rate)), qPrintable(left));
    std::fflush(stderr);
    barShown_ = true;
}

void CliTransfer::ClearProgress()
{
    if (barShown_)
        std::fputs("\r\033[K", stderr);
    barShown_ = false;
}
