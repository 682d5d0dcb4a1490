#pragma once
// The device's end of a line: a pseudo-terminal or a real serial port.
#include <QObject>
#include <QString>

#include <chrono>
#include <string>

class DeviceLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // What to tell the user: where the sender connects.
    virtual QString Describe() const = 0;
    // The bytes waiting, without waiting for more; empty when none.
    virtual std::string Read() = 0;
    // Sends all of bytes; false when the line has gone.
    virtual bool Write(const std::string& bytes) = 0;
    // Waits awake, at most this long, for bytes to read; false when none
    // came, or when the line cannot be watched so.
    virtual bool AwaitBytes(std::chrono::microseconds) { return false; }
    // Lets go of the line, as a pulled cable.
    virtual void Close() = 0;

signals:
    void ReadyRead();
    void Lost(const QString& why);
};
