// The system's codes found again from the texts Qt SerialPort passes on.
#include <QtTest>

#include <cerrno>

#include "comport/system_codes.h"

class SystemCodesTest : public QObject {
    Q_OBJECT
private slots:
    void codeFromItsText_data();
    void codeFromItsText();
    void qtsOwnWordsHaveNoCode();
};

void SystemCodesTest::codeFromItsText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("lastError");  // errno when the text is looked up
    for (const int code : {ENOENT, EACCES, EBUSY, EIO, ENOTTY, EINVAL}) {
        QTest::addRow("%d, the last error", code) << code << code;
        QTest::addRow("%d, another last error", code) << code << (code == EPERM ? EAGAIN : EPERM);
        QTest::addRow("%d, no last error", code) << code << 0;
    }
}

void SystemCodesTest::codeFromItsText()
{
    QFETCH(int, code);
    QFETCH(int, lastError);
    const QString text = qt_error_string(code);
    errno = lastError;
    QCOMPARE(SystemCode(text), code);
    errno = lastError;
    const TransferError error = QtFailure(ErrorKind::PortWrite, "", text);
    QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral(" (Error: %1)").arg(code));
    QCOMPARE(error.Code(), code);
}

void SystemCodesTest::qtsOwnWordsHaveNoCode()
{
    const QString own = QStringLiteral("The device supports only the ignoring policy");
    errno = 0;
    QCOMPARE(SystemCode(own), 0);
    const TransferError error = QtFailure(ErrorKind::PortWrite, "", own);
    QCOMPARE(QString::fromLatin1(error.what()), " (" + own + ")");
    QCOMPARE(error.Code(), 0);
}

QTEST_GUILESS_MAIN(SystemCodesTest)
#include "system_codes_test.moc"
