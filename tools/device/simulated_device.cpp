#include "simulated_device.h"

#include <QFile>

#include <chrono>
#include <cmath>
#include <thread>

#include "cli_support.h"

namespace {

using Clock = TLinePacer::Clock;

// Pacing wants the moment to within a few microseconds; a sleep wakes tens
// of microseconds late, so it ends early and the rest is waited out awake.
void SleepUntil(Clock::time_point when)
{
    const Clock::time_point early = when - std::chrono::microseconds(80);
    if (early > Clock::now())
        std::this_thread::sleep_until(early);
    while (Clock::now() < when) {
    }
}

}  // namespace

SimulatedDevice::SimulatedDevice(DeviceLine& line, const DeviceOptions& options, QFile* output)
    : line_(line), options_(options), output_(output), receiver_(MakeReceiver()), pacer_(options.PaceBaud)
{
    connect(&line_, &DeviceLine::ReadyRead, this, &SimulatedDevice::OnReadyRead);
    connect(&line_, &DeviceLine::Lost, this, [this](const QString& why) { Fail("the line was lost: " + why); });
    quiet_.setSingleShot(true);
    if (options_.TimeoutSeconds > 0) {
        quiet_.setInterval(static_cast<int>(std::ceil(options_.TimeoutSeconds * 1000)));
        connect(&quiet_, &QTimer::timeout, this, [this] {
            if (!summarized_)
                Summary(QStringLiteral("nothing from the sender for %1 s").arg(options_.TimeoutSeconds));
            emit Finished(Status());
        });
        quiet_.start();
    }
}

TBlockReceiver SimulatedDevice::MakeReceiver()
{
    return TBlockReceiver(
        options_.Receiver,
        [this](const std::uint8_t* data, std::size_t n) {
            if (output_ && !outputFailed_ &&
                output_->write(reinterpret_cast<const char*>(data), static_cast<qint64>(n)) != static_cast<qint64>(n))
                outputFailed_ = true;
        },
        [](const std::string& what) { PrintError(QString::fromStdString(what)); });
}

void SimulatedDevice::NextTransfer()
{
    receiver_ = MakeReceiver();
    started_ = summarized_ = false;
    if (output_ && !(output_->seek(0) && output_->resize(0)))
        outputFailed_ = true;
}

void SimulatedDevice::OnReadyRead()
{
    const std::string bytes = line_.Read();
    if (bytes.empty())
        return;
    const Clock::time_point now = Clock::now();
    // What comes after a finished transfer begins the next.
    if (options_.Many && summarized_ && receiver_.Complete())
        NextTransfer();
    if (!started_) {
        started_ = true;
        first_ = now;
    }
    if (quiet_.interval() > 0)
        quiet_.start();
    // The device looks at the bytes only once the line has carried them.
    const Clock::time_point arrived = pacer_.Received(now, bytes.size());
    SleepUntil(arrived);

    writes_.clear();
    receiver_.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), writes_);
    if (options_.VanishAfter != 0 && receiver_.Blocks >= options_.VanishAfter) {
        Vanish();
        return;
    }
    Answer(writes_, arrived);
    if (outputFailed_)
        Fail(QStringLiteral("cannot write the output file"));
    else if (!summarized_ && receiver_.Complete())
        Summary({});
    else if (!summarized_ && receiver_.State() == TBlockReceiver::TState::GaveUp)
        Summary(QStringLiteral("gave up on a block"));
}

void SimulatedDevice::Answer(const std::vector<std::string>& writes, Clock::time_point ready)
{
    for (std::size_t i = 0; i < writes.size(); ++i) {
        Clock::time_point start = pacer_.Send(ready, writes[i].size());
        // Unpaced, a short pause still lets stray bytes reach the sender on their own.
        if (!pacer_.Active() && i > 0)
            start = Clock::now() + std::chrono::milliseconds(2);
        SleepUntil(start);
        if (!line_.Write(writes[i])) {
            Fail(QStringLiteral("cannot write to the line"));
            return;
        }
    }
    last_ = std::max(Clock::now(), pacer_.SentBy());
}

void SimulatedDevice::Vanish()
{
    line_.Close();
    Summary(QStringLiteral("vanished after %1 blocks, as asked").arg(receiver_.Blocks));
    emit Finished(Status());
}

void SimulatedDevice::Fail(const QString& reason)
{
    if (!summarized_)
        Summary(reason);
    emit Finished(Status());
}

void SimulatedDevice::Stop()
{
    if (!summarized_)
        Summary(QStringLiteral("stopped"));
    emit Finished(Status());
}

int SimulatedDevice::Status() const
{
    if (outputFailed_)
        return DeviceSetupFailed;
    return receiver_.Complete() ? DeviceComplete : DeviceIncomplete;
}

void SimulatedDevice::Summary(const QString& reason)
{
    summarized_ = true;
    if (output_ && !output_->flush())
        outputFailed_ = true;
    const double seconds =
        started_ ? std::chrono::duration<double>(std::max(last_, first_) - first_).count() : 0.0;
    const double rate = seconds > 0 ? static_cast<double>(receiver_.Bytes) / seconds : 0.0;
    QString head = receiver_.Complete() ? QStringLiteral("Complete") : QStringLiteral("Incomplete (%1)").arg(reason);
    QString bytes = QString::number(receiver_.Bytes) + " bytes";
    QString blocks = QString::number(receiver_.Blocks) + " blocks";
    if (!receiver_.Complete() && receiver_.State() != TBlockReceiver::TState::WaitingHeader) {
        bytes += " of " + QString::number(receiver_.FileSize());
        blocks += " of " + QString::number(receiver_.BlockCount());
    }
    std::printf("%s: %s, %s, %llu repeats asked, %llu faults found, %.3f s, %.0f bytes/s\n", qPrintable(head),
                qPrintable(bytes), qPrintable(blocks), static_cast<unsigned long long>(receiver_.RepeatsAsked),
                static_cast<unsigned long long>(receiver_.FaultsFound), seconds, rate);
    std::fflush(stdout);
    // As a real device, it stays on the line until stopped or the time-out.
    if (quiet_.interval() > 0)
        quiet_.start();
}
