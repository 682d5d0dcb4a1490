// TComPort and a device that another program holds, each way a program on
// this system can hold one.
#include <QTest>

#include "tests/support/held_port.h"
#include "tests/comport/port_fixture.h"

class HeldPortTest : public QObject {
    Q_OBJECT

private slots:
    void heldDeviceIsRefusedAsBusy_data();
    void heldDeviceIsRefusedAsBusy();
};

void HeldPortTest::heldDeviceIsRefusedAsBusy_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("seesOurHold");  // whether that program keeps off a port we hold
    QTest::newRow("Qt program: lock file and exclusive mode") << QStringLiteral("qt") << true;
    // The kernel enforces the exclusive mode, except on a privileged process.
    QTest::newRow("exclusive mode alone") << QStringLiteral("exclusive") << false;
    QTest::newRow("advisory lock") << QStringLiteral("flock") << true;
}

void HeldPortTest::heldDeviceIsRefusedAsBusy()
{
    QFETCH(QString, mode);
    QFETCH(bool, seesOurHold);
    PtyDevice device;
    TComPort port;
    port.SetPort(PortName(device));
    {
        HeldPort other(mode, PortName(device));
        QVERIFY2(other.Holding(), qPrintable(other.Error()));
        const auto error = ErrorOf([&] { port.Open(); });
        QVERIFY(error);
        QCOMPARE(QString::fromStdString(error->message), QStringLiteral("Unable to open com port (Error: 16)"));
        QVERIFY(error->kind == ErrorKind::PortOpen);
        QVERIFY(!port.Connected());
    }

    // Once the other program has let go, the port is ours; and then that
    // program is kept off in turn.
    port.Open();
    QVERIFY(port.Connected());
    if (seesOurHold) {
        HeldPort other(mode, PortName(device));
        QVERIFY(!other.Holding());
    }
    const std::uint8_t block[16] = {1, 2, 3};
    port.Write(block, sizeof block);
    QCOMPARE(device.Receive(16), std::vector<std::uint8_t>(block, block + 16));
}

QTEST_GUILESS_MAIN(HeldPortTest)
#include "held_port_test.moc"
