#pragma once
// The program around TBlockReceiver: feeds it from a line, sends its answers
// at the pace of the line, writes what it accepts, and tells how it went.
#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

#include "tools/device/TAdapterModel.h"
#include "tools/device/TBlockReceiver.h"
#include "tools/device/TLinePacer.h"
#include "tools/device/device_line.h"
#include "tools/device/device_status.h"

class OutputFile;

struct DeviceOptions {
    TReceiverOptions Receiver;
    long PaceBaud = 0;             // pace a pseudo-terminal like a line of this speed
    long LineBaud = 0;             // the line's rate, which sets the pause that ends a block
    std::uint64_t VanishAfter = 0;  // let go of the line after this many blocks
    double TimeoutSeconds = 0;      // give up after this long without a byte from the sender
    bool Many = false;              // after a transfer, take the next one
    TAdapterModel Adapter;          // holds each answer as a USB adapter would
};


class SimulatedDevice : public QObject {
    Q_OBJECT
public:
    // output may be null; it is written as blocks are accepted, has begun
    // its first transfer, and takes each complete transfer's file.
    SimulatedDevice(DeviceLine& line, const DeviceOptions& options, OutputFile* output);

    // SIGINT, SIGTERM or SIGHUP: tells how far it got, then ends.
    void Stop();

signals:
    // The program should end with this status.
    void Finished(int status);

private:
    TBlockReceiver MakeReceiver();
    bool NextTransfer();
    void OnReadyRead();
    bool TakeBytes();
    void OnPause();
    void AfterReceiving(TLinePacer::Clock::time_point ready);
    void End();
    void Answer(const std::vector<std::string>& writes, TLinePacer::Clock::time_point ready);
    void Vanish();
    void Summary(QString reason);
    void Fail(const QString& reason);
    int Status() const;

    DeviceLine& line_;
    DeviceOptions options_;
    OutputFile* output_;
    bool outputFailed_ = false;
    TBlockReceiver receiver_;
    TLinePacer pacer_;
    TAdapterModel adapter_;
    QTimer quiet_;
    QTimer pause_;
    std::vector<std::string> writes_;
    bool started_ = false;
    bool summarized_ = false;
    bool ended_ = false;  // Finished is on its way: nothing more is taken
    TLinePacer::Clock::time_point first_{}, last_{};
    // Paced: how late this program wrote its answers, over its whole run.
    TLinePacer::Clock::duration ownLate_{}, ownLateMost_{};
};
