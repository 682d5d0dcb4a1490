// The rate as the driver holds it, read back after it is applied. On a
// pseudo-terminal, which keeps any rate, every rate opens. Through real
// drivers, where the variables name their devices (scripts/test-drivers runs
// this in its guest): a 16550A's 8250 driver, whose 1.8432 MHz clock makes
// some rates only roughly and others not at all, and ftdi_sio's low latency.
#include <QFile>
#include <QTest>

#include <cstdlib>

#include "comport/TComPort.h"
#include "tests/common/error_of.h"
#include "tests/support/pty_port.h"

namespace {

// Every rate of the settings dialog's list and of sender-cli's choices, and
// the higher ones that users type.
QList<int> RatesToTry()
{
    QList<int> rates;
    for (const auto& choice : BaudRateChoices)
        if (choice.Value != TBaudRate::brCustom)
            rates << choice.Qt;
    rates << 31250 << 230400 << 460800 << 921600 << 1000000;
    return rates;
}

TComLineSettings AtRate(int rate)
{
    TComLineSettings s;
    s.BaudRate = TBaudRate::brCustom;
    s.CustomBaudRate = rate;
    return s;
}

// The message of what a call raised, or "" for none.
template <class Call>
std::string MessageOf(Call&& call)
{
    const std::optional<Caught> caught = ErrorOf(call);
    return caught ? caught->message : std::string();
}

QString Device(const char* variable)
{
    return QString::fromLocal8Bit(qgetenv(variable));
}

int LatencyTimer(const QString& device)
{
    QFile file("/sys/class/tty/" + device.section('/', -1) + "/device/latency_timer");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : -1;
}

}  // namespace

class LineRateTest : public QObject {
    Q_OBJECT

private slots:
    void ptyKeepsEveryRate();
    void uartRefusesWhatItCannotMake_data();
    void uartRefusesWhatItCannotMake();
    void uartRefusesOnAnOpenPortToo();
    void usbAdapterGetsLowLatencyWhileOpen();
};

void LineRateTest::ptyKeepsEveryRate()
{
    for (int rate : RatesToTry()) {
        PtyDevice device;
        TComPort port;
        port.SetPort(PortName(device));
        port.SetLineSettings(AtRate(rate));
        QCOMPARE(MessageOf([&] { port.Open(); }), std::string());
        QVERIFY(port.Connected());
    }
}

void LineRateTest::uartRefusesWhatItCannotMake_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("refusal");  // empty: held
    // 115200 / divisor within 2%, or not; above 115200 the driver falls back.
    const QStringList inexact = {QStringLiteral("56000 baud: the port gives 57600 baud"),
                                 QStringLiteral("31250 baud: the port gives 28800 baud")};
    for (int rate : RatesToTry()) {
        QString refusal;
        for (const QString& text : inexact)
            if (text.startsWith(QString::number(rate) + ' '))
                refusal = text;
        if (rate > 115200)
            refusal = QString::number(rate) + " baud: the port gives ";
        QTest::newRow(qPrintable(QString::number(rate))) << rate << refusal;
    }
}

void LineRateTest::uartRefusesWhatItCannotMake()
{
    const QString uart = Device("SENDER_TEST_UART");
    if (uart.isEmpty())
        QSKIP("SENDER_TEST_UART names no 16550A (scripts/test-drivers sets it in its guest)");
    QFETCH(int, rate);
    QFETCH(QString, refusal);
    TComPort port;
    port.SetPort(uart);
    port.SetLineSettings(AtRate(rate));
    const std::string error = MessageOf([&] { port.Open(); });
    if (refusal.isEmpty()) {
        QCOMPARE(error, std::string());
        QVERIFY(port.Connected());
        return;
    }
    const std::string expected = "SetCommState function failed (the line does not take " + refusal.toStdString();
    QVERIFY2(error.starts_with(expected), error.c_str());
    QCOMPARE(ErrorOf([&] { port.Open(); })->kind, ErrorKind::PortSetup);
    QVERIFY2(error.ends_with(" baud)"), error.c_str());
    QVERIFY(!port.Connected());
    // The next open at a rate the port makes works.
    port.SetLineSettings(AtRate(57600));
    QCOMPARE(MessageOf([&] { port.Open(); }), std::string());
}

void LineRateTest::uartRefusesOnAnOpenPortToo()
{
    const QString uart = Device("SENDER_TEST_UART");
    if (uart.isEmpty())
        QSKIP("SENDER_TEST_UART names no 16550A");
    TComPort port;
    port.SetPort(uart);
    port.Open();
    const std::string error = MessageOf([&] { port.SetLineSettings(AtRate(230400)); });
    QVERIFY2(error.starts_with("SetCommState function failed (the line does not take 230400 baud: the port gives "),
             error.c_str());
}

// As a user without privileges, as the driver's two paths differ for root:
// the timer is the driver's 16 ms before, 1 ms while the port is open, and
// 16 ms again after it has closed.
void LineRateTest::usbAdapterGetsLowLatencyWhileOpen()
{
    const QString usb = Device("SENDER_TEST_USB");
    if (usb.isEmpty())
        QSKIP("SENDER_TEST_USB names no FTDI adapter (scripts/test-drivers sets it in its guest)");
    QCOMPARE(LatencyTimer(usb), 16);
    {
        TComPort port;
        port.SetPort(usb);
        port.Open();
        QCOMPARE(LatencyTimer(usb), 1);
        port.Close();
        QCOMPARE(LatencyTimer(usb), 16);
        port.Open();
        QCOMPARE(LatencyTimer(usb), 1);
    }  // closed with the component
    QCOMPARE(LatencyTimer(usb), 16);
}

QTEST_MAIN(LineRateTest)
#include "line_rate_test.moc"
