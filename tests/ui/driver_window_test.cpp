// The whole window through a real serial driver: scripts/test-drivers runs
// this in its QEMU guest, offscreen, with the device in SENDER_TEST_PORT
// (sender-device serves its other end) and the file to send in
// SENDER_TEST_FILE; it is no part of ctest.
#include <QtTest>

#include <QFileInfo>
#include <QPushButton>

#include "tests/ui/window_fixture.h"

class DriverWindowTest : public QObject {
    Q_OBJECT

private slots:
    void aFileSentFromTheWindowCompletes()
    {
        const QString port = qEnvironmentVariable("SENDER_TEST_PORT");
        const QString file = qEnvironmentVariable("SENDER_TEST_FILE");
        if (port.isEmpty() || file.isEmpty())
            QFAIL("SENDER_TEST_PORT and SENDER_TEST_FILE must name the port and the file (scripts/test-drivers)");
        WindowOnPort w(port);
        w.Start(file);
        QTRY_VERIFY_WITH_TIMEOUT(w.Log().endsWith("Completed!"), 60000);
        const qint64 size = QFileInfo(file).size();
        QCOMPARE(w.form->windowTitle(), QStringLiteral("%1/%1").arg(size));
        QCOMPARE(w.Log().count(QStringLiteral("Completed!")), 1);
    }
};

QTEST_MAIN(DriverWindowTest)
#include "driver_window_test.moc"
