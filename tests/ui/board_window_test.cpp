// The whole window against the emulated ATmega328P board and its example
// firmware. scripts/test-avr builds them and runs this with their paths in
// SENDER_BOARD and SENDER_BOARD_FIRMWARE; it is no part of ctest.
#include <QtTest>

#include <QProcess>
#include <QPushButton>

#include <array>

#include "tests/ui/window_fixture.h"

namespace {

constexpr int Long = 120000;  // ms; generous, for a loaded machine

// CRC-32 (IEEE 802.3), as the firmware reports it, by table.
std::uint32_t Crc32(const Bytes& data)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : data)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

class BoardWindowTest : public QObject {
    Q_OBJECT

private slots:
    void aFileSentFromTheWindowReachesTheFirmwareWhole()
    {
        const QString board = qEnvironmentVariable("SENDER_BOARD");
        const QString firmware = qEnvironmentVariable("SENDER_BOARD_FIRMWARE");
        if (board.isEmpty() || firmware.isEmpty())
            QFAIL("SENDER_BOARD and SENDER_BOARD_FIRMWARE must name the emulated board and its firmware "
                  "(scripts/test-avr sets them)");
        QProcess device;
        device.start(board, {firmware});
        QString out;
        const QRegularExpression ptyLine("^pty (\\S+)$", QRegularExpression::MultilineOption);
        while (!ptyLine.match(out).hasMatch() && device.waitForReadyRead(Long))
            out += QString::fromUtf8(device.readAllStandardOutput());
        const QString pty = ptyLine.match(out).captured(1);
        QVERIFY2(!pty.isEmpty(), qPrintable(out + QString::fromUtf8(device.readAllStandardError())));

        WindowOnPort w(pty);
        Bytes file(1000);
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
        w.Start(w.files.Write("to-board.bin", file));
        QTRY_VERIFY_WITH_TIMEOUT(w.Log().endsWith("Completed!"), Long);
        QCOMPARE(w.form->windowTitle(), QStringLiteral("1000/1000"));
        const QString done =
            QStringLiteral("board: done 1000 %1 faults 0").arg(Crc32(file), 8, 16, QLatin1Char('0'));
        const auto boardSaidDone = [&] {
            out += QString::fromUtf8(device.readAllStandardOutput());
            return out.contains(done);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(boardSaidDone(), qPrintable(out), Long);

        device.terminate();
        QVERIFY(device.waitForFinished(Long));
        QCOMPARE(device.exitCode(), 0);
    }
};

QTEST_MAIN(BoardWindowTest)
#include "board_window_test.moc"
