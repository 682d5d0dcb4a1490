#pragma once
// One transfer, headless: TFileSender over TComPort, its log on standard
// output, progress on standard error, and an exit status for each outcome.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <string>

#include "TComPort.h"
#include "TFileSender.h"

// The program's exit statuses.
enum CliStatus {
    CliCompleted = 0,       // the device confirmed the whole file ("Completed!")
    CliFailed = 1,          // standard output cannot be written, or an unexpected error
    CliUsage = 2,           // bad usage
    CliFileError = 3,       // the file cannot be opened or read, or is too large
    CliPortOpenError = 4,   // the port cannot be opened or refused the line settings
    CliPortIoError = 5,     // a write to (or read from) the port failed
    CliDeviceRemoved = 6,   // the device went away during the transfer
    CliTimeout = 7,         // no reply for the --timeout seconds
    CliInterrupted = 128,   // plus the signal: 129 for SIGHUP, 130 for SIGINT, 143 for SIGTERM
};

// The log lines on standard output, buffered: one line a block must cost
// next to nothing. The transfer flushes it on a timer and at the end.
class StdoutView : public ITransferView {
public:
    void AppendLog(std::string_view line) override;
    void SetCaption(std::string_view) override {}
    void Repaint() override {}
};

class CliTransfer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString port;
        TComLineSettings settings;
        std::chrono::milliseconds timeout{0};  // 0: wait for the device forever
        bool progress = false;                  // draw a progress bar on standard error
        int columns = 0;                        // its terminal's width; 0: unknown
    };
    explicit CliTransfer(const Options& options, QObject* parent = nullptr);

    // Starts sending path; the outcome comes as Finished.
    void Start(const QString& path);
    // SIGINT, SIGTERM or SIGHUP.
    void Interrupt(int signal);
    // The terminal's width changed.
    void Resize(int columns);

signals:
    void Finished(int status);

private:
    void OnRxChar(int count);
    void Fail(int status, const QString& message);
    void Finish(int status, const QString& message = {});
    void Tick();
    void DrawProgress();
    void ClearProgress();
    std::uint64_t FileSize() const;

    Options options_;
    TComPort port_;
    StdoutView view_;
    TFileSender sender_;
    QTimer tickTimer_, timeoutTimer_;
    QElapsedTimer elapsed_;
    std::chrono::steady_clock::time_point lastReply_;
    std::uint64_t size_ = 0;
    int columns_ = 80;
    bool started_ = false, done_ = false, barShown_ = false;
};
