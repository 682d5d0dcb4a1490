// The whole window against sender-device, the program, on its pty link.
#include <QtTest>

#include <QProcess>
#include <QPushButton>

#include "tests/ui/window_fixture.h"

namespace {

constexpr int Long = 120000;  // ms; generous, for a loaded machine

}  // namespace

class DeviceWindowTest : public QObject {
    Q_OBJECT

private slots:
    void secondStartMidTransferSendsTheSecondFileWhole()
    {
        TempFiles work;
        const QString link = work.Path("dev");
        const QString output = work.Path("received.bin");
        QProcess device;
        // Paced, so that the first file is still going when the second starts.
        device.start(SENDER_DEVICE, {"--link", link, "--baud", "9600", "--timeout", "600", "--output", output});
        QString out;
        while (!out.contains("Waiting for a transfer") && device.waitForReadyRead(Long))
            out += QString::fromUtf8(device.readAllStandardOutput());
        QVERIFY2(out.contains("Waiting for a transfer"), qPrintable(out));

        WindowOnPort w(link);
        Bytes first(20000);
        for (std::size_t i = 0; i < first.size(); ++i)
            first[i] = static_cast<std::uint8_t>(i * 11 + i / 300);
        const Bytes second = Counting(700, 0x30);
        w.Start(w.files.Write("first.bin", first));
        // The caption is drawn at most 25 times a second, so any count may be
        // skipped: wait for one at or past 280 bytes, well before the end.
        QTRY_VERIFY_WITH_TIMEOUT(w.form->windowTitle().section('/', 0, 0).toInt() >= 280, Long);
        QVERIFY(w.form->windowTitle().section('/', 0, 0).toInt() < 20000);
        const QString secondPath = w.files.Write("second.bin", second);
        w.Start(secondPath);
        QTRY_COMPARE_WITH_TIMEOUT(w.form->windowTitle(), QStringLiteral("700/700"), Long);
        QTRY_VERIFY_WITH_TIMEOUT(w.Log().endsWith("Completed!"), Long);

        device.terminate();
        QVERIFY(device.waitForFinished(Long));
        out += QString::fromUtf8(device.readAllStandardOutput());
        const QString err = QString::fromUtf8(device.readAllStandardError());
        QCOMPARE(device.exitCode(), 0);
        QVERIFY2(QRegularExpression("^Incomplete \\(cut off by a new transfer\\): \\d+ bytes of 20000, .*\\n"
                                    "Restarted: new transfer of 700 bytes\\n"
                                    "Complete: 700 bytes, 50 blocks, 0 repeats asked, ",
                                    QRegularExpression::MultilineOption)
                     .match(out)
                     .hasMatch(),
                 qPrintable(out + err));
        QFile received(output);
        QVERIFY(received.open(QIODevice::ReadOnly));
        const QByteArray data = received.readAll();
        QCOMPARE(Bytes(data.begin(), data.end()), second);
        // One "Completed!", and it came for the second file.
        QCOMPARE(w.Log().count("Completed!"), 1);
        QVERIFY(w.Log().indexOf(QString::fromUtf8(QFile::encodeName(secondPath))) < w.Log().indexOf("Completed!"));
    }
};

QTEST_MAIN(DeviceWindowTest)
#include "device_window_test.moc"
