#include "tools/device/simulated_device.h"


#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "tools/common/cli_support.h"
#include "tools/device/output_file.h"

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

// The quiet that ends an unfinished block: 20 byte times of 10 bits, and no
// less than 50 ms, since neither a pty nor a port reached through USB hands
// over a block's bytes closer together than that.
int PauseMs(long baud)
{
    const long byteTimes = baud > 0 ? (20 * 10 * 1000 + baud - 1) / baud : 0;
    return static_cast<int>(std::max(50L, byteTimes));
}

}  // namespace

SimulatedDevice::SimulatedDevice(DeviceLine& line, const DeviceOptions& options, OutputFile* output)
    : line_(line), options_(options), output_(output), receiver_(MakeReceiver()), pacer_(options.PaceBaud),
      adapter_(options.Adapter)
{
    adapter_.Start(Clock::now());
    connect(&line_, &DeviceLine::ReadyRead, this, &SimulatedDevice::OnReadyRead);
    connect(&line_, &DeviceLine::Lost, this, [this](const QString& why) { Fail("the line was lost: " + why); });
    quiet_.setSingleShot(true);
    if (options_.TimeoutSeconds > 0) {
        quiet_.setInterval(static_cast<int>(std::ceil(options_.TimeoutSeconds * 1000)));
        connect(&quiet_, &QTimer::timeout, this, [this] {
            if (!summarized_)
                Summary(QStringLiteral("nothing from the sender for %1 s").arg(options_.TimeoutSeconds));
            End();
        });
        quiet_.start();
    }
    pause_.setSingleShot(true);
    pause_.setInterval(PauseMs(options_.LineBaud));
    connect(&pause_, &QTimer::timeout, this, &SimulatedDevice::OnPause);
}

TBlockReceiver SimulatedDevice::MakeReceiver()
{
    return TBlockReceiver(
        options_.Receiver,
        [this](const std::uint8_t* data, std::size_t n) {
            if (output_ && !outputFailed_ && !output_->Write(data, n)) {
                outputFailed_ = true;
                PrintError(output_->Error());
            }
        },
        [](const std::string& what) { PrintError(QString::fromStdString(what)); });
}

// A new transfer, once the last one has been told; false when its file
// cannot be had.
bool SimulatedDevice::NextTransfer()
{
    started_ = summarized_ = false;
    if (output_ && !output_->Begin()) {
        outputFailed_ = true;
        PrintError(output_->Error());
        Fail(QStringLiteral("cannot write the output file"));
        return false;
    }
    return true;
}

// Paced, the sender's next bytes are awaited awake after each answer: a
// device on a real line hears them as they arrive, while waking this process
// would cost tens of microseconds, which would count against the sender.
// Back to the event loop within 20 ms all the same, so that a signal or a
// timer is seen as soon as without the wait (a slow line's block alone can
// take that long).
void SimulatedDevice::OnReadyRead()
{
    constexpr auto awakeAtMost = std::chrono::milliseconds(1);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(20);
    while (TakeBytes() && !ended_ && pacer_.Active() && Clock::now() < until && line_.AwaitBytes(awakeAtMost)) {
    }
}

// False when there was nothing to take.
bool SimulatedDevice::TakeBytes()
{
    const std::string bytes = line_.Read();
    if (bytes.empty() || ended_)
        return false;
    const Clock::time_point now = Clock::now();
    // What comes after a finished transfer begins the next.
    if (options_.Many && summarized_ && receiver_.Complete()) {
        receiver_ = MakeReceiver();
        if (!NextTransfer())
            return false;
    }
    if (!started_) {
        started_ = true;
        first_ = now;
    }
    if (quiet_.interval() > 0)
        quiet_.start();
    // Its answer goes once the line has carried the bytes; the work on them
    // is done meanwhile, as a device does it while the next byte comes in.
    const Clock::time_point arrived = pacer_.Received(now, bytes.size());
    writes_.clear();
    receiver_.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), writes_);
    AfterReceiving(arrived);
    if (!ended_)
        pause_.start();
    return true;
}

void SimulatedDevice::OnPause()
{
    if (ended_)
        return;
    writes_.clear();
    if (receiver_.Idle(writes_) == TBlockReceiver::TPause::NewTransfer) {
        if (!summarized_)
            Summary(QStringLiteral("cut off by a new transfer"));
        std::printf("Restarted: new transfer of %u bytes\n", static_cast<unsigned>(receiver_.NewTransferSize()));
        std::fflush(stdout);
        if (!NextTransfer())
            return;
        started_ = true;
        first_ = Clock::now();
        receiver_.Restart(writes_);
    }
    AfterReceiving(Clock::now());
}

// Answers what the receiver asks, unless the file can no longer be kept,
// and tells how a transfer ended.
void SimulatedDevice::AfterReceiving(Clock::time_point ready)
{
    if (outputFailed_) {
        Fail(QStringLiteral("cannot write the output file"));
        return;
    }
    if (options_.VanishAfter != 0 && receiver_.Blocks >= options_.VanishAfter) {
        Vanish();
        return;
    }
    Answer(writes_, ready);
    if (!summarized_ && receiver_.Complete())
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
        // An adapter passes the answer on once all of it has crossed its
        // UART, with its next packet.
        if (adapter_.Active())
            start = adapter_.Deliver(pacer_.Active() ? pacer_.SentBy() : start, writes[i].size());
        SleepUntil(start);
        if (pacer_.Active()) {
            // Time the sender is not to blame for: it hears the answer only now.
            const Clock::duration late = Clock::now() - start;
            ownLate_ += late;
            ownLateMost_ = std::max(ownLateMost_, late);
        }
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
    End();
}

void SimulatedDevice::Fail(const QString& reason)
{
    if (!summarized_)
        Summary(reason);
    End();
}

void SimulatedDevice::Stop()
{
    if (!summarized_)
        Summary(QStringLiteral("stopped"));
    End();
}

void SimulatedDevice::End()
{
    if (std::exchange(ended_, true))
        return;
    pause_.stop();
    quiet_.stop();
    if (pacer_.Active()) {
        // What the times above owe to this program rather than to the sender.
        using Ms = std::chrono::duration<double, std::milli>;
        std::printf("Paced at %ld baud; this device's own answers went out %.3f ms late in all, %.3f ms at most\n",
                    options_.PaceBaud, Ms(ownLate_).count(), Ms(ownLateMost_).count());
        std::fflush(stdout);
    }
    emit Finished(Status());
}

int SimulatedDevice::Status() const
{
    if (outputFailed_)
        return DeviceSetupFailed;
    return receiver_.Complete() ? DeviceComplete : DeviceIncomplete;
}

void SimulatedDevice::Summary(QString reason)
{
    summarized_ = true;
    const bool begun = receiver_.State() != TBlockReceiver::TState::WaitingHeader;
    if (output_ && !outputFailed_ && !output_->Finish(receiver_.Complete(), begun)) {
        outputFailed_ = true;
        PrintError(output_->Error());
    } else if (output_ && outputFailed_) {
        output_->Finish(false, begun);
    }
    const bool complete = receiver_.Complete() && !outputFailed_;
    if (!complete && reason.isEmpty())
        reason = QStringLiteral("cannot write the output file");
    // Counted as the file holds them.
    const std::uint64_t kept = output_ ? output_->Written() : receiver_.Bytes;
    const double seconds =
        started_ ? std::chrono::duration<double>(std::max(last_, first_) - first_).count() : 0.0;
    const double rate = seconds > 0 ? static_cast<double>(kept) / seconds : 0.0;
    QString head = complete ? QStringLiteral("Complete") : QStringLiteral("Incomplete (%1)").arg(reason);
    QString bytes = QString::number(kept) + " bytes";
    QString blocks = QString::number(receiver_.Blocks) + " blocks";
    if (!complete && begun) {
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
