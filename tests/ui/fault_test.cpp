// The whole window against faults of the line: a port that another program
// holds, a flood of stray replies, a device that vanishes and comes back.
#include <QtTest>

#include <QPushButton>
#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "tools/device/TBlockReceiver.h"
#include "comport/TComPort.h"
#include "tests/common/block_stream.h"
#include "tests/support/held_port.h"
#include "protocol/protocol.h"
#include "sender/source_file.h"
#include "tests/ui/window_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Long = 120000;  // ms; generous, for a loaded machine

QString Native(const QString& path)
{
    return QString::fromUtf8(QFile::encodeName(path));
}

// Bytes without a pattern that a misplaced block could match.
Bytes Random(std::size_t n, quint32 seed)
{
    QRandomGenerator random(seed);
    Bytes out(n);
    for (std::uint8_t& b : out)
        b = static_cast<std::uint8_t>(random.bounded(256));
    return out;
}

// A device that floods the sender with stray replies from a thread of its
// own: it writes all of flood as fast as the line takes it, and reads all
// that the sender sends meanwhile, until stopped.
class FloodingDevice {
public:
    // Sends flood once, and again from its start until atLeast has passed:
    // the window reads a flood in big gulps, and one that is over within a
    // few of its log flushes would show nothing of how it keeps up meanwhile.
    FloodingDevice(PtyDevice& device, std::string flood, std::chrono::milliseconds atLeast)
        : device_(device), flood_(std::move(flood)), until_(Clock::now() + atLeast)
    {
        flags_ = ::fcntl(device_.Fd(), F_GETFL);
        ::fcntl(device_.Fd(), F_SETFL, flags_ | O_NONBLOCK);
        thread_ = std::thread([this] { Run(); });
    }
    ~FloodingDevice() { Stop(); }

    std::size_t Written() const { return written_; }
    bool Flooding() const { return written_ < flood_.size() || Clock::now() < until_; }
    // Whether nothing has come from the sender for at least ms.
    bool QuietFor(std::chrono::milliseconds ms) const
    {
        return Clock::now() - Clock::time_point(Clock::duration(lastReceived_.load())) >= ms;
    }
    // Ends the thread; returns all that the sender sent.
    Bytes Stop()
    {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            ::fcntl(device_.Fd(), F_SETFL, flags_);
        }
        return received_;
    }

private:
    void Run()
    {
        const int fd = device_.Fd();
        lastReceived_ = Clock::now().time_since_epoch().count();
        while (!stop_) {
            pollfd p{fd, static_cast<short>(POLLIN | (Flooding() ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            if (p.revents & POLLIN) {
                std::uint8_t buffer[4096];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    received_.insert(received_.end(), buffer, buffer + n);
                    lastReceived_ = Clock::now().time_since_epoch().count();
                }
            }
            if ((p.revents & POLLOUT) && Flooding()) {
                const std::size_t at = written_ % flood_.size();
                const ssize_t n = ::write(fd, flood_.data() + at, std::min<std::size_t>(4096, flood_.size() - at));
                if (n > 0)
                    written_ += static_cast<std::size_t>(n);
            }
        }
    }

    PtyDevice& device_;
    const std::string flood_;
    const Clock::time_point until_;
    int flags_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> written_{0};
    std::atomic<Clock::rep> lastReceived_{0};
    Bytes received_;  // the thread's alone until it has ended
};

// Plays the device's side of the protocol with receiver until the transfer
// is complete (or timeoutMs pass), while the window's event loop runs.
void PlayDevice(PtyDevice& device, TBlockReceiver& receiver, int timeoutMs = Long)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!receiver.Complete() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const Bytes got = device.Receive(4096, 1);
        std::vector<std::string> writes;
        receiver.Feed(got.data(), got.size(), writes);
        for (const std::string& write : writes)
            device.Send(write);
    }
}

}  // namespace

class FaultTest : public QObject {
    Q_OBJECT

private slots:
    void portHeldByAnotherProgram();
    void floodOfStrayReplies();
    void deviceVanishesAndANewOneAppears_data();
    void deviceVanishesAndANewOneAppears();
};

void FaultTest::portHeldByAnotherProgram()
{
    // A program that keeps others off with the terminal's exclusive mode,
    // which the system would let a privileged sender pass.
    PtyDevice device;
    WindowOnPort w(PortName(device));
    const QString path = w.files.Write("file.bin", Counting(20));
    auto other = std::make_unique<HeldPort>(QStringLiteral("exclusive"), PortName(device));
    QVERIFY2(other->Holding(), qPrintable(other->Error()));

    BoxWatcher watcher;
    w.Start(path);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0], ErrorBox("Unable to open com port (Error: 16)"));
    QTRY_COMPARE(w.Log(), (QStringList{Native(path), "20 Bytes"}));
    QVERIFY(!w.form->ComPort1->Connected());
    QVERIFY(DrainWhileRunning(device).empty());

    // Once the other program has let go, the same start goes out.
    other.reset();
    w.Start(path);
    QCOMPARE(device.Receive(4), (Bytes{20, 0, 0, 0}));
    QCOMPARE(watcher.boxes.size(), 1);
}

void FaultTest::floodOfStrayReplies()
{
    PtyDevice device;
    WindowOnPort w(PortName(device));
    const Bytes file = Random(1 << 20, 1);
    const QString path = w.files.Write("large.bin", file);
    w.Start(path);
    QCOMPARE(device.Receive(4), (Bytes{0x00, 0x00, 0x10, 0x00}));
    device.Send("N");
    const Bytes first = ReadWhileRunning(device, BlockSize);
    QCOMPARE(first.size(), BlockSize);
    BlockStream stream(file, first);
    QTRY_COMPARE(w.Log().size(), 5);

    // A megabyte of replies and line noise, "N" and "R" among them.
    std::string flood(1 << 20, '\0');
    QRandomGenerator random(2);
    for (char& c : flood) {
        const auto pick = random.bounded(4);
        c = pick == 0 ? 'N' : pick == 1 ? 'R' : static_cast<char>(random.bounded(256));
    }

    BoxWatcher watcher;
    QSignalSpy batches(w.form->ComPort1, &TComPort::OnRxChar);
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    connect(w.form->ComPort1, &TComPort::OnRxChar, this, [&] { sinceBatch.start(); });
    const int linesBefore = w.form->Memo1->lineCount();

    // While it floods: a timer keeps its pace, the log takes lines and a
    // click is answered.
    std::optional<FloodingDevice> flooding;
    QTimer ticker;
    ticker.setInterval(10);
    qint64 longestGapMs = 0;
    int ticksWhileFlooding = 0;
    int linesWhileFlooding = linesBefore;
    bool clickPosted = false;
    std::optional<bool> clickedWhileFlooding;
    QElapsedTimer sinceTick;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (!flooding->Flooding())
            return;
        if (ticksWhileFlooding++ > 0)
            longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        sinceTick.start();
        linesWhileFlooding = w.form->Memo1->lineCount();
        if (!clickPosted && flooding->Written() >= flood.size() / 4) {
            clickPosted = true;
            QMetaObject::invokeMethod(w.form->Button2, &QPushButton::click, Qt::QueuedConnection);
        }
    });
    connect(w.form->Button2, &QPushButton::clicked, this, [&] { clickedWhileFlooding = flooding->Flooding(); });
    w.dialog->answer.clear();  // the click's file dialog is cancelled
    const int dialogRuns = w.dialog->runs;
    flooding.emplace(device, flood, std::chrono::milliseconds(500));
    ticker.start();

    QTRY_VERIFY_WITH_TIMEOUT(!flooding->Flooding(), Long);
    // Settled: neither side has heard from the other for a while.
    QTRY_VERIFY_WITH_TIMEOUT(flooding->QuietFor(std::chrono::milliseconds(500)) && sinceBatch.elapsed() >= 500,
                             Long);
    ticker.stop();
    const Bytes received = flooding->Stop();

    // At most one block a batch, each a repeat or the next block.
    const std::optional<std::string> fault = stream.Take(received);
    QVERIFY2(!fault, fault.value_or("").c_str());
    QVERIFY2(stream.Blocks() <= static_cast<std::size_t>(batches.count()),
             qPrintable(QStringLiteral("%1 blocks for %2 batches").arg(stream.Blocks()).arg(batches.count())));
    QVERIFY(stream.Blocks() > 0);
    QVERIFY2(stream.Sent() < file.size(), "the file outlasts the flood, so every N asks a block");

    // Every batch that asked for a block is in the log, and got its block.
    QTRY_COMPARE(w.form->Memo1->lineCount(), linesBefore + static_cast<int>(stream.Blocks()));
    const QStringList answers = w.Log().mid(linesBefore);
    QCOMPARE(answers.count("Received N") + answers.count("R"), answers.size());
    QTRY_COMPARE(w.form->windowTitle(), QStringLiteral("%1/%2").arg(stream.Sent()).arg(file.size()));

    QVERIFY2(ticksWhileFlooding >= 3, qPrintable(QString::number(ticksWhileFlooding)));
    QVERIFY2(longestGapMs < 3000, qPrintable(QStringLiteral("the timer stood still for %1 ms").arg(longestGapMs)));
    QVERIFY(linesWhileFlooding > linesBefore);
    QCOMPARE(w.dialog->runs, dialogRuns + 1);
    QVERIFY(clickedWhileFlooding.value_or(false));
    QCOMPARE(watcher.boxes.size(), 0);

    // No stall: the line goes on as before.
    device.Send("R");
    QCOMPARE(ReadWhileRunning(device, BlockSize), stream.Last());
    device.Send("N");
    const Bytes next = ReadWhileRunning(device, BlockSize);
    const std::optional<std::string> nextFault = stream.Take(next);
    QVERIFY2(!nextFault, nextFault.value_or("").c_str());
    QCOMPARE(stream.Last(), next);
}

void FaultTest::deviceVanishesAndANewOneAppears_data()
{
    // Whether the cable is pulled while the sender reads the next block from
    // the disk, so that the block's write meets the loss; or on a quiet line,
    // where the port's watch finds it.
    QTest::addColumn<bool>("duringABlock");
    QTest::newRow("quiet line") << false;
    QTest::newRow("between a reply and its block") << true;
}

void FaultTest::deviceVanishesAndANewOneAppears()
{
    QFETCH(bool, duringABlock);
    // The port is a link, as /dev/serial/by-id/... is: the adapter plugged in
    // again shows up behind the same name.
    auto device = std::make_unique<PtyDevice>();
    TempFiles links;
    const QString link = links.Path("adapter");
    QVERIFY(QFile::link(PortName(*device), link));
    HookedFiles files;
    WindowOnPort w(link, &files);
    const Bytes file = Random(1000, 3);
    const QString path = w.files.Write("firmware.bin", file);
    w.Start(path);
    QCOMPARE(device->Receive(4), (Bytes{0xE8, 0x03, 0, 0}));
    for (int i = 0; i < 3; ++i) {
        device->Send("N");
        QCOMPARE(ReadWhileRunning(*device, BlockSize).size(), BlockSize);
    }

    BoxWatcher watcher;
    if (duringABlock) {
        files.beforeNextRead = [&] { device->Hangup(); };
        device->Send("N");
    } else {
        device->Hangup();
    }
    QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 1, Long);
    QCOMPARE(watcher.boxes[0], ErrorBox(QStringLiteral("The com port %1 was lost: the device was removed or "
                                                       "disconnected (Error: 5)")
                                            .arg(link)));
    QVERIFY(!w.form->ComPort1->Connected());
    // The reply that met the loss was read and logged; its block went nowhere.
    QTRY_COMPARE(w.Log().size(), duringABlock ? 8 : 7);
    QCOMPARE(w.form->windowTitle(), QStringLiteral("42/1000"));
    QTest::qWait(300);  // a second box would show by now
    QCOMPARE(watcher.boxes.size(), 1);

    device = std::make_unique<PtyDevice>();
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(PortName(*device), link));

    // The new device takes the whole file from the start, asking a repeat
    // now and then.
    Bytes arrived;
    TReceiverOptions options;
    options.RepeatEvery = 5;
    QStringList faults;
    TBlockReceiver receiver(
        options, [&](const std::uint8_t* data, std::size_t n) { arrived.insert(arrived.end(), data, data + n); },
        [&](const std::string& what) { faults << QString::fromStdString(what); });
    w.Start(path);
    PlayDevice(*device, receiver);
    QVERIFY2(receiver.Complete(), qPrintable(faults.join('\n')));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    QVERIFY(arrived == file);
    QTRY_COMPARE(w.form->windowTitle(), QStringLiteral("1000/1000"));
    QTRY_COMPARE(w.Log().mid(w.Log().size() - 2), (QStringList{"Received N", "Completed!"}));
    QVERIFY(DrainWhileRunning(*device).empty());
    QCOMPARE(watcher.boxes.size(), 1);
}

QTEST_MAIN(FaultTest)
#include "fault_test.moc"
