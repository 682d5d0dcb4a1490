#pragma once
// --wait-for-port S: a port that is not there yet (a board just reset or
// plugged in, its USB adapter still coming up) is tried again every 100 ms
// until it opens, for S seconds at most.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

#include "sender/interfaces.h"

class TPortWait : public QObject {
    Q_OBJECT
public:
    explicit TPortWait(QObject* parent = nullptr);
    // Opens port, again and again while it fails to open, for most at
    // longest. onWaiting is called once, when the first try fails.
    void Start(ISerialPort& port, std::chrono::milliseconds most, std::function<void()> onWaiting);
    void Stop();

signals:
    void Opened();
    // The last try's error: why it did not open (ErrorKind, the system's
    // code or 0, and the message).
    void GaveUp(int kind, int code, const QString& message);

private:
    bool Try(bool last);

    ISerialPort* port_ = nullptr;
    QTimer timer_;
    QElapsedTimer elapsed_;
    std::chrono::milliseconds most_{0};
};
