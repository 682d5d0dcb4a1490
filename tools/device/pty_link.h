#pragma once
// A pseudo-terminal pair whose sender's side is reached through a symbolic
// link of the user's choosing, such as /tmp/sender-dev.
#include <QTimer>

#include <chrono>
#include <stdexcept>

#include "tools/device/device_line.h"

class QSocketNotifier;

class PtyLink : public DeviceLine {
    Q_OBJECT
public:
    // Makes the pair and the link. A link to a pseudo-terminal that no live
    // device holds is replaced; a live device's link, any other link and
    // any other file are refused. Throws std::runtime_error with the reason.
    explicit PtyLink(const QString& linkPath, QObject* parent = nullptr);
    ~PtyLink() override;  // closes the pair and removes the link

    QString Describe() const override;
    std::string Read() override;
    bool Write(const std::string& bytes) override;
    bool AwaitBytes(std::chrono::microseconds most) override;
    void Close() override;

private:
    void FreeStaleHold();

    QString link_;
    QString terminal_;  // the pair's sender's side, /dev/pts/N
    int master_ = -1;
    int slave_ = -1;  // held so the pair outlives each open and close of the sender
    int claim_ = -1;  // this device's claim on link_
    QSocketNotifier* notifier_ = nullptr;
    QTimer staleCheck_;
    std::chrono::steady_clock::time_point lastRead_{};
    bool senderSeen_ = false;  // a sender's lock, under the exclusive mode
    bool staleSeen_ = false;   // the mode without its sender at the last check too
};
