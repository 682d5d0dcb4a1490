// The delivery gate of both ports over a line of our own: bytes come when
// the test says, no device, no descriptors.
#include <QTest>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "comport/delivery_gate.h"

namespace {

// A port as TComPort and TStdioPort use the gate: what came waits in a
// buffer, and a handler is told of it and takes it.
class FakePort : public QObject {
public:
    std::string waiting;
    std::vector<int> announced;
    int depth = 0;
    int deepest = 0;
    std::function<void(int)> handler = [this](int count) { Take(count); };

    void Come(const std::string& bytes)
    {
        waiting += bytes;
        gate.Arrived();
    }
    void Take(int count)
    {
        const auto n = std::min(static_cast<std::size_t>(count), waiting.size());
        waiting.erase(0, n);
        gate.Took(static_cast<qint64>(n));
    }

    TDeliveryGate gate{*this, "FakePort", [this] { Deliver(); }};

private:
    void Deliver()
    {
        if (waiting.empty())
            return;
        gate.Announce(static_cast<qint64>(waiting.size()), [this](int count) {
            deepest = std::max(deepest, ++depth);
            announced.push_back(count);
            handler(count);
            --depth;
        });
        if (gate.CameMeanwhile(static_cast<qint64>(waiting.size())))
            gate.Post();
    }
};

}  // namespace

class DeliveryGateTest : public QObject {
    Q_OBJECT

private slots:
    void announcesAtOnceWhenNothingRuns();
    void bytesDuringOurCallWaitForItsEnd();
    void bytesDuringAHandlerComeAfterItInOneEvent_data();
    void bytesDuringAHandlerComeAfterItInOneEvent();
    void bytesAHandlerLeftAreNotAnnouncedAgain();
    void anErrorEscapingAHandlerIsStopped();
};

void DeliveryGateTest::announcesAtOnceWhenNothingRuns()
{
    FakePort port;
    port.Come("NN");
    QCOMPARE(port.announced, std::vector<int>{2});
}

void DeliveryGateTest::bytesDuringOurCallWaitForItsEnd()
{
    FakePort port;
    {
        TDeliveryGate::Call outer(port.gate);
        {
            TDeliveryGate::Call inner(port.gate);
            port.Come("N");
        }
        port.Come("R");
        QVERIFY(port.announced.empty());
    }
    QVERIFY(port.announced.empty());  // from the event queue, not inside the call's end
    QTRY_COMPARE(port.announced, std::vector<int>{2});
    QTest::qWait(20);
    QCOMPARE(port.announced, std::vector<int>{2});
}

// Bytes that come while a handler runs: announced (the second one: Qt
// raised no event for them), or only taken in (the readyRead that Qt does
// not raise a second time while one is handled).
void DeliveryGateTest::bytesDuringAHandlerComeAfterItInOneEvent_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("announced by the line") << true;
    QTest::newRow("taken in unannounced") << false;
}

void DeliveryGateTest::bytesDuringAHandlerComeAfterItInOneEvent()
{
    QFETCH(bool, announced);
    FakePort port;
    port.handler = [&](int count) {
        port.Take(count);
        if (port.announced.size() > 1)
            return;
        if (announced) {
            port.Come("R");
            port.Come("R");
        } else {
            port.waiting += "RR";
        }
        QTest::qWait(20);  // the event loop runs inside the handler
    };
    port.Come("N");
    QTRY_COMPARE(port.announced, (std::vector<int>{1, 2}));
    QCOMPARE(port.deepest, 1);
    QVERIFY(port.waiting.empty());
}

void DeliveryGateTest::bytesAHandlerLeftAreNotAnnouncedAgain()
{
    FakePort port;
    port.handler = [&](int) { port.Take(1); };
    port.Come("NRN");
    QTest::qWait(20);
    QCOMPARE(port.announced, std::vector<int>{3});
    QCOMPARE(port.waiting, std::string("RN"));
    port.Come("N");  // what comes next announces them with it
    QTest::qWait(20);
    QCOMPARE(port.announced, (std::vector<int>{3, 3}));
}

void DeliveryGateTest::anErrorEscapingAHandlerIsStopped()
{
    FakePort port;
    port.handler = [&](int count) {
        port.Take(count);
        if (port.announced.size() == 1)
            throw std::runtime_error("handler failed");
    };
    QTest::ignoreMessage(QtWarningMsg, "FakePort: error escaped from OnRxChar: handler failed");
    port.Come("N");
    port.Come("N");
    QCOMPARE(port.announced, (std::vector<int>{1, 1}));
}

QTEST_GUILESS_MAIN(DeliveryGateTest)
#include "delivery_gate_test.moc"
