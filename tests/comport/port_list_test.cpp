// The port listing: stable names from a folder of links (a fake one here,
// in place of /dev/serial/by-id), and who holds a port, on real ptys.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <unistd.h>

#include "comport/port_list.h"
#include "tests/support/held_port.h"
#include "tests/support/pty_port.h"
#include "tests/support/temp_files.h"

class PortListTest : public QObject {
    Q_OBJECT

private slots:
    void stableNamesStandBesideTheirDevice();
    void emptySystemListsNothing_data();
    void emptySystemListsNothing();
    void holderIsNamed_data();
    void holderIsNamed();
    void lockFileInTmpdirNamesItsHolder_data();
    void lockFileInTmpdirNamesItsHolder();
    void portIsFoundByAnyOfItsNames();
    void latencyTimerIsRead_data();
    void latencyTimerIsRead();
};

void PortListTest::stableNamesStandBesideTheirDevice()
{
    PtyDevice first, second;
    TempFiles folder;
    const auto link = [&folder](const QString& name, const QString& target) {
        QVERIFY(QFile::link(target, folder.Path(name)));
    };
    link(QStringLiteral("usb-FTDI_FT232R_USB_UART_A1-if00-port0"), PortName(first));
    link(QStringLiteral("usb-Arduino_Uno_B2-if00"), PortName(second));
    link(QStringLiteral("usb-Arduino_Uno_B2-if00-again"), PortName(second));
    link(QStringLiteral("usb-gone-if00"), folder.Path(QStringLiteral("nothing-here")));  // stale
    link(QStringLiteral("usb-a-file-if00"), folder.Write(QStringLiteral("file"), QByteArray("x")));
    folder.Write(QStringLiteral("not-a-link"), QByteArray("x"));

    const QList<TPortListing> ports = ListPorts({}, folder.Folder());
    QCOMPARE(ports.size(), 2);
    for (const auto& [device, names] :
         {std::pair{&first, QStringList{folder.Path(QStringLiteral("usb-FTDI_FT232R_USB_UART_A1-if00-port0"))}},
          std::pair{&second, QStringList{folder.Path(QStringLiteral("usb-Arduino_Uno_B2-if00")),
                                         folder.Path(QStringLiteral("usb-Arduino_Uno_B2-if00-again"))}}}) {
        const auto at = std::find_if(ports.cbegin(), ports.cend(),
                                     [&](const TPortListing& p) { return p.Location == PortName(*device); });
        QVERIFY2(at != ports.cend(), qPrintable(PortName(*device)));
        QCOMPARE(at->StableNames, names);
        QCOMPARE(at->Name, PortName(*device).section('/', -1));
        QCOMPARE(at->HolderPid, 0);
    }
}

void PortListTest::emptySystemListsNothing_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("an empty folder") << true;
    QTest::newRow("no folder at all, as before the first adapter is plugged in") << false;
}

void PortListTest::emptySystemListsNothing()
{
    QFETCH(bool, folderExists);
    TempFiles folder;
    QVERIFY(ListPorts({}, folderExists ? folder.Folder() : folder.Path(QStringLiteral("by-id"))).isEmpty());
}

void PortListTest::holderIsNamed_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("a Qt program") << QStringLiteral("qt");
    QTest::newRow("an advisory lock, as picocom and pyserial take it") << QStringLiteral("flock");
}

void PortListTest::holderIsNamed()
{
    QFETCH(QString, mode);
    PtyDevice device;
    TempFiles folder;
    QVERIFY(QFile::link(PortName(device), folder.Path(QStringLiteral("usb-x-if00"))));
    {
        HeldPort other(mode, PortName(device));
        QVERIFY2(other.Holding(), qPrintable(other.Error()));
        const QList<TPortListing> ports = ListPorts({}, folder.Folder());
        QCOMPARE(ports.size(), 1);
        QVERIFY(ports[0].HolderPid > 0);
        QVERIFY(ports[0].HolderPid != ::getpid());
        QCOMPARE(ports[0].HolderProgram, QStringLiteral("port_holder"));
    }
    QCOMPARE(ListPorts({}, folder.Folder()).at(0).HolderPid, 0);
}

// A lock file as Qt SerialPort leaves it ("LCK..pts_3", the holder's pid
// first) in the last of the folders Qt looks in, TMPDIR's, where Qt writes
// it when no system folder lets it: found while its process runs, and a
// stale one names nobody.
void PortListTest::lockFileInTmpdirNamesItsHolder_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("its holder runs") << true;
    QTest::newRow("stale: its holder has ended") << false;
}

void PortListTest::lockFileInTmpdirNamesItsHolder()
{
    QFETCH(bool, running);
    PtyDevice device;
    TempFiles links, locks;
    QVERIFY(QFile::link(PortName(device), links.Path(QStringLiteral("usb-x-if00"))));
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(holder.waitForStarted());
    const qint64 pid = holder.processId();
    if (!running) {
        holder.kill();
        QVERIFY(holder.waitForFinished());
    }
    locks.Write("LCK.." + PortName(device).mid(5).replace('/', '_'), QByteArray::number(pid) + "\nsleep\nhost\n");
    // With the slash that a TMPDIR often ends in.
    struct Tmpdir {
        const bool was = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray old = qgetenv("TMPDIR");
        ~Tmpdir() { was ? qputenv("TMPDIR", old) : qunsetenv("TMPDIR"); }
    } restored;
    qputenv("TMPDIR", QFile::encodeName(locks.Folder()) + "/");
    const QList<TPortListing> ports = ListPorts({}, links.Folder());
    QCOMPARE(ports.size(), 1);
    QCOMPARE(ports[0].HolderPid, running ? static_cast<int>(pid) : 0);
    QCOMPARE(ports[0].HolderProgram, running ? QStringLiteral("sleep") : QString());
    holder.kill();
    holder.waitForFinished();
}

void PortListTest::portIsFoundByAnyOfItsNames()
{
    PtyDevice device;
    TempFiles folder;
    const QString stable = folder.Path(QStringLiteral("usb-x-if00"));
    QVERIFY(QFile::link(PortName(device), stable));
    const QList<TPortListing> ports = ListPorts({}, folder.Folder());
    for (const QString& name : {PortName(device), stable, PortName(device).mid(5) /* "pts/N" */}) {
        const std::optional<TPortListing> port = FindPort(ports, name);
        QVERIFY2(port, qPrintable(name));
        QCOMPARE(port->Location, PortName(device));
        QCOMPARE(port->StableNames, QStringList{stable});
    }
    // Not listed, but a terminal all the same.
    const std::optional<TPortListing> alone = FindPort({}, PortName(device));
    QVERIFY(alone);
    QCOMPARE(alone->Location, PortName(device));
    for (const QString& name : {folder.Path(QStringLiteral("missing")), folder.Write(QStringLiteral("f"), QByteArray("x")),
                                QStringLiteral("/dev/null")})
        QVERIFY2(!FindPort(ports, name), qPrintable(name));
}


// An FTDI adapter's latency timer, from a fake sysfs in place of /sys.
void PortListTest::latencyTimerIsRead_data()
{
    QTest::addColumn<QByteArray>("contents");  // of latency_timer; empty: no such file
    QTest::addColumn<int>("timer");
    QTest::newRow("an FTDI adapter as it comes") << QByteArray("16\n") << 16;
    QTest::newRow("lowered to 1 ms") << QByteArray("1\n") << 1;
    QTest::newRow("no FTDI adapter: no such file") << QByteArray() << -1;
    QTest::newRow("unreadable") << QByteArray("x\n") << -1;
}

void PortListTest::latencyTimerIsRead()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, timer);
    PtyDevice device;
    TempFiles folder, sys;
    QVERIFY(QFile::link(PortName(device), folder.Path(QStringLiteral("usb-FTDI_FT232R_USB_UART_A1-if00-port0"))));
    const QString name = PortName(device).section('/', -1);
    if (!contents.isEmpty()) {
        QVERIFY(QDir().mkpath(sys.Path("class/tty/" + name + "/device")));
        sys.Write("class/tty/" + name + "/device/latency_timer", contents);
    }
    const QList<TPortListing> ports = ListPorts({}, folder.Folder(), sys.Folder());
    QCOMPARE(ports.size(), 1);
    QCOMPARE(ports[0].LatencyTimer, timer);
}

QTEST_MAIN(PortListTest)
#include "port_list_test.moc"
