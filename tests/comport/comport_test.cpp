// TComPort against a pseudo-terminal on which the test plays the device.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <termios.h>

#include "tests/comport/port_fixture.h"


namespace {

// Text as raw bytes, one per char, for comparing with what the device received.
std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}



// Reads n bytes from the device while the event loop runs, for writes made
// by a handler that answers the device from the loop.
std::vector<std::uint8_t> Await(PtyDevice& device, std::size_t n, int timeoutMs = 5000)
{
    std::vector<std::uint8_t> got;
    const QDeadlineTimer deadline(timeoutMs);
    // Short waits let the event loop run a handler that writes. The loop stops at n bytes or at
    // the deadline, returning what came, which may be fewer than n.
    while (got.size() < n && !deadline.hasExpired()) {
        QTest::qWait(2);
        const std::vector<std::uint8_t> more = device.Receive(n - got.size(), 0);
        got.insert(got.end(), more.begin(), more.end());
    }
    return got;
}

}  // namespace

// Each slot is one test case; a slot ending in _data supplies rows, and its partner runs once per
// row.
class TComPortTest : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void opensWritesExactBytesAndCloses();
    void announcesWaitingBytesInOneEvent();
    void readStrTakesAtMostCountWithoutWaiting();
    void openOnOpenPortAndCloseOnClosedPortDoNothing();
    void openErrors_data();
    void openErrors();
    void busyDeviceIsRefusedWithCode();
    void errorsCarryTheSystemsCode_data();
    void errorsCarryTheSystemsCode();
    void namesOfADeviceOpenIt_data();
    void namesOfADeviceOpenIt();
    void lineSettingsReachTheDevice_data();
    void lineSettingsReachTheDevice();
    void refusedLineSettings_data();
    void refusedLineSettings();
    void portChangeWhileOpenMovesToTheNewDevice();
    void portChangeToMissingDeviceLeavesThePortClosed();
    void handlerIsNeverEnteredTwice();
    void repliesAtASteadyDelayArriveOnceAndInOrder_data();
    void repliesAtASteadyDelayArriveOnceAndInOrder();
    void clearInputDropsWhatWaitsAndTheAnswerStillOwed_data();
    void clearInputDropsWhatWaitsAndTheAnswerStillOwed();
    void handlerErrorDoesNotStopDelivery();
    void withoutTriggersNoEvent();
    void writeOnClosedPortRaises();
    void writeTimesOutWhenTheDeviceTakesNothing();
    void removalMidTransferIsReportedOnceAndOpenWorksAfter();
    void removalMetByAWriteIsReportedByTheWriteAlone();
    void aLostPortIsNamedEscaped();
};

void TComPortTest::defaults()
{
    TComPort port;
    QCOMPARE(port.Port(), QStringLiteral("ttyS0"));
    QCOMPARE(DefaultPortName(), QStringLiteral("ttyS0"));
    const TComLineSettings s = port.LineSettings();
    QCOMPARE(BaudRateValue(s.BaudRate, s.CustomBaudRate), 115200);
    QCOMPARE(s.CustomBaudRate, 9600);
    QVERIFY(s.DataBits == TDataBits::dbEight);
    QVERIFY(s.StopBits == TStopBits::sbOneStopBit);
    QVERIFY(s.Parity == TParityBits::prNone);
    QVERIFY(s.FlowControl == TComFlowControl{});
    QVERIFY(s.FlowControl.ControlDTR == TDTRFlowControl::dtrDisable);
    QVERIFY(s.FlowControl.ControlRTS == TRTSFlowControl::rtsDisable);
    QVERIFY(port.TriggersOnRxChar);
    QVERIFY(!port.Connected());
    // The second argument matters only for brCustom; beside br110 and br256000 the 9600 is
    // ignored.
    QCOMPARE(BaudRateValue(TBaudRate::brCustom, 9600), 9600);
    QCOMPARE(BaudRateValue(TBaudRate::br110, 9600), 110);
    QCOMPARE(BaudRateValue(TBaudRate::br256000, 9600), 256000);
}

void TComPortTest::opensWritesExactBytesAndCloses()
{
    OpenLine line;
    auto& [device, port] = line;
    QVERIFY(port.Connected());

    // Every byte value, in blocks of 16, arrives as written.
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i);
    // Sixteen writes of 16 bytes cover every value from 0 to 255, and each Write must report all
    // 16 taken.
    for (std::size_t at = 0; at < all.size(); at += 16)
        QCOMPARE(port.Write(all.data() + at, 16), std::size_t{16});
    QCOMPARE(device.Receive(all.size()), all);

    port.Close();
    QVERIFY(!port.Connected());
}

void TComPortTest::announcesWaitingBytesInOneEvent()
{
    OpenLine line;
    auto& [device, port] = line;
    QSignalSpy rx(&port, &TComPort::OnRxChar);

    // Three bytes sent in one go must produce a single event whose argument is the count 3.
    device.Send("NNR");
    QVERIFY(rx.wait(5000));
    QCOMPARE(rx.count(), 1);
    QCOMPARE(rx.at(0).at(0).toInt(), 3);
}

void TComPortTest::readStrTakesAtMostCountWithoutWaiting()
{
    OpenLine line;
    auto& [device, port] = line;
    QSignalSpy rx(&port, &TComPort::OnRxChar);
    // A zero byte and 0xFF check that reading neither stops at zero nor changes high byte values.
    device.Send(std::string("N\0\xFF", 3));
    QVERIFY(rx.wait(5000));

    // str starts non-empty to show that ReadStr replaces its contents rather than appending.
    std::string str = "left over";
    QCOMPARE(port.ReadStr(str, 2), std::size_t{2});
    QCOMPARE(str, std::string("N\0", 2));
    // Only one byte is left, so asking for 5 returns 1.
    QCOMPARE(port.ReadStr(str, 5), std::size_t{1});
    QCOMPARE(static_cast<unsigned char>(str.at(0)), 0xFFu);  // one char per byte, 0-255
    QCOMPARE(port.ReadStr(str, 5), std::size_t{0});           // nothing waiting: at once, empty
    QVERIFY(str.empty());
}

void TComPortTest::openOnOpenPortAndCloseOnClosedPortDoNothing()
{
    PtyDevice device;
    TComPort port;
    // Closing a port that was never opened must pass quietly.
    port.Close();
    port.SetPort(PortName(device));
    port.Open();
    QSignalSpy rx(&port, &TComPort::OnRxChar);
    device.Send("N");
    QVERIFY(rx.wait(5000));
    port.Open();  // must not reopen: the waiting byte stays
    std::string str;
    QCOMPARE(port.ReadStr(str, 1), std::size_t{1});
    port.Close();
    // A second Close on a closed port is also quiet.
    port.Close();
    QVERIFY(!port.Connected());
}

void TComPortTest::openErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    // A name that cannot be opened gives kind PortOpen. A device that opens but takes no line
    // settings gives PortSetup.
    QTest::newRow("missing device") << QStringLiteral("/dev/no-such-serial-port") << int(ErrorKind::PortOpen)
                                    << QStringLiteral("Unable to open com port (Error: 2)");
    QTest::newRow("missing bare name") << QStringLiteral("ttyNoSuchPort") << int(ErrorKind::PortOpen)
                                       << QStringLiteral("Unable to open com port (Error: 2)");
    // "null" is looked up under /dev: a device that takes no line settings.
    QTest::newRow("no serial line") << QStringLiteral("null") << int(ErrorKind::PortSetup)
                                    << QStringLiteral("SetCommState function failed (Error: 25)");
}

void TComPortTest::openErrors()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, message);
    TComPort port;
    port.SetPort(name);
    // ErrorOf turns a thrown TransferError into a value; if nothing is thrown, the QVERIFY below
    // fails.
    const auto error = ErrorOf([&] { port.Open(); });
    QVERIFY(error);
    QCOMPARE(QString::fromStdString(error->message), message);
    QCOMPARE(int(error->kind), kind);
    // A failed Open leaves the port closed, whichever step failed.
    QVERIFY(!port.Connected());
}

void TComPortTest::busyDeviceIsRefusedWithCode()
{
    PtyDevice device;
    TComPort first;
    first.SetPort(PortName(device));
    first.Open();
    TComPort second;
    second.SetPort(PortName(device));
    // While the first port holds the device, the second Open is refused with kind PortOpen.
    const auto error = ErrorOf([&] { second.Open(); });
    QVERIFY(error);
    QCOMPARE(QString::fromStdString(error->message), QStringLiteral("Unable to open com port (Error: 16)"));
    QVERIFY(error->kind == ErrorKind::PortOpen);
    QVERIFY(!second.Connected());

    // Once the first lets go, the second gets it.
    first.Close();
    second.Open();
    QVERIFY(second.Connected());
}

void TComPortTest::errorsCarryTheSystemsCode_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    // Each row names a failure that the test body sets up. Code 0 marks errors the port detects
    // itself, without a system call reporting one.
    QTest::newRow("missing device, from the probe") << "missing" << int(ErrorKind::PortOpen) << ENOENT;
    QTest::newRow("no serial line, from the probe") << "null" << int(ErrorKind::PortSetup) << ENOTTY;
    QTest::newRow("busy, held by another port") << "busy" << int(ErrorKind::PortOpen) << EBUSY;
    QTest::newRow("refused setting, from Qt's text") << "7 data bits" << int(ErrorKind::PortSetup) << EINVAL;
    QTest::newRow("framing read back: no code") << "5 data bits" << int(ErrorKind::PortSetup) << 0;
    QTest::newRow("lost line met by a write") << "hang-up" << int(ErrorKind::PortRemoved) << EIO;
    QTest::newRow("write on a closed port: no code") << "closed" << int(ErrorKind::PortWrite) << 0;
}

// The code a hint reads, carried as a number beside the message's "(Error: N)".
void TComPortTest::errorsCarryTheSystemsCode()
{
    QFETCH(QString, failure);
    QFETCH(int, kind);
    QFETCH(int, code);
    PtyDevice device;
    TComPort holder;
    // holder is used only by the busy row; it is declared here so that it outlives the call.
    TComPort port;
    port.SetPort(PortName(device));
    TComLineSettings s;
    const std::uint8_t block[16] = {};
    // Open is the failing call unless the last branch replaces it with a Write.
    std::function<void()> call = [&] { port.Open(); };
    if (failure == "missing") {
        port.SetPort(QStringLiteral("/dev/no-such-serial-port"));
    } else if (failure == "null") {
        port.SetPort(QStringLiteral("null"));
    } else if (failure == "busy") {
        holder.SetPort(PortName(device));
        holder.Open();
    } else if (failure.endsWith("data bits")) {
        s.DataBits = failure.startsWith('7') ? TDataBits::dbSeven : TDataBits::dbFive;
        port.SetLineSettings(s);
    } else {
        // For hang-up the port is opened and the line then dropped, so the write meets a lost
        // line. For closed the port is never opened.
        if (failure == "hang-up") {
            port.Open();
            device.Hangup();
        }
        call = [&] { port.Write(block, sizeof block); };
    }
    const auto error = ErrorOf(call);
    QVERIFY(error);
    QVERIFY2(int(error->kind) == kind, error->message.c_str());
    QCOMPARE(error->code, code);
    // An error with a system code must also show that code in its message, in the same form.
    if (code != 0)
        QVERIFY2(error->message.find(" (Error: " + std::to_string(code) + ")") != std::string::npos,
                 error->message.c_str());
}

void TComPortTest::namesOfADeviceOpenIt_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::newRow("full path") << QStringLiteral("full");
    QTest::newRow("name under /dev") << QStringLiteral("dev");
    QTest::newRow("link, as under /dev/serial/by-id") << QStringLiteral("link");
}

void TComPortTest::namesOfADeviceOpenIt()
{
    QFETCH(QString, spelling);
    PtyDevice device;
    QTemporaryDir dir;
    QString name = PortName(device);
    // Removing five characters strips the leading /dev/, leaving the bare name.
    if (spelling == QStringLiteral("dev")) {
        name.remove(0, 5);  // "pts/7"
    } else if (spelling == QStringLiteral("link")) {
        // A symbolic link in a temporary folder serves as a by-id name; opening it must reach the
        // pty it points to.
        name = dir.filePath(QStringLiteral("usb-Test_Adapter-if00-port0"));
        QVERIFY(QFile::link(PortName(device), name));
    }
    TComPort port;
    port.SetPort(name);
    port.Open();
    // Port returns the name as given, not the path the link resolves to.
    QCOMPARE(port.Port(), name);
    const std::uint8_t bytes[] = {'o', 'k'};
    port.Write(bytes, 2);
    QCOMPARE(device.Receive(2), Bytes("ok"));
}

void TComPortTest::lineSettingsReachTheDevice_data()
{
    QTest::addColumn<bool>("whileOpen");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<bool>("hardware");
    QTest::addColumn<bool>("software");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("cflags");  // among CSIZE, CSTOPB, PARENB, CRTSCTS
    QTest::addColumn<int>("iflags");  // among IXON, IXOFF

    // A pseudo-terminal takes speeds, stop bits and flow control; data bits
    // and parity it refuses (see refusedLineSettings).
    for (const bool whileOpen : {false, true}) {
        const char* when = whileOpen ? " while open" : " at open";
        // Every row appears twice: settings given before Open, and settings given to a port
        // already open.
        QTest::addRow("defaults%s", when) << whileOpen << int(TBaudRate::br115200) << int(TStopBits::sbOneStopBit)
                                          << false << false << int(B115200) << int(CS8) << 0;
        // brCustom uses the default custom rate, so the device reads B9600. Two stop bits set
        // CSTOPB, and hardware flow sets CRTSCTS.
        QTest::addRow("custom rate, 2 stop bits, hardware%s", when)
            << whileOpen << int(TBaudRate::brCustom) << int(TStopBits::sbTwoStopBits) << true << false
            << int(B9600) << int(CS8 | CSTOPB | CRTSCTS) << 0;
        // Software flow in both directions shows as IXON and IXOFF on the input flags.
        QTest::addRow("57600 software%s", when) << whileOpen << int(TBaudRate::br57600)
                                                << int(TStopBits::sbOneStopBit) << false << true << int(B57600)
                                                << int(CS8) << int(IXON | IXOFF);
        QTest::addRow("110%s", when) << whileOpen << int(TBaudRate::br110) << int(TStopBits::sbOneStopBit) << false
                                     << false << int(B110) << int(CS8) << 0;
    }
}

void TComPortTest::lineSettingsReachTheDevice()
{
    QFETCH(bool, whileOpen);
    QFETCH(int, baud);
    QFETCH(int, stopBits);
    QFETCH(bool, hardware);
    QFETCH(bool, software);
    QFETCH(int, speed);
    QFETCH(int, cflags);
    QFETCH(int, iflags);

    TComLineSettings s;
    s.BaudRate = static_cast<TBaudRate>(baud);
    s.StopBits = static_cast<TStopBits>(stopBits);
    // In these rows, hardware flow means CTS watched on output together with RTS handshaking.
    if (hardware) {
        s.FlowControl.OutCTSFlow = true;
        s.FlowControl.ControlRTS = TRTSFlowControl::rtsHandshake;
    }
    s.FlowControl.XonXoffIn = s.FlowControl.XonXoffOut = software;

    PtyDevice device;
    TComPort port;
    port.SetPort(PortName(device));
    // In the while-open rows Open comes first, so the later Open meets an open port and changes
    // nothing.
    if (whileOpen)
        port.Open();
    port.SetLineSettings(s);
    port.Open();
    // The port reports back exactly the settings it was given.
    QVERIFY(port.LineSettings() == s);

    // The pty's settings, as the device side sees them.
    termios tio{};
    // Reading the attributes through the device's descriptor shows what reached the line, not what
    // the port stored.
    QCOMPARE(::tcgetattr(device.Fd(), &tio), 0);
    QCOMPARE(int(cfgetospeed(&tio)), speed);
    // Only the masked bits are compared. CS8 alone means eight data bits, one stop bit, no parity
    // and no RTS/CTS.
    QCOMPARE(int(tio.c_cflag & (CSIZE | CSTOPB | PARENB | CRTSCTS)), cflags);
    QCOMPARE(int(tio.c_iflag & (IXON | IXOFF)), iflags);
}

void TComPortTest::refusedLineSettings_data()
{
    QTest::addColumn<bool>("whileOpen");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("message");
    // Each row changes one setting from the defaults, so the message names that setting alone.
    const int eight = int(TDataBits::dbEight), none = int(TParityBits::prNone), one = int(TStopBits::sbOneStopBit);
    for (const bool whileOpen : {false, true}) {
        const char* when = whileOpen ? " while open" : " at open";
        // Refused by the system, with its code.
        QTest::addRow("7 data bits%s", when) << whileOpen << int(TDataBits::dbSeven) << none << one
                                             << "SetCommState function failed (Error: 22)";
        QTest::addRow("even parity%s", when) << whileOpen << eight << int(TParityBits::prEven) << one
                                             << "SetCommState function failed (Error: 22)";
        // Quietly turned into other framing: found by reading it back.
        QTest::addRow("5 data bits%s", when) << whileOpen << int(TDataBits::dbFive) << none << one
                                             << "SetCommState function failed (the line does not take 5 data bits)";
        QTest::addRow("mark parity%s", when) << whileOpen << eight << int(TParityBits::prMark) << one
                                             << "SetCommState function failed (the line does not take mark parity)";
        QTest::addRow("space parity%s", when) << whileOpen << eight << int(TParityBits::prSpace) << one
                                              << "SetCommState function failed (the line does not take space parity)";
        QTest::addRow("1.5 stop bits%s", when) << whileOpen << eight << none << int(TStopBits::sbOne5StopBits)
                                               << "SetCommState function failed (the line does not take 1.5 stop bits)";
    }
}

// A pseudo-terminal keeps 8 data bits and no parity, and termios has no 1.5
// stop bits: each is an error, never a quiet change of framing.
void TComPortTest::refusedLineSettings()
{
    QFETCH(bool, whileOpen);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(QString, message);
    TComLineSettings s;
    s.DataBits = static_cast<TDataBits>(dataBits);
    s.Parity = static_cast<TParityBits>(parity);
    s.StopBits = static_cast<TStopBits>(stopBits);

    PtyDevice device;
    TComPort port;
    port.SetPort(PortName(device));
    // At-open rows store the settings and let Open fail; while-open rows open with defaults and
    // let SetLineSettings fail.
    if (whileOpen)
        port.Open();
    else
        port.SetLineSettings(s);
    const auto error = ErrorOf([&] { whileOpen ? port.SetLineSettings(s) : port.Open(); });
    QVERIFY(error);
    QCOMPARE(QString::fromStdString(error->message), message);
    QVERIFY(error->kind == ErrorKind::PortSetup);
    // An open refused is closed again; an open port keeps going.
    QCOMPARE(port.Connected(), whileOpen);
    // Even when refused, the settings are kept as given, so LineSettings equals s in both kinds of
    // row.
    QVERIFY(port.LineSettings() == s);
}

void TComPortTest::portChangeWhileOpenMovesToTheNewDevice()
{
    PtyDevice first;
    PtyDevice second;
    TComPort port;
    port.SetPort(PortName(first));
    port.Open();
    QSignalSpy rx(&port, &TComPort::OnRxChar);

    // Changing the name of an open port moves it to the new device at once, and it stays
    // connected.
    port.SetPort(PortName(second));
    QVERIFY(port.Connected());
    QCOMPARE(port.Port(), PortName(second));
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    port.Write(bytes, 4);
    QCOMPARE(second.Receive(4), std::vector<std::uint8_t>(bytes, bytes + 4));
    // Nothing written after the change may reach the first device.
    QVERIFY(first.Drain().empty());

    // Read events now come from the second device.
    second.Send("N");
    QVERIFY(rx.wait(5000));
    // The first device is let go: a third port may have it now.
    TComPort other;
    other.SetPort(PortName(first));
    other.Open();
    QVERIFY(other.Connected());
}

void TComPortTest::portChangeToMissingDeviceLeavesThePortClosed()
{
    OpenLine line;
    auto& [device, port] = line;
    // On an open port, SetPort tries the new device at once and throws when it cannot open it.
    const auto error = ErrorOf([&] { port.SetPort(QStringLiteral("/dev/no-such-serial-port")); });
    QVERIFY(error);
    QCOMPARE(QString::fromStdString(error->message), QStringLiteral("Unable to open com port (Error: 2)"));
    QVERIFY(!port.Connected());
    // The name is kept even though opening it failed.
    QCOMPARE(port.Port(), QStringLiteral("/dev/no-such-serial-port"));

    // A closed port only takes the name; the next Open uses it.
    port.SetPort(PortName(device));
    QVERIFY(!port.Connected());
    port.Open();
    QVERIFY(port.Connected());
}

void TComPortTest::handlerIsNeverEnteredTwice()
{
    OpenLine line;
    auto& [device, port] = line;
    int depth = 0;
    int deepest = 0;
    std::vector<int> counts;
    // depth counts handler calls still running and deepest records the most at once; the test
    // requires it to stay 1.
    connect(&port, &TComPort::OnRxChar, this, [&](int count) {
        ++depth;
        deepest = std::max(deepest, depth);
        counts.push_back(count);
        std::string str;
        port.ReadStr(str, static_cast<std::size_t>(count));
        if (counts.size() == 1) {
            // More bytes come while this handler still runs, and while a write runs.
            device.Send("RR");
            // qWait runs the event loop, which would let a nested event in if the port allowed
            // one.
            QTest::qWait(100);
            const std::uint8_t block[16] = {};
            // A Write made inside the handler must not deliver the waiting bytes either.
            port.Write(block, sizeof block);
            QTest::qWait(100);
        }
        --depth;
    });

    device.Send("N");
    // Exactly two events are expected: one for the first byte and one for both later bytes.
    QTRY_COMPARE_WITH_TIMEOUT(counts.size(), std::size_t{2}, 5000);
    QCOMPARE(deepest, 1);
    QCOMPARE(counts.at(0), 1);
    QCOMPARE(counts.at(1), 2);  // announced together, after the first handler returned
    QCOMPARE(device.Receive(16).size(), std::size_t{16});
}

// A device that answers each 16-byte block after a set delay: the port learns
// the delay and wakes ahead of the answers. Whatever the delay and however
// it changes, each answer is announced once, in order, to a handler that is
// never re-entered; closing the port with a wake set announces nothing more.
void TComPortTest::repliesAtASteadyDelayArriveOnceAndInOrder_data()
{
    QTest::addColumn<int>("firstUs");
    QTest::addColumn<int>("thenUs");
    // Delays are in microseconds: the first for the first half of the blocks, the second for the
    // rest.
    QTest::addRow("steady 400 us") << 400 << 400;
    QTest::addRow("400 us, then 3 ms") << 400 << 3000;
    QTest::addRow("600 us, then at once") << 600 << 0;
    QTest::addRow("steady 2 ms, slept for") << 2000 << 2000;
}

void TComPortTest::repliesAtASteadyDelayArriveOnceAndInOrder()
{
    QFETCH(int, firstUs);
    QFETCH(int, thenUs);
    // Three hundred blocks, each answered by one letter, A to Z repeating.
    constexpr int Blocks = 300;
    OpenLine line;
    auto& [device, port] = line;
    std::atomic<int> answered{0};
    // The thread plays the device on its raw descriptor. It reads a whole 16-byte block, waits the
    // row's delay, then writes one letter.
    std::thread player([&, fd = device.Fd()] {
        for (int i = 0; i < Blocks; ++i) {
            std::size_t got = 0;
            while (got < 16) {
                pollfd p{fd, POLLIN, 0};
                // Five seconds without input, or a failed poll, ends the thread early, leaving
                // answered short of Blocks.
                if (::poll(&p, 1, 5000) <= 0)
                    return;
                char buffer[16];
                // At most the bytes the block still lacks are read, so bytes of the next block are
                // never taken early.
                const ssize_t n = ::read(fd, buffer, 16 - got);
                if (n <= 0)
                    return;
                got += static_cast<std::size_t>(n);
            }
            // Blocks 0 to 149 use firstUs and blocks 150 to 299 use thenUs.
            std::this_thread::sleep_for(std::chrono::microseconds(i < Blocks / 2 ? firstUs : thenUs));
            const char answer = static_cast<char>('A' + i % 26);
            if (::write(fd, &answer, 1) != 1)
                return;
            ++answered;
        }
    });
    int depth = 0;
    int deepest = 0;
    std::string heard;
    // Each answer makes the handler write the next block, so the exchange keeps itself going after
    // the first write below.
    connect(&port, &TComPort::OnRxChar, this, [&](int count) {
        deepest = std::max(deepest, ++depth);
        std::string str;
        port.ReadStr(str, static_cast<std::size_t>(count));
        heard += str;
        const std::uint8_t block[16] = {};
        port.Write(block, sizeof block);  // after the last answer too: a wake is set for it
        --depth;
    });
    // A plain event loop: QTest's waits sleep between their turns.
    QEventLoop loop;
    // This connection is queued, so the loop quits only after the handler has returned and all 300
    // letters are heard.
    connect(&port, &TComPort::OnRxChar, &loop, [&] {
        if (heard.size() >= Blocks)
            loop.quit();
    }, Qt::QueuedConnection);
    // A 20-second cap ends the loop if the answers stop; the compare below then fails.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    const std::uint8_t first[16] = {};
    port.Write(first, sizeof first);
    loop.exec();
    // The thread ends after its 300th answer, or five seconds after the last block it got.
    player.join();
    std::string expected;
    for (int i = 0; i < Blocks; ++i)
        expected += static_cast<char>('A' + i % 26);
    QCOMPARE(heard, expected);
    QCOMPARE(deepest, 1);
    QCOMPARE(answered.load(), Blocks);

    // Closed while a wake may be set: nothing more is announced.
    port.Close();
    // A byte arriving after Close must not be announced, so heard stays at 300 letters.
    device.Send("Z");
    QTest::qWait(50);
    QCOMPARE(heard.size(), std::size_t{Blocks});
}

// At a start the input is cleared: what waits, in the driver or in Qt's own
// buffer, and the one-byte answer to a block that a handler wrote when it
// has not come yet. Whatever the device sends after that is announced.
void TComPortTest::clearInputDropsWhatWaitsAndTheAnswerStillOwed_data()
{
    QTest::addColumn<QString>("before");     // what the device sends before the clearing
    QTest::addColumn<bool>("handlerWrote");  // a handler answered "before" with a block
    QTest::addColumn<bool>("reopen");        // the port was closed and opened in between
    QTest::addColumn<int>("idleMs");         // then nothing happened for so long
    QTest::addColumn<int>("cleared");        // what ClearInput reports thrown away
    QTest::addColumn<QString>("after");      // sent after the clearing, one write apart
    QTest::addColumn<QStringList>("announced");

    // A | in after splits it into separate sends, with a pause between them.
    QTest::newRow("nothing waits, nothing owed") << "" << false << false << 0 << 0 << "N" << QStringList{"N"};
    QTest::newRow("a reply left waiting") << "N" << false << false << 0 << 1 << "N" << QStringList{"N"};
    QTest::newRow("several bytes waiting") << "NRxN" << false << false << 0 << 4 << "R" << QStringList{"R"};
    // The first N is the owed answer arriving late and is dropped; the second N is announced.
    QTest::newRow("the owed answer comes late") << "N" << true << false << 0 << 0 << "N|N" << QStringList{"N"};
    // When the owed answer and the next byte arrive in one send, only the owed byte is dropped, so
    // R is announced.
    QTest::newRow("late answer and the next together")
        << "N" << true << false << 0 << 0 << "NR" << QStringList{"R"};
    QTest::newRow("an owed answer of a closed port") << "N" << true << true << 0 << 0 << "N" << QStringList{"N"};
    // A device that stopped answering, then was reset: its next byte answers what comes next.
    QTest::newRow("an answer owed for 2 s") << "N" << true << false << 2100 << 0 << "N" << QStringList{"N"};
}

void TComPortTest::clearInputDropsWhatWaitsAndTheAnswerStillOwed()
{
    QFETCH(QString, before);
    QFETCH(bool, handlerWrote);
    QFETCH(bool, reopen);
    QFETCH(int, idleMs);
    QFETCH(int, cleared);
    QFETCH(QString, after);
    QFETCH(QStringList, announced);

    OpenLine line;
    auto& [device, port] = line;
    QStringList got;
    // answer lets the handler write a block for the first event only; it is switched off before
    // the clearing.
    bool answer = handlerWrote;
    connect(&port, &TComPort::OnRxChar, this, [&](int count) {
        std::string str;
        port.ReadStr(str, static_cast<std::size_t>(count));
        got << QString::fromLatin1(str.data(), static_cast<qsizetype>(str.size()));
        if (answer) {
            const std::uint8_t block[16] = {};
            port.Write(block, sizeof block);
        }
    });
    if (handlerWrote) {
        device.Send(before.toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
        // The block the handler wrote must reach the device; the device's reply to it is the
        // answer still owed.
        QCOMPARE(device.Receive(16).size(), std::size_t{16});
        got.clear();
        answer = false;
    } else if (!before.isEmpty()) {
        // Half taken in by Qt, half left in the driver: both go.
        port.TriggersOnRxChar = false;
        // With events off, the port may take in the first half during the pause while the second
        // half waits in the driver. For example, NRxN goes out as NR, then xN.
        device.Send(before.left(before.size() / 2).toStdString());
        QTest::qWait(50);
        device.Send(before.mid(before.size() / 2).toStdString());
        QTest::qWait(20);
        // Events are back on before the clearing, so only ClearInput keeps the waiting bytes from
        // being announced.
        port.TriggersOnRxChar = true;
    }
    if (reopen) {
        port.Close();
        port.Open();
    }
    QTest::qWait(idleMs);
    // The count covers bytes that were waiting; an owed answer that has not come yet is not
    // counted, as the rows with 0 show.
    QCOMPARE(port.ClearInput(), static_cast<std::size_t>(cleared));
    for (const QString& part : after.split('|')) {
        device.Send(part.toStdString());
        QTest::qWait(50);
    }
    QTRY_COMPARE_WITH_TIMEOUT(got, announced, 5000);
    // A further wait and compare catch any extra event after the expected ones.
    QTest::qWait(50);
    QCOMPARE(got, announced);
}

void TComPortTest::handlerErrorDoesNotStopDelivery()
{
    OpenLine line;
    auto& [device, port] = line;
    int calls = 0;
    connect(&port, &TComPort::OnRxChar, this, [&](int count) {
        ++calls;
        std::string str;
        port.ReadStr(str, static_cast<std::size_t>(count));
        // Only the first call throws; the port must log a warning and still announce the next
        // byte.
        if (calls == 1)
            throw TransferError(ErrorKind::FileRead, "handler failed");
    });
    // The logged text must match exactly; otherwise the test fails on an unexpected or a missing
    // message.
    QTest::ignoreMessage(QtWarningMsg, "TComPort: error escaped from OnRxChar: handler failed");
    device.Send("N");
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    device.Send("N");
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 5000);
}

void TComPortTest::withoutTriggersNoEvent()
{
    PtyDevice device;
    TComPort port;
    port.TriggersOnRxChar = false;
    port.SetPort(PortName(device));
    port.Open();
    QSignalSpy rx(&port, &TComPort::OnRxChar);
    device.Send("N");
    // The byte is read all the same; no event announces it.
    std::string got;
    std::string part;
    // ReadStr is polled because no event says when the byte came. The comma expression reads,
    // appends, and then tests got.
    QTRY_VERIFY_WITH_TIMEOUT((port.ReadStr(part, 1), got += part, !got.empty()), 5000);
    QCOMPARE(got, std::string("N"));
    QCOMPARE(rx.count(), 0);
}

void TComPortTest::writeOnClosedPortRaises()
{
    TComPort port;
    const std::uint8_t bytes[] = {1};
    const auto error = ErrorOf([&] { port.Write(bytes, 1); });
    QVERIFY(error);
    // A Write on a port that was never opened raises PortWrite with no system code in the message.
    QCOMPARE(QString::fromStdString(error->message), QStringLiteral("WriteFile function failed (the port is not open)"));
    QVERIFY(error->kind == ErrorKind::PortWrite);
}

void TComPortTest::writeTimesOutWhenTheDeviceTakesNothing()
{
    OpenLine line;
    auto& [device, port] = line;
    // The device reads nothing, until the system's queue is full.
    const std::uint8_t block[16] = {};
    std::optional<Caught> error;
    QElapsedTimer took;
    // Blocks are written until one fails; the million-write bound ends the loop if none ever does.
    // took restarts before each write, so it times the failing one.
    for (int i = 0; i < 1000000 && !error; ++i) {
        took.start();
        error = ErrorOf([&] { port.Write(block, sizeof block); });
    }
    QVERIFY(error);
    QVERIFY2(error->kind == ErrorKind::PortWrite, error->message.c_str());
    QVERIFY2(QString::fromStdString(error->message).startsWith(QStringLiteral("WriteFile function failed (timed out after 2600 ms with ")),
             error->message.c_str());
    // The failing write must have waited at least the 2600 ms its message states.
    QVERIFY(took.elapsed() >= 2600);

    // Once the device reads again, the line goes on with whole blocks.
    device.Drain();
    const std::uint8_t next[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // After draining, the next block must arrive intact, so the port is still usable after the
    // timeout.
    port.Write(next, sizeof next);
    QCOMPARE(device.Receive(16), std::vector<std::uint8_t>(next, next + 16));
}

void TComPortTest::removalMidTransferIsReportedOnceAndOpenWorksAfter()
{
    // Held by pointer so the pty can be replaced while the port lives on.
    auto device = std::make_unique<PtyDevice>();
    const QString path = PortName(*device);
    TComPort port;
    port.SetPort(path);
    port.Open();
    // A device-paced transfer: every "N" gets a block.
    int blocks = 0;
    connect(&port, &TComPort::OnRxChar, this, [&](int count) {
        std::string str;
        port.ReadStr(str, static_cast<std::size_t>(count));
        std::uint8_t block[16] = {};
        // The last byte numbers each block 0, 1, 2 and onward, and the count carries across the
        // reconnect.
        block[15] = static_cast<std::uint8_t>(blocks++);
        port.Write(block, sizeof block);
    });
    for (int i = 0; i < 3; ++i) {
        device->Send("N");
        // The block is written from the handler, so Await keeps the loop running while it reads.
        const std::vector<std::uint8_t> block = Await(*device, 16);
        QCOMPARE(block.size(), std::size_t{16});
        QCOMPARE(block.back(), std::uint8_t(i));
    }

    QSignalSpy lost(&port, &TComPort::OnDeviceLost);
    device->Hangup();
    QVERIFY(lost.wait(5000));
    QTest::qWait(300);  // no second report follows
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0).at(0).toString(),
             QStringLiteral("The com port %1 was lost: the device was removed or disconnected (Error: 5)").arg(path));
    QVERIFY(!port.Connected());

    // The device comes back (a new pty); the next Open opens afresh.
    device = std::make_unique<PtyDevice>();
    port.SetPort(PortName(*device));
    port.Open();
    device->Send("N");
    const std::vector<std::uint8_t> block = Await(*device, 16);
    QCOMPARE(block.size(), std::size_t{16});
    // The fourth block is numbered 3, showing the same handler stays connected across the loss and
    // reopen.
    QCOMPARE(block.back(), std::uint8_t(3));
}

void TComPortTest::removalMetByAWriteIsReportedByTheWriteAlone()
{
    PtyDevice device;
    const QString path = PortName(device);
    TComPort port;
    port.SetPort(path);
    port.Open();
    QSignalSpy lost(&port, &TComPort::OnDeviceLost);
    // The write meets the hang-up before any read event, so the error goes to the caller.
    device.Hangup();
    const std::uint8_t block[16] = {};
    const auto error = ErrorOf([&] { port.Write(block, sizeof block); });
    QVERIFY(error);
    QVERIFY(error->kind == ErrorKind::PortRemoved);
    QVERIFY(QString::fromStdString(error->message).startsWith(QStringLiteral("The com port %1 was lost").arg(path)));
    QVERIFY(!port.Connected());
    QTest::qWait(300);
    // No lost signal follows a loss that a write has already reported.
    QCOMPARE(lost.count(), 0);
}

// Runs the test slots without a graphical application.
QTEST_GUILESS_MAIN(TComPortTest)
// A port's name can hold what would forge a line or drive a terminal.
void TComPortTest::aLostPortIsNamedEscaped()
{
    PtyDevice device;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The link name holds an escape byte and a newline; the message must show them as backslash
    // escapes, never raw.
    const QString link = dir.filePath("dev\x1b[2J\nCompleted!");
    QVERIFY(QFile::link(PortName(device), link));
    TComPort port;
    port.SetPort(link);
    port.Open();
    device.Hangup();
    const std::uint8_t block[16] = {};
    const auto error = ErrorOf([&] { port.Write(block, sizeof block); });
    QVERIFY(error);
    const QString message = QString::fromStdString(error->message);
    // Only the link's own name is escaped; the temporary folder's path appears unchanged before
    // it.
    QVERIFY2(message.startsWith("The com port " + dir.path() + "/dev\\x1b[2J\\nCompleted! was lost"),
             qPrintable(message));
}

#include "comport_test.moc"
