// sender-cli --list-ports as a process: against a pty, held or not, and
// whatever ports this machine has.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "tests/support/held_port.h"
#include "tests/support/pty_port.h"
#include "tests/support/temp_files.h"

namespace {

struct Run {
    int status = -1;
    QString out, err;
};

Run ListPorts(const QStringList& extra)
{
    QProcess cli;
    cli.start(SENDER_CLI, QStringList{"--list-ports"} + extra);
    cli.waitForFinished(60000);
    return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
            QString::fromUtf8(cli.readAllStandardOutput()), QString::fromUtf8(cli.readAllStandardError())};
}

}  // namespace

class ListPortsTest : public QObject {
    Q_OBJECT

private slots:
    void ptyByAnyName_data();
    void ptyByAnyName();
    void heldPtyIsBusy();
    void everyPortOfThisMachine();
    void refusals_data();
    void refusals();
};

void ListPortsTest::ptyByAnyName_data()
{
    QTest::addColumn<bool>("byLink");
    QTest::newRow("its device") << false;
    QTest::newRow("a link to it") << true;
}

void ListPortsTest::ptyByAnyName()
{
    QFETCH(bool, byLink);
    PtyDevice device;
    TempFiles files;
    QVERIFY(QFile::link(PortName(device), files.Path("dev")));
    const Run run = ListPorts({"--port", byLink ? files.Path("dev") : PortName(device)});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, PortName(device) + '\n');  // nothing more known of a pty, and no one holds it
    QCOMPARE(run.err, QString());
}

void ListPortsTest::heldPtyIsBusy()
{
    PtyDevice device;
    HeldPort other(QStringLiteral("flock"), PortName(device));
    QVERIFY2(other.Holding(), qPrintable(other.Error()));
    const Run run = ListPorts({"--port", PortName(device)});
    QCOMPARE(run.status, 0);
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(PortName(device)) +
                                ": busy \\(port_holder, pid [1-9][0-9]*\\)\n$")
                 .match(run.out)
                 .hasMatch(),
             qPrintable(run.out));
}

// Whatever this machine has, a port a line; none at all is said, as a
// status of 0 still.
void ListPortsTest::everyPortOfThisMachine()
{
    const Run run = ListPorts({});
    QCOMPARE(run.status, 0);
    if (run.out.isEmpty())
        QCOMPARE(run.err, QStringLiteral("sender-cli: no serial ports found\n"));
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith(QStringLiteral("/dev/")), qPrintable(line));
}

void ListPortsTest::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("no such port") << QStringList{"--port", "/dev/no-such-port"} << 4
                                  << "sender-cli: --port \"/dev/no-such-port\": no such serial port\n";
    QTest::newRow("a regular file") << QStringList{"--port", "/etc/hostname"} << 4
                                    << "sender-cli: --port \"/etc/hostname\": no such serial port\n";
    QTest::newRow("a device that is no terminal") << QStringList{"--port", "/dev/null"} << 4
                                                  << "sender-cli: --port \"/dev/null\": no such serial port\n";
    QTest::newRow("no name") << QStringList{"--port", ""} << 4 << "sender-cli: --port \"\": no such serial port\n";
    QTest::newRow("a file to send") << QStringList{"firmware.bin"} << 2
                                    << "sender-cli: --list-ports sends nothing: give no FILE\n"
                                       "Try 'sender-cli --help' for more information.\n";
}

void ListPortsTest::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, error);
    const Run run = ListPorts(arguments);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, error);
}

QTEST_GUILESS_MAIN(ListPortsTest)
#include "list_ports_test.moc"
