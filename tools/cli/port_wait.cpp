#include "tools/cli/port_wait.h"

#include "sender/errors.h"

TPortWait::TPortWait(QObject* parent) : QObject(parent)
{
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (Try(elapsed_.elapsed() >= most_.count()))
            timer_.stop();
    });
}

void TPortWait::Start(ISerialPort& port, std::chrono::milliseconds most, std::function<void()> onWaiting)
{
    port_ = &port;
    most_ = most;
    elapsed_.start();
    if (Try(false))
        return;
    onWaiting();
    timer_.start();
}

void TPortWait::Stop()
{
    timer_.stop();
}

// True once the waiting is over, either way.
bool TPortWait::Try(bool last)
{
    try {
        port_->Open();
    } catch (const TransferError& e) {
        // Only a port that cannot be opened yet is waited for: one that
        // opens but is no serial line will not become one.
        if (e.kind() == ErrorKind::PortOpen && !last)
            return false;
        emit GaveUp(static_cast<int>(e.kind()), e.Code(), QString::fromStdString(e.what()));
        return true;
    }
    emit Opened();
    return true;
}
