// What an error Qt reports on an open port means: every case, on any system.
#include <QtTest>

#include "comport/port_error.h"

Q_DECLARE_METATYPE(TPortErrorVerdict)

class PortErrorTest : public QObject {
    Q_OBJECT
private slots:
    void verdict_data();
    void verdict();
};

void PortErrorTest::verdict_data()
{
    QTest::addColumn<bool>("resourceError");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<bool>("inOurCall");
    QTest::addColumn<bool>("readStopsAtError");
    QTest::addColumn<TPortErrorVerdict>("verdict");
    using V = TPortErrorVerdict;
    // The system says the line is gone: gone, whoever met it.
    QTest::addRow("lost, in a call") << false << true << true << true << true << V::Lost;
    QTest::addRow("lost, in Qt's read (Windows)") << false << true << true << false << true << V::Lost;
    QTest::addRow("lost, in Qt's read (POSIX)") << false << true << true << false << false << V::Lost;
    // Where the system cannot tell, only a resource error means a loss.
    QTest::addRow("unknown, resource error") << true << false << false << false << false << V::Lost;
    QTest::addRow("unknown, read error") << false << false << false << false << false << V::Passing;
    // The line is there. A call of ours reports what it met itself.
    QTest::addRow("there, in a call (Windows)") << false << true << false << true << true << V::Passing;
    QTest::addRow("there, in a call (POSIX)") << true << true << false << true << false << V::Passing;
    // Qt's own read met it: on Windows that read is never started again.
    QTest::addRow("there, in Qt's read (Windows)") << false << true << false << false << true << V::ReadStopped;
    QTest::addRow("there, resource error in Qt's read (Windows)") << true << true << false << false << true
                                                                   << V::ReadStopped;
    QTest::addRow("there, in Qt's read (POSIX)") << false << true << false << false << false << V::Passing;
    QTest::addRow("full queue, in Qt's read (POSIX)") << true << true << false << false << false << V::Passing;
}

void PortErrorTest::verdict()
{
    QFETCH(bool, resourceError);
    QFETCH(bool, known);
    QFETCH(bool, lost);
    QFETCH(bool, inOurCall);
    QFETCH(bool, readStopsAtError);
    QFETCH(TPortErrorVerdict, verdict);
    TPortErrorFacts facts;
    facts.resourceError = resourceError;
    facts.line = {known, lost, lost ? 5 : 0};
    facts.inOurCall = inOurCall;
    facts.readStopsAtError = readStopsAtError;
    QCOMPARE(JudgePortError(facts), verdict);
}

QTEST_GUILESS_MAIN(PortErrorTest)
#include "port_error_test.moc"
