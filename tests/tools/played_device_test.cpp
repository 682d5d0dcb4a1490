// sender-cli as a process, against a device that the test plays byte by byte
// on a pty: replies left on the line, doubled, late, or not replies at all.
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "protocol/protocol.h"
#include "tests/support/pty_device.h"
#include "tests/support/temp_files.h"

namespace {

const int Long = 120000;  // ms; generous, for a loaded machine

struct CliRun {
    int status = -1;
    QString out, err;
};

// What the played device saw, for the test to judge once the sender ended.
struct DeviceLog {
    std::string fault;          // the first thing that went wrong, or empty
    bool confirmed = false;     // it has every block and sent its last "N"
    std::size_t unasked = 0;    // bytes that came after its last "N"
};

// A device that checks every block against data, numbered from 0. It takes
// checkMs to check each block, answers with `answer` ("N", or "NN" for a
// bouncing device), and asks once for a repeat of the last block.
void PlayReceiver(PtyDevice& device, const QByteArray& data, int checkMs, const std::string& answer,
                  DeviceLog& log)
{
    const std::vector<std::uint8_t> header = device.Receive(SizeHeaderLength, 10000);
    if (header.size() != SizeHeaderLength) {
        log.fault = "no header";
        return;
    }
    const std::uint32_t size = header[0] | header[1] << 8 | header[2] << 16 | std::uint32_t(header[3]) << 24;
    if (size != static_cast<std::uint32_t>(data.size())) {
        log.fault = "header announces " + std::to_string(size);
        return;
    }
    const std::size_t blocks = (size + BlockPayload - 1) / BlockPayload;
    bool repeated = false;
    device.Send(answer);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::vector<std::uint8_t> got = device.Receive(BlockSize, 5000);
        if (got.size() != BlockSize) {
            log.fault = "block " + std::to_string(b) + " did not come";
            return;
        }
        Block expected{};
        const auto at = static_cast<qsizetype>(b * BlockPayload);
        const QByteArray payload = data.mid(at, BlockPayload);
        std::copy(payload.begin(), payload.end(), expected.begin());
        BuildDataBlock(expected, static_cast<std::uint8_t>(b));
        if (!std::equal(expected.begin(), expected.end(), got.begin())) {
            log.fault = "block " + std::to_string(b) + " is not the one asked for";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(checkMs));
        if (b + 1 == blocks && !repeated) {
            repeated = true;  // judged bad once: the same block again
            device.Send("R");
            --b;
            continue;
        }
        device.Send(answer);
    }
    log.confirmed = true;
    log.unasked = device.Drain(300).size();
}

CliRun RunCli(const QStringList& arguments)
{
    QProcess cli;
    cli.start(SENDER_CLI, arguments);
    CliRun run;
    if (!cli.waitForFinished(Long)) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    return run;
}

}  // namespace

class PlayedDeviceTest : public QObject {
    Q_OBJECT

private:
    TempFiles files;

private slots:
    // A success only once the device has every block: a reply left on the
    // line before the sender opened it must not send a block unasked, which
    // would leave the sender a block ahead and take the device's "N" to the
    // last-but-one block for the end.
    void aReplyLeftOnTheLineAnswersNothing_data()
    {
        QTest::addColumn<QString>("left");    // on the line before the sender opens it
        QTest::addColumn<QString>("answer");  // the device's answer to each block
        QTest::newRow("an N left over") << "N" << "N";
        QTest::newRow("several replies left over") << "NNRN" << "N";
        QTest::newRow("a device that doubles each answer") << "" << "NN";
        QTest::newRow("both") << "N" << "NN";
    }
    void aReplyLeftOnTheLineAnswersNothing()
    {
        QFETCH(QString, left);
        QFETCH(QString, answer);
        QByteArray data(100, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7 + 1);
        const QString file = files.Write("stale.bin", data);
        PtyDevice device;
        device.Send(left.toStdString());
        DeviceLog log;
        std::thread player([&] { PlayReceiver(device, data, 3, answer.toStdString(), log); });
        const CliRun run = RunCli({"--port", QString::fromStdString(device.DevicePath()), file});
        player.join();
        QVERIFY2(log.fault.empty(), log.fault.c_str());
        QVERIFY(log.confirmed);
        QCOMPARE(run.status, 0);
        QCOMPARE(log.unasked, std::size_t{0});
        QVERIFY2(run.out.endsWith("R\nReceived N\nCompleted!\n"), qPrintable(run.out.right(200)));
    }

    // --timeout counts time without progress, a new block asked for: a device
    // that chatters or asks for repeats for ever still times out, and the
    // message says what came instead.
    void theTimeOutWaitsForProgressNotBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("silent after the header") << "silent" << "no reply from the device for 0.5 s";
        QTest::newRow("a flood of stray bytes")
            << "chatter" << "no progress from the device for 0.5 s: ";
        QTest::newRow("R for ever") << "repeat" << "no progress from the device for 0.5 s: ";
        QTest::newRow("replies as lines")
            << "lines"
            << "no progress from the device for 0.5 s: 3 other bytes (last: 4E 0D 0A); a reply is one byte, "
               "\"N\" or \"R\", with nothing after it";
    }
    void theTimeOutWaitsForProgressNotBytes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QString file = files.Write("slow.bin", QByteArray(100, 's'));
        PtyDevice device;
        std::atomic<bool> stop{false};
        std::thread player([&] {
            if (device.Receive(SizeHeaderLength, 10000).size() != SizeHeaderLength)
                return;
            if (kind == "lines")
                device.Send("N\r\n");
            if (kind == "repeat")
                device.Send("N");
            while (!stop) {
                if (kind == "chatter")
                    device.Send("x\x01\xFE");
                else if (kind == "repeat" && device.Receive(BlockSize, 50).size() == BlockSize)
                    device.Send("R");
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const CliRun run = RunCli({"--port", QString::fromStdString(device.DevicePath()), "--timeout", "0.5", file});
        stop = true;
        player.join();
        QCOMPARE(run.status, 7);
        QVERIFY2(run.err.contains("sender-cli: " + said), qPrintable(run.err));
        if (kind == "repeat")
            QVERIFY2(QRegularExpression(R"(: \d+ repeats asked$)", QRegularExpression::MultilineOption)
                         .match(run.err)
                         .hasMatch(),
                     qPrintable(run.err));
        if (kind == "chatter")
            QVERIFY2(run.err.contains("other bytes (last: 01 FE 78 01 FE 78 01 FE)"), qPrintable(run.err));
    }

    // sender-cli run in a terminal, told to send on that very terminal: the
    // header and the file would reach the user's screen, and the keys would
    // come back as replies. It is refused before anything is written.
    void itsOwnTerminalIsNoPort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("the controlling terminal") << "/dev/tty";
        QTest::newRow("the terminal by its name") << "TERMINAL";
        QTest::newRow("standard input") << "/dev/stdin";
        QTest::newRow("standard error") << "/dev/stderr";
    }
    void itsOwnTerminalIsNoPort()
    {
        QFETCH(QString, port);
        const QString file = files.Write("own.bin", QByteArray(40, '\x7f'));
        int master = -1;
        char name[256] = {};
        const pid_t child = ::forkpty(&master, name, nullptr, nullptr);
        QVERIFY(child >= 0);
        if (child == 0) {
            const QByteArray target = port == "TERMINAL" ? QByteArray(::ttyname(0)) : port.toUtf8();
            const QByteArray program = SENDER_CLI, path = file.toUtf8();
            ::execl(program.constData(), program.constData(), "--port", target.constData(), path.constData(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        QByteArray screen;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) {
                ::kill(child, SIGKILL);  // it took its own terminal for a port, and waits there
                break;
            }
            char buffer[4096];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            screen.append(buffer, got);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(master);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 4);
        QVERIFY2(screen.contains("Unable to open com port (Error: 1)"), screen.constData());
        QVERIFY2(screen.contains("this is sender-cli's own terminal"), screen.constData());
        QVERIFY2(!screen.contains("\x7f"), screen.constData());  // no byte of the file
        QVERIFY2(!screen.contains("Connected!"), screen.constData());
    }

    void aTimeOutBelowAMillisecondIsRefused()
    {
        const QString file = files.Write("any.bin", "x");
        for (const char* seconds : {"0.0004", "0.0009", "1e-9"}) {
            const CliRun run = RunCli({"--port", "/nonexistent", "--timeout", seconds, file});
            QCOMPARE(run.status, 2);
            QVERIFY2(run.err.contains(QStringLiteral("--timeout: \"%1\" is below a millisecond").arg(seconds)),
                     qPrintable(run.err));
        }
    }
};

QTEST_GUILESS_MAIN(PlayedDeviceTest)
#include "played_device_test.moc"
