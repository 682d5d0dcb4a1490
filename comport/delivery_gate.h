#pragma once
// When a port announces the bytes waiting (OnRxChar), for TComPort and
// TStdioPort alike: on the owner's thread, never inside one of the port's own
// calls on the device nor inside another announcement, so that a handler
// never runs inside a Write or within itself. Bytes that come meanwhile are
// announced once that has returned, from the event queue, as one event.
#include <QObject>

#include <exception>
#include <functional>

// Runs a slot's work so that nothing it throws reaches Qt's event loop: it
// is written to the debug output as "who: error escaped from where: ...".
template <typename Work>
void Guarded(const char* who, const char* where, Work work) noexcept
{
    try {
        work();
    } catch (const std::exception& e) {
        qWarning("%s: error escaped from %s: %s", who, where, e.what());
    } catch (...) {
        qWarning("%s: error escaped from %s", who, where);
    }
}

class TDeliveryGate {
public:
    // owner: the port, whose event queue holds the deliveries put off. who:
    // its class, in the warning of an error that escapes a handler.
    // deliver: the port's delivery, run only when nothing of ours runs; it
    // looks at what waits and announces it through Announce.
    TDeliveryGate(QObject& owner, const char* who, std::function<void()> deliver);
    TDeliveryGate(const TDeliveryGate&) = delete;
    TDeliveryGate& operator=(const TDeliveryGate&) = delete;

    // Bytes came in (Qt's readyRead, a socket notifier): delivered at once,
    // unless one of our calls or a handler runs; then once it has returned.
    void Arrived();
    // A delivery from the event queue, posted once however often asked; it
    // waits there as Arrived does.
    void Post();
    // The port closed: nothing is left to announce.
    void Forget() { pending_ = false; }
    bool InCall() const { return calls_ > 0; }

    // One of the port's own calls on the device, for the life of this.
    class Call {
    public:
        explicit Call(TDeliveryGate& gate) : gate_(gate) { ++gate_.calls_; }
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        TDeliveryGate& gate_;
    };

    // Runs a handler of `waiting` bytes: announce(count), with an error that
    // escapes it stopped here (and written to the debug output).
    void Announce(qint64 waiting, const std::function<void(int)>& announce);
    // The handler took count of the bytes (ReadStr).
    void Took(qint64 count);
    // After Announce, given what waits now: whether bytes came while the
    // handler ran. Qt raises no second readyRead while one is handled, so
    // that is told from what waits beyond what the handler left.
    bool CameMeanwhile(qint64 waitingNow) const { return pending_ || waitingNow > announced_ - taken_; }

private:
    bool Busy() const { return calls_ > 0 || delivering_; }
    void Deliver();

    QObject& owner_;
    const char* who_;
    std::function<void()> deliver_;
    int calls_ = 0;            // depth of our own calls on the device
    bool delivering_ = false;  // a handler is running
    bool pending_ = false;     // bytes came in that no delivery has looked at yet
    bool posted_ = false;
    qint64 announced_ = 0;     // what the running (or last) handler was told of
    qint64 taken_ = 0;         // and what it took
};
