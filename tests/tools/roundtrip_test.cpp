// sender-cli against sender-device, both as processes, through a pty.
#include <QProcess>
#include <QSerialPort>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/pty_port.h"
#include "tests/support/temp_files.h"

namespace {

const int Long = 120000;  // ms; generous, for a loaded machine

// Protocol numbers, as the tests expect to see them.
int BlocksFor(qint64 size)
{
    return static_cast<int>((size + 13) / 14);
}

}  // namespace

class RoundTripTest : public QObject {
    Q_OBJECT

private:
    TempFiles files;
    QString Path(const QString& name) const { return files.Path(name); }
    QString WriteFile(const QString& name, const QByteArray& data) const { return files.Write(name, data); }

    // Starts sender-device on a link in the test folder; returns once it waits.
    std::unique_ptr<QProcess> StartDevice(const QStringList& extra)
    {
        auto device = std::make_unique<QProcess>();
        // A time-out of its own, so that it ends even if this test crashes;
        // a --timeout in extra comes later and wins.
        device->start(SENDER_DEVICE, QStringList{"--link", Path("dev"), "--timeout", "600"} + extra);
        if (!device->waitForStarted(Long))
            return nullptr;
        QByteArray out;
        while (!out.contains("Waiting for a transfer") && device->waitForReadyRead(Long))
            out += device->readAllStandardOutput();
        deviceOut = QString::fromUtf8(out);
        return device;
    }
    // Waits for the device's summary line, then stops it; returns its exit code.
    // A device that has had no transfer is stopped at once.
    int StopDevice(QProcess& device, bool waitForSummary = true)
    {
        while (waitForSummary && !deviceOut.contains(QRegularExpression("^(Complete|Incomplete).*bytes/s$",
                                                      QRegularExpression::MultilineOption)) &&
               device.state() == QProcess::Running && device.waitForReadyRead(Long))
            deviceOut += QString::fromUtf8(device.readAllStandardOutput());
        if (device.state() == QProcess::Running)
            device.terminate();
        device.waitForFinished(Long);
        deviceOut += QString::fromUtf8(device.readAllStandardOutput());
        deviceErr = QString::fromUtf8(device.readAllStandardError());
        return device.exitStatus() == QProcess::NormalExit ? device.exitCode() : -1;
    }
    // Runs sender-cli to its end; returns its exit code.
    int RunCli(const QStringList& arguments) { return Run(SENDER_CLI, arguments); }
    // Runs a program to its end, its output in cliOut and cliErr; returns its exit code.
    int Run(const QString& program, const QStringList& arguments)
    {
        QProcess cli;
        cli.start(program, arguments);
        const bool finished = cli.waitForFinished(Long);
        cliOut = QString::fromUtf8(cli.readAllStandardOutput());
        cliErr = QString::fromUtf8(cli.readAllStandardError());
        if (!finished) {
            cli.kill();
            cli.waitForFinished();
            return -1;
        }
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    }
    // Sends data from sender-cli to a device with these options, and checks
    // that both end well and that the device wrote exactly data.
    void SendThrough(const QStringList& deviceOptions, const QByteArray& data)
    {
        const QString file = WriteFile("in.bin", data);
        const QString output = Path("out.bin");
        QFile::remove(output);
        auto device = StartDevice(deviceOptions + QStringList{"--output", output});
        QVERIFY(device);
        QCOMPARE(RunCli({"--port", Path("dev"), file}), 0);
        QCOMPARE(StopDevice(*device), 0);
        QFile received(output);
        QVERIFY(received.open(QIODevice::ReadOnly));
        QVERIFY(received.readAll() == data);
    }
    // Reads the device's output until it contains text.
    bool WaitForDevice(QProcess& device, const QString& text)
    {
        while (!deviceOut.contains(text) && device.waitForReadyRead(Long))
            deviceOut += QString::fromUtf8(device.readAllStandardOutput());
        return deviceOut.contains(text);
    }
    // Starts sender-cli on file; returns once the device's output, written
    // beside it, holds at least n bytes.
    std::unique_ptr<QProcess> StartCliAndWait(const QString& file, const QString& output, qint64 n)
    {
        auto cli = std::make_unique<QProcess>();
        cli->start(SENDER_CLI, {"--port", Path("dev"), file});
        if (!cli->waitForStarted(Long))
            return nullptr;
        const QFileInfo where(output);
        QDeadlineTimer deadline(Long);
        while (!deadline.hasExpired() && cli->state() == QProcess::Running) {
            for (const QFileInfo& f : QDir(where.path()).entryInfoList({where.fileName() + ".??????"}, QDir::Files))
                if (f.size() >= n)
                    return cli;
            QTest::qWait(10);
        }
        return nullptr;
    }
    QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    QString Summary() const
    {
        const auto m = QRegularExpression("^((Complete|Incomplete).*)$", QRegularExpression::MultilineOption)
                           .match(deviceOut);
        return m.captured(1);
    }

    QString deviceOut, deviceErr, cliOut, cliErr;

private slots:
    void initTestCase() { QVERIFY(QFileInfo(files.Folder()).isDir()); }
    void cleanup()
    {
        if (QTest::currentTestFailed())
            qWarning("device:\n%s%s\ncli:\n%s%s", qPrintable(deviceOut), qPrintable(deviceErr),
                     qPrintable(cliOut.right(2000)), qPrintable(cliErr));
        deviceOut.clear();
        deviceErr.clear();
        cliOut.clear();
        cliErr.clear();
    }

    void wholeFilesArriveByteForByte_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {0, 1, 14, 15, 1000, 1 << 20})
            QTest::addRow("%d bytes", size) << size;
    }
    void wholeFilesArriveByteForByte()
    {
        QFETCH(int, size);
        QByteArray data(size, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
        for (int i = size / 4 * 4; i < size; ++i)
            data[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
        SendThrough({}, data);
        if (QTest::currentTestFailed())
            return;
        const QString file = Path("in.bin");
        const int blocks = BlocksFor(size);
        QCOMPARE(Summary().section(", ", 0, 3), QStringLiteral("Complete: %1 bytes, %2 blocks, 0 repeats asked, "
                                                               "0 faults found")
                                                    .arg(size)
                                                    .arg(blocks));
        // The window's log lines, and nothing else, on standard output.
        const QStringList lines = cliOut.split('\n');
        QCOMPARE(lines.mid(0, 4), (QStringList{file, QStringLiteral("%1 Bytes").arg(size), "Connected!",
                                               QStringLiteral("%1  %2  %3  %4")
                                                   .arg(size & 0xFF)
                                                   .arg((size >> 8) & 0xFF)
                                                   .arg((size >> 16) & 0xFF)
                                                   .arg(size >> 24)}));
        QCOMPARE(lines.count("Received N"), blocks + 1);
        QCOMPARE(lines.size(), 4 + blocks + 1 + 2);  // "Completed!", then the final newline
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("Completed!"));
        QVERIFY2(cliErr.startsWith(QStringLiteral("Sent %1 bytes in ").arg(size)), qPrintable(cliErr));
        QVERIFY(!QFileInfo::exists(Path("dev")));  // the link goes with the device
    }

    void theFileSurvivesTheDeviceOptions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("repeats");
        QTest::addRow("repeat-every 5") << QStringList{"--repeat-every", "5"} << BlocksFor(3000) / 5;
        QTest::addRow("garbage-every 3") << QStringList{"--garbage-every", "3"} << 0;
        QTest::addRow("paced at 115200 baud") << QStringList{"--baud", "115200"} << 0;
        QTest::addRow("both, every block") << QStringList{"--repeat-every", "1", "--garbage-every", "1"}
                                           << BlocksFor(3000);
        // Each adapter model, paced: the answers come later, not otherwise.
        for (const char* model : {"ftdi:16", "ftdi:1", "frame:1", "frame:0.125", "tick:4.096"})
            QTest::addRow("adapter %s at 115200 baud", model) << QStringList{"--adapter", model, "--baud", "115200"} << 0;
        QTest::addRow("adapter frame:0.125 at 921600 baud") << QStringList{"--adapter", "frame:0.125", "--baud", "921600"}
                                                            << 0;
        // Stray bytes and the answer in one packet, a repeat in the next.
        QTest::addRow("adapter ftdi:1, repeats and stray bytes")
            << QStringList{"--adapter", "ftdi:1", "--repeat-every", "4", "--garbage-every", "3"} << BlocksFor(3000) / 4;
    }
    void theFileSurvivesTheDeviceOptions()
    {
        QFETCH(QStringList, options);
        QFETCH(int, repeats);
        QByteArray data(3000, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 31 + 7);
        SendThrough(options, data);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(Summary().contains(QStringLiteral(", %1 repeats asked, 0 faults found").arg(repeats)),
                 qPrintable(Summary()));
        QCOMPARE(cliOut.split('\n').count("R"), repeats);
        QVERIFY(cliOut.endsWith("Completed!\n"));
    }

    void aDeviceTakesOneTransferOrMany()
    {
        const QString first = WriteFile("first.bin", QByteArray(100, '1'));
        const QString second = WriteFile("second.bin", QByteArray(30, '2'));
        const QString output = Path("many.out");
        auto device = StartDevice({"--many", "--output", output});
        QVERIFY(device);
        QCOMPARE(RunCli({"--port", Path("dev"), first}), 0);
        QCOMPARE(RunCli({"--port", Path("dev"), second}), 0);
        while (deviceOut.count("Complete: ") < 2 && device->waitForReadyRead(Long))
            deviceOut += QString::fromUtf8(device->readAllStandardOutput());
        QCOMPARE(StopDevice(*device), 0);
        QVERIFY2(deviceOut.contains("Complete: 100 bytes, 8 blocks") && deviceOut.contains("Complete: 30 bytes, 3 blocks"),
                 qPrintable(deviceOut));
        QFile f(output);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(30, '2'));

        // Without it, a second transfer gets no answer: the device is done.
        device = StartDevice({});
        QVERIFY(device);
        QCOMPARE(RunCli({"--port", Path("dev"), first}), 0);
        QCOMPARE(RunCli({"--port", Path("dev"), "--timeout", "0.5", second}), 7);
        QCOMPARE(StopDevice(*device), 0);
        QVERIFY2(deviceErr.contains("sender-device: bytes after the end of the transfer"), qPrintable(deviceErr));
    }

    void aVanishingDeviceIsReportedAsRemoved()
    {
        const QString file = WriteFile("vanish.bin", QByteArray(1400, 'v'));
        auto device = StartDevice({"--vanish-after", "10"});
        QVERIFY(device);
        QCOMPARE(RunCli({"--port", Path("dev"), file}), 6);
        // One wording for a lost port, the window's.
        QVERIFY2(cliErr.contains("sender-cli: The com port " + Path("dev") +
                                 " was lost: the device was removed or disconnected"),
                 qPrintable(cliErr));
        QVERIFY2(!cliErr.contains("went away"), qPrintable(cliErr));
        QVERIFY2(cliErr.contains("Sent 140 of 1400 bytes"), qPrintable(cliErr));
        QVERIFY(!cliOut.contains("Completed!"));
        QCOMPARE(StopDevice(*device), 1);
        QVERIFY2(Summary().startsWith("Incomplete (vanished after 10 blocks, as asked): 140 bytes of 1400, "
                                      "10 blocks of 100"),
                 qPrintable(Summary()));
    }

    void aSilentDeviceTimesOut()
    {
        // The test holds the pty and never answers.
        PtyDevice pty;
        const QString file = WriteFile("silent.bin", QByteArray(100, 's'));
        QCOMPARE(RunCli({"--port", PortName(pty), "--timeout", "0.5", file}), 7);
        QVERIFY2(cliErr.contains("sender-cli: no reply from the device for 0.5 s"), qPrintable(cliErr));
        QCOMPARE(pty.Receive(4), (std::vector<std::uint8_t>{100, 0, 0, 0}));
        QVERIFY(cliOut.endsWith("Connected!\n100  0  0  0\n"));
    }

    void failuresGiveTheirStatusAndMessage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString file = WriteFile("some.bin", "some");
        QTest::addRow("missing port") << QStringList{"--port", Path("no-such-port"), file} << 4
                                      << "sender-cli: Unable to open com port (Error: 2) on " + Path("no-such-port") +
                                             ": no such device";
        QTest::addRow("missing file") << QStringList{"--port", Path("dev"), Path("no-such.bin")} << 3
                                      << "sender-cli: Cannot open file \"" + Path("no-such.bin") + "\".";
        QFile big(Path("big.bin"));  // sparse: no disk space needed
        if (!big.open(QIODevice::WriteOnly) || !big.resize(qint64{1} << 31))
            qFatal("cannot make %s", qPrintable(big.fileName()));
        QTest::addRow("file too large") << QStringList{"--port", Path("dev"), big.fileName()} << 3
                                        << "sender-cli: File \"" + big.fileName() + "\" is 2147483648 bytes; the "
                                           "largest file that can be sent is 2147483647 bytes";
        const QString notSerial = ": not a serial port (a terminal device is needed)";
        const QString fifo = Path("fifo");
        QFile::remove(fifo);
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            qFatal("cannot make %s", qPrintable(fifo));
        for (const QString& port : {file, QStringLiteral("/dev/null"), fifo})
            QTest::addRow("port %s", qPrintable(QFileInfo(port).fileName()))
                << QStringList{"--port", port, file} << 4
                << "sender-cli: SetCommState function failed (Error: 25) on " + port + notSerial;
        // A bare name is looked for under /dev: the message says so.
        QTest::addRow("bare port name") << QStringList{"--port", "sender-test-no-such-port", file} << 4
                                        << "sender-cli: Unable to open com port (Error: 2) on "
                                           "/dev/sender-test-no-such-port: no such device";
        const QString loop = Path("loop");
        QFile::remove(loop);
        if (!QFile::link(loop, loop))
            qFatal("cannot make %s", qPrintable(loop));
        QTest::addRow("link loop") << QStringList{"--port", loop, file} << 4
                                   << "sender-cli: Unable to open com port (Error: 40) on " + loop +
                                          ": a loop of symbolic links";
        const QString socket = Path("socket");
        QFile::remove(socket);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(socket).constData(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            qFatal("cannot make %s", qPrintable(socket));
        ::close(fd);
        QTest::addRow("socket") << QStringList{"--port", socket, file} << 4
                                << "sender-cli: Unable to open com port (Error: 6) on " + socket + notSerial;
        QTest::addRow("empty file name") << QStringList{"--port", Path("dev"), ""} << 3
                                         << "sender-cli: Cannot open file \"\". No such file or directory";
        QTest::addRow("no port") << QStringList{file} << 2 << "sender-cli: --port NAME is required";
        QTest::addRow("no file") << QStringList{"--port", "x"} << 2 << "sender-cli: give the FILE to send";
        QTest::addRow("two files") << QStringList{"--port", "x", file, file} << 2 << "sender-cli: give one FILE only";
        QTest::addRow("bad parity") << QStringList{"--port", "x", "--parity", "high", file} << 2
                                    << "sender-cli: --parity: choose none, odd, even, mark or space, not \"high\"";
        QTest::addRow("bad baud") << QStringList{"--port", "x", "--baud", "fast", file} << 2
                                  << "sender-cli: --baud: \"fast\" is not a baud rate";
        QTest::addRow("bad timeout") << QStringList{"--port", "x", "--timeout", "-1", file} << 2
                                     << "sender-cli: --timeout: \"-1\" is not a number of seconds";
        QTest::addRow("unknown option") << QStringList{"--port", "x", "--speed", "9", file} << 2
                                        << "Unknown option 'speed'.";
    }
    void failuresGiveTheirStatusAndMessage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        // A device is there, so only what is named fails.
        auto device = StartDevice({});
        QVERIFY(device);
        QCOMPARE(RunCli(arguments), status);
        QVERIFY2(cliErr.contains(message), qPrintable(cliErr));
        StopDevice(*device, false);
    }

    void aStopSignalEndsCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("by");
        QTest::addRow("SIGTERM") << SIGTERM << 143 << "SIGTERM";
        QTest::addRow("SIGINT") << SIGINT << 130 << "SIGINT (Ctrl-C)";
        QTest::addRow("SIGHUP, the terminal closing") << SIGHUP << 129 << "SIGHUP (the terminal closed)";
    }
    void aStopSignalEndsCleanly()
    {
        QFETCH(int, signal);
        QFETCH(int, status);
        QFETCH(QString, by);
        PtyDevice pty;  // answers nothing
        QProcess cli;
        cli.start(SENDER_CLI, {"--port", PortName(pty), WriteFile("stop.bin", "stop")});
        QCOMPARE(pty.Receive(4, Long), (std::vector<std::uint8_t>{4, 0, 0, 0}));
        ::kill(static_cast<pid_t>(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(Long));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), status);
        // The log so far is not lost in the buffer, and the closing line comes.
        QVERIFY(cli.readAllStandardOutput().endsWith("Connected!\n4  0  0  0\n"));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY2(err.contains("sender-cli: interrupted by " + by + "\n") && err.startsWith("Sent 0 of 4 bytes in "),
                 qPrintable(err));
    }

    void theLogReachesAPipeDuringTheTransfer()
    {
        // 9600 baud: the transfer takes seconds, many times the flush's period.
        const QString file = WriteFile("slow.bin", QByteArray(2000, 's'));
        auto device = StartDevice({"--baud", "9600"});
        QVERIFY(device);
        QProcess cli;
        cli.start(SENDER_CLI, {"--port", Path("dev"), file});
        QByteArray first;
        while (!first.contains("Received N") && cli.waitForReadyRead(Long))
            first += cli.readAllStandardOutput();
        QVERIFY2(first.contains("Received N") && !first.contains("Completed!"), first.constData());
        QVERIFY(cli.waitForFinished(Long));
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY((first + cli.readAllStandardOutput()).endsWith("Received N\nCompleted!\n"));
        QCOMPARE(StopDevice(*device), 0);
    }

    void aFailedStandardOutputIsNoSuccess_data()
    {
        QTest::addColumn<bool>("closedPipe");
        QTest::addColumn<int>("blocks");  // the device asks for these, then for the end or not
        QTest::addColumn<QString>("reason");
        QTest::addRow("a full disk") << false << 2 << "No space left on device";
        QTest::addRow("a closed pipe") << true << 2 << "Broken pipe";
        // The transfer stops within a flush: a log that cannot be written is an error.
        QTest::addRow("a full disk, mid-transfer") << false << 1 << "No space left on device";
    }
    void aFailedStandardOutputIsNoSuccess()
    {
        QFETCH(bool, closedPipe);
        QFETCH(int, blocks);
        QFETCH(QString, reason);
        PtyDevice pty;  // the test is the device, so that the pipe is closed before the end
        QProcess cli;
        cli.setStandardOutputFile("/dev/full");
        int pipe[2] = {-1, -1};
        if (closedPipe) {
            // A pipe whose reader is gone, as after "| head -1".
            QCOMPARE(::pipe(pipe), 0);
            ::close(pipe[0]);
            cli.setChildProcessModifier([&pipe] { ::dup2(pipe[1], STDOUT_FILENO); });
        }
        cli.start(SENDER_CLI, {"--port", PortName(pty), WriteFile("log.bin", "twenty bytes, no more")});
        QVERIFY(cli.waitForStarted(Long));
        if (closedPipe)
            ::close(pipe[1]);
        QCOMPARE(pty.Receive(4, Long).size(), 4u);
        for (int block = 0; block < blocks; ++block) {
            pty.Send("N");
            QCOMPARE(pty.Receive(16, Long).size(), 16u);
        }
        if (blocks == 2)
            pty.Send("N");  // "Completed!" in the log, yet the log is lost
        QVERIFY(cli.waitForFinished(Long));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(err.contains("sender-cli: cannot write to standard output: " + reason), qPrintable(err));
        QVERIFY2(err.startsWith(QStringLiteral("Sent %1 of 21 bytes").arg(std::min(blocks * 14, 21))), qPrintable(err));
    }

    void theBarFitsTheTerminal()
    {
        // Standard error is a terminal of 60 columns, then of 30.
        int master = -1, slave = -1;
        char name[64];
        winsize size{};
        size.ws_col = 60;
        size.ws_row = 10;
        QCOMPARE(::openpty(&master, &slave, name, nullptr, &size), 0);
        const QString file = WriteFile("bar.bin", QByteArray(3000, 'b'));
        auto device = StartDevice({"--baud", "9600"});
        QVERIFY(device);
        QProcess cli;
        cli.setStandardErrorFile(QString::fromLatin1(name));
        cli.start(SENDER_CLI, {"--port", Path("dev"), file});
        QByteArray shown;
        const auto readShown = [&] {
            pollfd p{master, POLLIN, 0};
            char buffer[4096];
            while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                shown.append(buffer, n);
            }
        };
        while (!shown.contains('%') && cli.state() != QProcess::NotRunning) {
            cli.waitForReadyRead(50);
            readShown();
        }
        size.ws_col = 30;
        QCOMPARE(::ioctl(master, TIOCSWINSZ, &size), 0);
        ::kill(static_cast<pid_t>(cli.processId()), SIGWINCH);
        while (cli.state() != QProcess::NotRunning) {
            cli.waitForFinished(50);
            readShown();
        }
        readShown();
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(StopDevice(*device), 0);
        ::close(slave);
        ::close(master);
        // Each redraw: a carriage return, the line, a clear to its end.
        const QStringList lines = QString::fromUtf8(shown).remove("\033[K").split(QRegularExpression("[\r\n]"));
        int wide = 0, narrow = 0;
        for (const QString& line : lines) {
            if (!line.contains('%'))
                continue;
            // The last three columns stay free, for the wrap and an echoed "^C".
            QVERIFY2(line.size() <= (narrow > 0 ? 30 : 60) - 3, qPrintable(line));
            ++(line.size() <= 30 - 3 ? narrow : wide);
        }
        QVERIFY2(wide > 0 && narrow > 0, qPrintable(QString::fromUtf8(shown)));
    }

    void theDeviceOnARealPort()
    {
        // The test is the sender here, on the other side of a pty.
        PtyDevice pty;
        QProcess device;
        const QString output = Path("port.out");
        device.start(SENDER_DEVICE, {"--port", PortName(pty), "--baud", "9600",
                                     "--output", output});
        QVERIFY(device.waitForReadyRead(Long));
        QVERIFY(device.readAllStandardOutput().startsWith("Waiting for a transfer on "));
        pty.Send(std::string("\x03\0\0\0", 4));
        QCOMPARE(pty.Receive(1, Long), (std::vector<std::uint8_t>{'N'}));
        const std::string bad("abc\0\0\0\0\0\0\0\0\0\0\0\xDB\x07", 16);  // checksum off by one
        pty.Send(bad);
        QCOMPARE(pty.Receive(1, Long), (std::vector<std::uint8_t>{'R'}));
        pty.Send(std::string("abc\0\0\0\0\0\0\0\0\0\0\0\xDA\x07", 16));
        QCOMPARE(pty.Receive(1, Long), (std::vector<std::uint8_t>{'N'}));
        deviceOut = QString::fromUtf8(device.readAllStandardOutput());
        QCOMPARE(StopDevice(device), 0);
        QVERIFY2(Summary().startsWith("Complete: 3 bytes, 1 blocks, 1 repeats asked, 1 faults found"),
                 qPrintable(Summary()));
        QVERIFY(deviceErr.contains("sender-device: block 1: bad checksum"));
        QFile f(output);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("abc"));
    }

    void aBusyPortIsSaidSo()
    {
        auto device = StartDevice({});
        QVERIFY(device);
        QSerialPort holder(QFileInfo(Path("dev")).canonicalFilePath());  // another program has the port
        QVERIFY(holder.open(QIODevice::ReadWrite));
        QCOMPARE(RunCli({"--port", Path("dev"), WriteFile("busy.bin", "busy")}), 4);
        QVERIFY2(cliErr.contains("sender-cli: Unable to open com port (Error: 16) on " + Path("dev") +
                                 ": the port is busy"),
                 qPrintable(cliErr));
        // Named, as --list-ports names it.
        QVERIFY2(cliErr.contains(QStringLiteral("busy: roundtrip_tests (pid %1) has it open").arg(::getpid())),
                 qPrintable(cliErr));
        StopDevice(*device, false);
    }

    void helpAndVersion()
    {
        QCOMPARE(RunCli({"--help"}), 0);
        for (const char* text : {"--port <NAME>", "--baud <N>", "--timeout <S>", "Exit status:", "6  the device went away", "129, 130, 143"})
            QVERIFY2(cliOut.contains(text), text);
        QCOMPARE(RunCli({"--version"}), 0);
        QVERIFY2(QRegularExpression("^sender-cli \\d+\\.\\d+\\.\\d+\\n$").match(cliOut).hasMatch(), qPrintable(cliOut));
        // Help that cannot be written is no success.
        for (const char* option : {"--help", "--help-all", "--version"}) {
            QProcess full;
            full.setStandardOutputFile("/dev/full");
            full.start(SENDER_CLI, {option});
            QVERIFY(full.waitForFinished(Long));
            QCOMPARE(full.exitCode(), 1);
            QVERIFY(full.readAllStandardError().contains("sender-cli: cannot write to standard output: No space left"));
        }
    }

    void helpAllIsHelpInBothTools_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");
        QTest::addRow("sender-cli") << SENDER_CLI << "--port <NAME>";
        QTest::addRow("sender-device") << SENDER_DEVICE << "--link <PATH>";
    }
    void helpAllIsHelpInBothTools()
    {
        QFETCH(QString, program);
        QFETCH(QString, option);
        QCOMPARE(Run(program, {"--help"}), 0);
        QVERIFY2(cliOut.contains("--help-all"), qPrintable(cliOut));
        QCOMPARE(Run(program, {"--help-all"}), 0);
        QVERIFY2(cliOut.contains(option) && cliOut.contains("Exit status:"), qPrintable(cliOut));
        QVERIFY2(cliErr.isEmpty(), qPrintable(cliErr));
        QVERIFY2(!cliOut.contains("qmljsdebugger"), qPrintable(cliOut));  // Qt's, of no use here
    }

    void deviceSetupAndUsage()
    {
        // Another file at the link's place is left alone.
        const QString taken = WriteFile("taken", "keep me");
        QProcess device;
        device.start(SENDER_DEVICE, {"--link", taken});
        QVERIFY(device.waitForFinished(Long));
        QCOMPARE(device.exitCode(), 3);
        QVERIFY(device.readAllStandardError().contains("exists and is not a symbolic link; not replacing it"));
        QFile f(taken);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));

        // The received file would take the link's place.
        for (const QString& output : {Path("same"), files.Folder() + "/./same"}) {
            device.start(SENDER_DEVICE, {"--link", Path("same"), "--output", output});
            QVERIFY(device.waitForFinished(Long));
            QCOMPARE(device.exitCode(), 2);
            QVERIFY(device.readAllStandardError().contains("--output and --link name the same file"));
            QVERIFY(!QFileInfo(Path("same")).isSymLink());
        }

        device.start(SENDER_DEVICE, {"--link", Path("d"), "--port", "ttyS0"});
        QVERIFY(device.waitForFinished(Long));
        QCOMPARE(device.exitCode(), 2);
        device.start(SENDER_DEVICE, {"--link", Path("d"), "--parity", "odd"});
        QVERIFY(device.waitForFinished(Long));
        QCOMPARE(device.exitCode(), 2);
        QVERIFY(device.readAllStandardError().contains("--parity needs --port"));
        device.start(SENDER_DEVICE, {"--link", Path("d"), "--adapter", "ftdi"});
        QVERIFY(device.waitForFinished(Long));
        QCOMPARE(device.exitCode(), 2);
        QVERIFY(device.readAllStandardError().contains("--adapter: \"ftdi\" is not a model: give ftdi:MS, frame:MS or tick:MS"));
    }

    void aDeviceWithNoSenderGivesUpAfterItsTimeout()
    {
        // An old link from a run that was killed is replaced.
        QFile::remove(Path("dev"));
        QVERIFY(QFile::link("/dev/pts/4000", Path("dev")));
        auto device = StartDevice({"--timeout", "0.5"});
        QVERIFY(device);
        QVERIFY(QFileInfo(Path("dev")).symLinkTarget().startsWith("/dev/pts/"));
        QCOMPARE(StopDevice(*device), 1);
        QVERIFY2(Summary().startsWith("Incomplete (nothing from the sender for 0.5 s): 0 bytes, 0 blocks"),
                 qPrintable(Summary()));
        QVERIFY(!QFileInfo::exists(Path("dev")) && !QFileInfo(Path("dev")).isSymLink());
    }
    void aSenderCutOffMidFileLeavesTheDeviceReady()
    {
        QByteArray first(30000, Qt::Uninitialized);
        for (int i = 0; i < first.size(); ++i)
            first[i] = static_cast<char>(i * 13 + i / 256);
        const QString firstFile = WriteFile("cut.bin", first);
        const QByteArray second(500, 's');
        const QString secondFile = WriteFile("whole.bin", second);
        const QString output = Path("ready.out");
        auto device = StartDevice({"--many", "--baud", "9600", "--output", output});
        QVERIFY(device);
        auto cli = StartCliAndWait(firstFile, output, 280);
        QVERIFY(cli);
        ::kill(static_cast<pid_t>(cli->processId()), SIGINT);  // Ctrl-C mid-file
        QVERIFY(cli->waitForFinished(Long));
        QCOMPARE(cli->exitCode(), 130);

        QCOMPARE(RunCli({"--port", Path("dev"), secondFile}), 0);
        QVERIFY(WaitForDevice(*device, "Complete: 500 bytes"));
        QCOMPARE(StopDevice(*device), 0);
        const auto m = QRegularExpression("^Incomplete \\(cut off by a new transfer\\): (\\d+) bytes of 30000, .*\\n"
                                          "Restarted: new transfer of 500 bytes\\n"
                                          "Complete: 500 bytes, 36 blocks, 0 repeats asked, 0 faults found, ",
                                          QRegularExpression::MultilineOption)
                           .match(deviceOut);
        QVERIFY2(m.hasMatch(), qPrintable(deviceOut));
        QCOMPARE(Read(output), second);
        // What arrived of the first is kept apart, as much as the summary says.
        QCOMPARE(Read(output + ".partial"), first.left(m.captured(1).toInt()));
    }

    void theOutputIsReplacedOnlyByAWholeFile()
    {
        const QByteArray data(3000, 'd');
        const QString file = WriteFile("stop.bin", data);
        const QString output = WriteFile("kept.bin", "the user's old file");
        QFile::remove(output + ".partial");
        auto device = StartDevice({"--baud", "9600", "--output", output});
        QVERIFY(device);
        auto cli = StartCliAndWait(file, output, 280);
        QVERIFY(cli);
        QCOMPARE(Read(output), QByteArray("the user's old file"));
        QCOMPARE(StopDevice(*device, false), 1);
        cli->kill();
        cli->waitForFinished(Long);
        const auto m = QRegularExpression("^Incomplete \\(stopped\\): (\\d+) bytes of 3000,", QRegularExpression::MultilineOption)
                           .match(deviceOut);
        QVERIFY2(m.hasMatch(), qPrintable(deviceOut));
        QCOMPARE(Read(output), QByteArray("the user's old file"));
        QCOMPARE(Read(output + ".partial"), data.left(m.captured(1).toInt()));
        QCOMPARE(QDir(files.Folder()).entryList({"kept.bin.*"}), QStringList{"kept.bin.partial"});
    }

    void aFileThatCannotBeWrittenIsNeverComplete_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<qint64>("sizeLimit");  // 0: none
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("error");
        QTest::addRow("a full device") << "/dev/full" << qint64{0} << 0
                                       << "sender-device: cannot write \"/dev/full\": No space left on device";
        // A disk that fills up, as far as a test without mount rights can have one.
        QTest::addRow("a file size limit") << Path("limited.out") << qint64{1000} << 1000
                                           << "sender-device: cannot write \"" + Path("limited.out") +
                                                  "\": File too large";
    }
    void aFileThatCannotBeWrittenIsNeverComplete()
    {
        QFETCH(QString, output);
        QFETCH(qint64, sizeLimit);
        QFETCH(int, kept);
        QFETCH(QString, error);
        QByteArray data(3000, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7);
        const QString file = WriteFile("full.bin", data);
        QProcess device;
        device.setChildProcessModifier([sizeLimit] {
            if (sizeLimit > 0) {
                const rlimit limit{static_cast<rlim_t>(sizeLimit), static_cast<rlim_t>(sizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
        });
        device.start(SENDER_DEVICE, {"--link", Path("dev"), "--timeout", "600", "--output", output});
        QVERIFY(WaitForDevice(device, "Waiting for a transfer"));
        QCOMPARE(RunCli({"--port", Path("dev"), file}), 6);  // the device went away
        QVERIFY(device.waitForFinished(Long));
        QCOMPARE(device.exitStatus(), QProcess::NormalExit);
        QCOMPARE(device.exitCode(), 3);
        deviceOut += QString::fromUtf8(device.readAllStandardOutput());
        deviceErr = QString::fromUtf8(device.readAllStandardError());
        QVERIFY2(Summary().startsWith(QStringLiteral("Incomplete (cannot write the output file): %1 bytes of 3000, ")
                                          .arg(kept)),
                 qPrintable(Summary()));
        QVERIFY2(deviceErr.contains(error), qPrintable(deviceErr));
        if (sizeLimit > 0) {
            QVERIFY(!QFileInfo::exists(output));
            QCOMPARE(Read(output + ".partial"), data.left(kept));
        }
    }

    void theLinkIsTakenOnlyWhenStale_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("message");
        QTest::addRow("a link to the user's file") << "firmware.bin" << false
                                                   << "links to firmware.bin, not to a pseudo-terminal; not replacing it";
        QTest::addRow("a link to nothing") << "/nonexistent" << false << "links to /nonexistent, not to a pseudo-terminal";
        QTest::addRow("a stale link to a pty") << "/dev/pts/4000" << true << "";
    }
    void theLinkIsTakenOnlyWhenStale()
    {
        QFETCH(QString, target);
        QFETCH(bool, replaced);
        QFETCH(QString, message);
        const QString link = Path("stale-link");
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
        QProcess device;
        device.start(SENDER_DEVICE, {"--link", link, "--timeout", "0.3"});
        QVERIFY(device.waitForFinished(Long));
        QCOMPARE(device.exitCode(), replaced ? 1 : 3);
        QVERIFY2(device.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
        QCOMPARE(QFileInfo(link).isSymLink(), !replaced);  // a replaced one goes with its device
        if (!replaced)
            QCOMPARE(QFileInfo(link).symLinkTarget(), QDir(files.Folder()).absoluteFilePath(target));
    }

    void aSecondDeviceOnALiveLinkIsRefused()
    {
        auto device = StartDevice({});
        QVERIFY(device);
        const QString terminal = QFileInfo(Path("dev")).symLinkTarget();
        QProcess second;
        second.start(SENDER_DEVICE, {"--link", Path("dev")});
        QVERIFY(second.waitForFinished(Long));
        QCOMPARE(second.exitCode(), 3);
        QVERIFY2(second.readAllStandardError().contains("another sender-device is on " + Path("dev").toUtf8()),
                 "refused");
        QCOMPARE(QFileInfo(Path("dev")).symLinkTarget(), terminal);
        // The first goes on as before.
        QCOMPARE(RunCli({"--port", Path("dev"), WriteFile("live.bin", "live")}), 0);
        QCOMPARE(StopDevice(*device), 0);
    }

    void everyStopSignalRemovesTheLink_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGINT") << SIGINT;
        QTest::addRow("SIGTERM") << SIGTERM;
        QTest::addRow("SIGHUP, the terminal closing") << SIGHUP;
    }
    void everyStopSignalRemovesTheLink()
    {
        QFETCH(int, signal);
        auto device = StartDevice({});
        QVERIFY(device);
        QVERIFY(QFileInfo(Path("dev")).isSymLink());
        ::kill(static_cast<pid_t>(device->processId()), signal);
        QVERIFY(device->waitForFinished(Long));
        QCOMPARE(device->exitStatus(), QProcess::NormalExit);
        QCOMPARE(device->exitCode(), 1);
        QVERIFY(device->readAllStandardOutput().contains("Incomplete (stopped): 0 bytes, 0 blocks"));
        QVERIFY(!QFileInfo(Path("dev")).isSymLink());
    }

    // A sender killed outright leaves the terminal's exclusive mode behind,
    // and no lock: the device lets it go, so that the next sender works.
    void aSenderKilledOutrightLeavesThePortFree()
    {
        const QString output = Path("killed.out");
        auto device = StartDevice({"--many", "--baud", "9600", "--output", output});
        QVERIFY(device);
        auto cli = StartCliAndWait(WriteFile("killed.bin", QByteArray(30000, 'k')), output, 280);
        QVERIFY(cli);
        ::kill(static_cast<pid_t>(cli->processId()), SIGKILL);
        QVERIFY(cli->waitForFinished(Long));
        const QString next = WriteFile("next.bin", "next");
        QTRY_COMPARE_WITH_TIMEOUT(RunCli({"--port", Path("dev"), next}), 0, 10000);
        QVERIFY(WaitForDevice(*device, "Complete: 4 bytes"));
        // A program that takes the exclusive mode alone, and no lock, keeps it.
        QSerialPort holder(QFileInfo(Path("dev")).canonicalFilePath());
        QVERIFY(holder.open(QIODevice::ReadWrite));
        QTest::qWait(1500);
        QCOMPARE(RunCli({"--port", Path("dev"), next}), 4);
        QVERIFY2(cliErr.contains("(Error: 16)"), qPrintable(cliErr));
        holder.close();
        QCOMPARE(StopDevice(*device), 0);
        QCOMPARE(Read(output), QByteArray("next"));
    }

    // --- Names from outside -----------------------------------------------

    // A file or port name can forge a log line or drive the terminal: every
    // program shows it escaped, and the file still opens by its real name.
    void namesAreShownEscaped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addRow("a forged line") << "gone\nCompleted!" << "gone\\nCompleted!";
        QTest::addRow("title and clear screen") << "t\x1b]0;owned\x07\x1b[2J" << "t\\x1b]0;owned\\x07\\x1b[2J";
        QTest::addRow("carriage return") << "ok\rCompleted!" << "ok\\rCompleted!";
        QTest::addRow("right-to-left override") << QString::fromUtf8("evil\u202Enib.bin") << "evil\\u202enib.bin";
        QTest::addRow("markup stays as it is") << "<b>BIG <font color=green>Completed!" << "<b>BIG <font color=green>Completed!";
    }
    void namesAreShownEscaped()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        auto clean = [](const QString& text) {
            return std::none_of(text.begin(), text.end(), [](QChar c) {
                const char16_t u = c.unicode();
                return (u < 0x20 && u != '\n') || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E);
            });
        };
        // Missing: the log ends with the name's line, not a forged one.
        QCOMPARE(RunCli({"--port", Path("no-dev"), Path(name)}), 3);
        QCOMPARE(cliOut, Path(shown) + "\n");
        QVERIFY2(cliErr.contains("sender-cli: Cannot open file \"" + Path(shown) + "\". No such file or directory"),
                 qPrintable(cliErr));
        QVERIFY2(clean(cliErr), qPrintable(cliErr));

        // There: sent as it is.
        const QString file = WriteFile(name, "name");
        auto device = StartDevice({});
        QVERIFY(device);
        QCOMPARE(RunCli({"--port", Path("dev"), file}), 0);
        QVERIFY2(cliOut.startsWith(Path(shown) + "\n4 Bytes\n") && cliOut.endsWith("\nCompleted!\n"),
                 qPrintable(cliOut));
        QVERIFY(clean(cliOut) && clean(cliErr));
        QCOMPARE(StopDevice(*device), 0);

        // As a port's name, in sender-cli's hint and in sender-device's output.
        QCOMPARE(RunCli({"--port", Path(name + "-port"), file}), 4);
        QVERIFY2(cliErr.contains("on " + Path(shown + "-port") + ": no such device"), qPrintable(cliErr));
        QVERIFY2(clean(cliErr), qPrintable(cliErr));
        QProcess named;
        named.start(SENDER_DEVICE, {"--link", Path(name + "-link"), "--timeout", "0.2"});
        QVERIFY(named.waitForFinished(Long));
        const QString out = QString::fromUtf8(named.readAllStandardOutput());
        QVERIFY2(out.startsWith("Waiting for a transfer on " + Path(shown + "-link") + " (/dev/pts/") && clean(out),
                 qPrintable(out));
    }

    // Qt reads arguments as UTF-8 and cannot give such a name back: the
    // program takes the argument's own bytes.
    void aFileNameThatIsNotUtf8IsSentAsItIs()
    {
        const QByteArray folder = QFile::encodeName(files.Folder());
        const QByteArray raw = folder + "/caf\xe9.bin";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "cafe", 4), 4);
        ::close(fd);
        const QString output = Path("cafe.out");
        auto device = StartDevice({"--output", output});
        QVERIFY(device);
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C.UTF-8");
        cli.setProcessEnvironment(environment);
        // Through the shell, since QProcess passes only text.
        cli.start("/bin/sh", {"-c", "exec \"$0\" --port \"$1\" \"$2/caf$(printf '\\351').bin\"", SENDER_CLI,
                              Path("dev"), files.Folder()});
        QVERIFY(cli.waitForFinished(Long));
        const QByteArray out = cli.readAllStandardOutput();
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QVERIFY2(out.startsWith(folder + "/caf\\xe9.bin\n4 Bytes\n"), out.constData());
        QCOMPARE(StopDevice(*device), 0);
        QCOMPARE(Read(output), QByteArray("cafe"));
    }
};

QTEST_GUILESS_MAIN(RoundTripTest)
#include "roundtrip_test.moc"
