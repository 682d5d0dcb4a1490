#pragma once
// Another program holding a serial device (port_holder, as a process), for
// as long as this object lives.
#include <QProcess>
#include <QString>

class HeldPort {
public:
    // mode: "qt", "exclusive" or "flock" (see port_holder.cpp).
    HeldPort(const QString& mode, const QString& path)
    {
        process_.start(QStringLiteral(PORT_HOLDER), {mode, path});
        QByteArray out;
        while (!out.contains("holding") && process_.waitForReadyRead(60000))
            out += process_.readAllStandardOutput();
        holding_ = out.contains("holding");
        if (!holding_)
            error_ = QString::fromLocal8Bit(process_.readAllStandardError());
    }
    ~HeldPort() { Release(); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    // Whether the holder has the device; why not, when it has not.
    bool Holding() const { return holding_; }
    const QString& Error() const { return error_; }

    // Lets go of the device and waits until the holder has ended.
    void Release()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(60000)) {
            process_.kill();
            process_.waitForFinished();
        }
        holding_ = false;
    }

private:
    QProcess process_;
    bool holding_ = false;
    QString error_;
};
