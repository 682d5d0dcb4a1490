// sender-cli's options for a firmware writer's bench, as processes against
// sender-device on a pty: the line on standard input and output (--port -),
// --json, --quiet, --wait-for-port, and --reset where a pty has no modem lines.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "tests/support/temp_files.h"

namespace {

const int Long = 120000;  // ms; generous, for a loaded machine

struct Result {
    int status = -1;
    QString out, err;
};

// Runs a shell command line with $CLI, $DEV (the device's link) and $DIR set.
Result Shell(const QString& script, const QString& dev, const QString& dir)
{
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CLI", SENDER_CLI);
    env.insert("DEV", dev);
    env.insert("DIR", dir);
    shell.setProcessEnvironment(env);
    shell.start("bash", {"-c", script});
    Result r;
    if (!shell.waitForFinished(Long)) {
        shell.kill();
        shell.waitForFinished();
    } else if (shell.exitStatus() == QProcess::NormalExit) {
        r.status = shell.exitCode();
    }
    r.out = QString::fromUtf8(shell.readAllStandardOutput());
    r.err = QString::fromUtf8(shell.readAllStandardError());
    return r;
}

QList<QJsonObject> JsonLines(const QString& text)
{
    QList<QJsonObject> lines;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        lines << (doc.isObject() ? doc.object() : QJsonObject{{"unparsed", line}});
    }
    return lines;
}

}  // namespace

class BenchOptionsTest : public QObject {
    Q_OBJECT

    TempFiles files;
    QString deviceOut;

    QString Path(const QString& name) const { return files.Path(name); }

    // sender-device on the link Path("dev"); returns once it waits.
    std::unique_ptr<QProcess> StartDevice(const QStringList& extra = {})
    {
        auto device = std::make_unique<QProcess>();
        QFile::remove(Path("out.bin"));
        device->start(SENDER_DEVICE, QStringList{"--link", Path("dev"), "--timeout", "600", "--output",
                                                 Path("out.bin")} + extra);
        deviceOut.clear();
        while (!deviceOut.contains("Waiting for a transfer") && device->waitForReadyRead(Long))
            deviceOut += QString::fromUtf8(device->readAllStandardOutput());
        return device;
    }
    // The device's summary, once it has one; then it is stopped.
    QString StopDevice(QProcess& device)
    {
        while (!deviceOut.contains(QRegularExpression("^(Complete|Incomplete).*bytes/s$",
                                                      QRegularExpression::MultilineOption)) &&
               device.waitForReadyRead(Long))
            deviceOut += QString::fromUtf8(device.readAllStandardOutput());
        device.terminate();
        device.waitForFinished(Long);
        deviceOut += QString::fromUtf8(device.readAllStandardOutput());
        return deviceOut;
    }
    QByteArray Received() const
    {
        QFile f(Path("out.bin"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    QByteArray Data(int size) const
    {
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = static_cast<char>((i * 7 + 3) & 0xFF);
        return data;
    }

private slots:
    // As picocom runs it: the line on 0 and 1, the log on standard error,
    // the line's settings back as they were, the rate left as it was.
    void theLineOnStandardInputAndOutput()
    {
        const QByteArray data = Data(1000);
        const QString file = files.Write("in.bin", data);
        auto device = StartDevice();
        const Result r = Shell("exec <>\"$DEV\" >&0; stty 57600 -raw echo icrnl onlcr; before=$(stty -g); "
                               "\"$CLI\" --port - \"$DIR/in.bin\"; s=$?; after=$(stty -g); "
                               "[ \"$before\" = \"$after\" ] || echo \"settings not put back: $before / $after\" >&2; "
                               "stty speed >&2; exit $s",
                               Path("dev"), files.Folder());
        QCOMPARE(r.status, 0);
        QVERIFY2(StopDevice(*device).contains("Complete: 1000 bytes, 72 blocks, 0 repeats asked, 0 faults found"),
                 qPrintable(deviceOut + r.err));
        QCOMPARE(Received(), data);
        // The whole log, on standard error: nothing but the protocol went to the line.
        QVERIFY2(r.err.contains(file + "\n1000 Bytes\nConnected!\n232  3  0  0\nReceived N\n"), qPrintable(r.err));
        QVERIFY2(r.err.contains("Received N\nCompleted!\n"), qPrintable(r.err));
        QVERIFY2(!r.err.contains("settings not put back"), qPrintable(r.err));
        QVERIFY2(r.err.endsWith("57600\n"), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }

    // Stopped midway, it still puts the line's settings back.
    void aStoppedTransferPutsTheLineBack()
    {
        files.Write("in.bin", Data(20000));
        auto device = StartDevice({"--baud", "9600"});
        const Result r = Shell("exec 3<>\"$DEV\"; exec <&3 >&3; stty 57600 echo icanon; before=$(stty -g); "
                               "\"$CLI\" --port - --quiet \"$DIR/in.bin\" <&3 & p=$!; sleep 1; kill -TERM $p; wait $p; "
                               "s=$?; [ \"$before\" = \"$(stty -g)\" ] || echo 'settings not put back' >&2; exit $s",
                               Path("dev"), files.Folder());
        QCOMPARE(r.status, 143);
        QVERIFY2(r.err.contains("sender-cli: interrupted by SIGTERM") && !r.err.contains("not put back"),
                 qPrintable(r.err));
        device->terminate();
        device->waitForFinished(Long);
    }

    // Another rate for the transfer only, when asked.
    void aLineOptionChangesTheLineForTheTransferOnly()
    {
        const QByteArray data = Data(100);
        files.Write("in.bin", data);
        auto device = StartDevice();
        const Result r = Shell("exec <>\"$DEV\" >&0; stty 9600; \"$CLI\" --port - --baud 230400 --quiet \"$DIR/in.bin\"; "
                               "s=$?; stty speed >&2; exit $s",
                               Path("dev"), files.Folder());
        QCOMPARE(r.status, 0);
        StopDevice(*device);
        QCOMPARE(Received(), data);
        QVERIFY2(r.err.endsWith("9600\n"), qPrintable(r.err));
    }

    void theLineOnStandardInputRefused_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addRow("/dev/null") << "\"$CLI\" --port - \"$DIR/in.bin\" </dev/null" << 4
                                   << "SetCommState function failed (Error: 25): standard input is not a serial line";
        QTest::addRow("a regular file") << "\"$CLI\" --port - \"$DIR/in.bin\" <\"$DIR/in.bin\"" << 4
                                        << "SetCommState function failed (Error: 25): standard input is not a serial line (nor a pipe or a "
                                           "socket)";
        // The user's own terminal, as when it is run from a shell by mistake.
        QTest::addRow("its own terminal") << "exec <>\"$DEV\" >&0; setsid -c \"$CLI\" --port - \"$DIR/in.bin\"" << 4
                                          << "Unable to open com port (Error: 1): standard input is this program's "
                                             "own terminal";
        QTest::addRow("closed") << "\"$CLI\" --port - \"$DIR/in.bin\" <&- >&-" << 4 << "--port -: standard input and output cannot be had: Bad file descriptor";
        QTest::addRow("nothing to wait for") << "\"$CLI\" --port - --wait-for-port 1 \"$DIR/in.bin\"" << 2
                                             << "--wait-for-port: with --port - the line is already open";
        QTest::addRow("a rate termios lacks") << "exec <>\"$DEV\" >&0; \"$CLI\" --port - --baud 14400 \"$DIR/in.bin\""
                                              << 4 << "SetCommState function failed (the line does not take 14400 baud)";
    }
    void theLineOnStandardInputRefused()
    {
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(QString, message);
        files.Write("in.bin", "abc");
        auto device = StartDevice();
        const Result r = Shell(script, Path("dev"), files.Folder());
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains("sender-cli: " + message), qPrintable(r.err));
        QVERIFY2(!r.err.contains("Connected!"), qPrintable(r.err));
        device->terminate();
        device->waitForFinished(Long);
    }

    // A line that hangs up mid-transfer is a lost line, in TComPort's words.
    void aHangUpOnStandardInputIsALostLine()
    {
        files.Write("in.bin", Data(3000));
        auto device = StartDevice({"--vanish-after", "3"});
        const Result r = Shell("exec <>\"$DEV\" >&0; \"$CLI\" --port - --quiet \"$DIR/in.bin\"", Path("dev"),
                               files.Folder());
        QCOMPARE(r.status, 6);
        QVERIFY2(r.err.contains("sender-cli: The com port - (standard "
                                "input and output) was lost: the device was removed or disconnected"),
                 qPrintable(r.err));
        device->terminate();
        device->waitForFinished(Long);
    }

    void jsonLinesTellTheTransfer()
    {
        const QByteArray data = Data(2000);
        const QString file = files.Write("in.bin", data);
        auto device = StartDevice({"--baud", "9600"});  // about 2.3 s: progress lines come
        const Result r = Shell("\"$CLI\" --port \"$DEV\" --json \"$DIR/in.bin\"", Path("dev"), files.Folder());
        QCOMPARE(r.status, 0);
        StopDevice(*device);
        const QList<QJsonObject> lines = JsonLines(r.out);
        QVERIFY2(lines.size() >= 3, qPrintable(r.out));
        QCOMPARE(lines.first(), (QJsonObject{{"event", "start"}, {"file", file}, {"port", Path("dev")}, {"size", 2000}}));
        const QJsonObject end = lines.last();
        QCOMPARE(end["event"].toString(), QString("end"));
        QCOMPARE(end["status"].toInt(-1), 0);
        QCOMPARE(end["sent"].toInt(), 2000);
        QCOMPARE(end["size"].toInt(), 2000);
        QVERIFY(end["error"].isNull());
        const double seconds = end["seconds"].toDouble();
        QVERIFY2(seconds > 1 && std::abs(end["rate"].toDouble() - 2000 / seconds) < 2000 / seconds * 0.01,
                 qPrintable(r.out));
        // At most a few progress lines a second, each counting up.
        const QList<QJsonObject> progress = lines.mid(1, lines.size() - 2);
        QVERIFY2(!progress.isEmpty() && static_cast<double>(progress.size()) <= seconds * 5 + 1, qPrintable(r.out));
        double sent = 0;
        for (const QJsonObject& p : progress) {
            QCOMPARE(p["event"].toString(), QString("progress"));
            QVERIFY(p["sent"].toDouble() > sent && p["size"].toInt() == 2000);
            sent = p["sent"].toDouble();
        }
        QCOMPARE(Received(), data);
        QVERIFY2(!r.out.contains("Received N"), "no log on standard output with --json");
    }

    void jsonEndTellsAFailure()
    {
        const Result r = Shell("\"$CLI\" --port \"$DEV\" --json \"$DIR/missing.bin\"", Path("no-device"), files.Folder());
        QCOMPARE(r.status, 3);
        const QList<QJsonObject> lines = JsonLines(r.out);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]["event"].toString(), QString("end"));
        QCOMPARE(lines[0]["status"].toInt(), 3);
        QCOMPARE(lines[0]["sent"].toInt(-1), 0);
        QVERIFY(lines[0]["size"].isNull());
        QVERIFY2(lines[0]["error"].toString().startsWith("Cannot open file"), qPrintable(r.out));
    }

    void quietSaysOnlyTheEnd()
    {
        files.Write("in.bin", Data(500));
        auto device = StartDevice();
        const Result r = Shell("\"$CLI\" --port \"$DEV\" --quiet \"$DIR/in.bin\"", Path("dev"), files.Folder());
        QCOMPARE(r.status, 0);
        StopDevice(*device);
        QCOMPARE(r.out, QString());
        QVERIFY2(QRegularExpression("^Sent 500 bytes in [0-9.]+ s \\([^)]*\\)\n$").match(r.err).hasMatch(),
                 qPrintable(r.err));
        const Result failed = Shell("\"$CLI\" --port \"$DEV\" --quiet \"$DIR/in.bin\"", Path("none"), files.Folder());
        QCOMPARE(failed.status, 4);
        QCOMPARE(failed.out, QString());
        QVERIFY2(failed.err.startsWith("sender-cli: Unable to open com port (Error: 2)"), qPrintable(failed.err));
    }

    // The device's link appears a second after the start.
    void waitForPortWaitsForTheLink()
    {
        const QByteArray data = Data(300);
        files.Write("in.bin", data);
        QProcess cli;
        cli.start(SENDER_CLI, {"--port", Path("dev"), "--wait-for-port", "30", Path("in.bin")});
        QVERIFY(cli.waitForStarted(Long));
        cli.setReadChannel(QProcess::StandardError);
        QByteArray err;
        while (!err.contains("waiting") && cli.waitForReadyRead(Long))
            err += cli.readAllStandardError();
        QTest::qWait(1000);
        auto device = StartDevice();
        QVERIFY(cli.waitForFinished(Long));
        err += cli.readAllStandardError();
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY2(err.startsWith(("sender-cli: waiting up to 30 s for " + Path("dev") + " to appear\n").toUtf8()),
                 err.constData());
        StopDevice(*device);
        QCOMPARE(Received(), data);
    }

    void waitForPortGivesUp()
    {
        files.Write("in.bin", "abc");
        QElapsedTimer timer;
        timer.start();
        const Result r = Shell("\"$CLI\" --port \"$DEV\" --wait-for-port 0.5 --json \"$DIR/in.bin\"", Path("never"),
                               files.Folder());
        QCOMPARE(r.status, 4);
        QVERIFY(timer.elapsed() >= 500);
        QVERIFY2(r.err.contains("sender-cli: Unable to open com port (Error: 2) on " + Path("never") +
                                ": no such device: check the name and that the adapter is plugged in (waited 0.5 s)"),
                 qPrintable(r.err));
        const QList<QJsonObject> lines = JsonLines(r.out);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], (QJsonObject{{"event", "waiting"}, {"port", Path("never")}, {"seconds", 0.5}}));
        QCOMPARE(lines[1]["status"].toInt(), 4);
    }

    // A pty has no modem lines: no pulse can be made, and nothing is sent.
    void aResetOnAPtyIsRefused()
    {
        files.Write("in.bin", "abc");
        auto device = StartDevice();
        for (const char* line : {"dtr", "rts", "both"}) {
            const Result r = Shell(QStringLiteral("\"$CLI\" --port \"$DEV\" --reset %1 \"$DIR/in.bin\"").arg(line),
                                   Path("dev"), files.Folder());
            QCOMPARE(r.status, 4);
            QVERIFY2(r.err.contains("sender-cli: Unable to reset the board: the port has no modem lines to pulse"),
                     qPrintable(r.err));
            QVERIFY2(!r.out.contains("Connected!"), qPrintable(r.out));
        }
        device->terminate();
        device->waitForFinished(Long);
        QVERIFY2(!deviceOut.contains("Complete"), qPrintable(deviceOut));
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::addRow("reset word") << QStringList{"--reset", "dsr"} << "--reset: choose dtr, rts or both, not \"dsr\"";
        QTest::addRow("reset-ms alone") << QStringList{"--reset-ms", "50"} << "--reset-ms belongs with --reset dtr|rts|both";
        QTest::addRow("reset-wait alone") << QStringList{"--reset-wait", "50"}
                                          << "--reset-wait belongs with --reset dtr|rts|both";
        QTest::addRow("reset-ms 0") << QStringList{"--reset", "dtr", "--reset-ms", "0"}
                                    << "--reset-ms: \"0\" is not a number of milliseconds (1 to 3600000)";
        QTest::addRow("reset-wait word") << QStringList{"--reset", "rts", "--reset-wait", "long"}
                                         << "--reset-wait: \"long\" is not a number of milliseconds (0 to 3600000)";
        QTest::addRow("wait-for-port") << QStringList{"--wait-for-port", "soon"}
                                       << "--wait-for-port: \"soon\" is not a number of seconds";
    }
    void badUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess cli;
        cli.start(SENDER_CLI, QStringList{"--port", Path("dev")} + arguments + QStringList{Path("in.bin")});
        QVERIFY(cli.waitForFinished(Long));
        QCOMPARE(cli.exitCode(), 2);
        QCOMPARE(QString::fromUtf8(cli.readAllStandardError()),
                 "sender-cli: " + message + "\nTry 'sender-cli --help' for more information.\n");
    }
};

QTEST_GUILESS_MAIN(BenchOptionsTest)
#include "bench_options_test.moc"
