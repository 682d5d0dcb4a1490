#pragma once
// One transfer, headless: TFileSender over TComPort, its log on standard
// output, progress on standard error, and an exit status for each outcome.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <string>

#include "comport/TComPort.h"
#include "sender/TFileSender.h"
#include "tools/cli/cli_status.h"
#include "tools/cli/reply_watch.h"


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
        std::chrono::milliseconds timeout{0};  // without progress; 0: wait for the device forever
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
    QString TimeoutMessage() const;
    void Finish(int status, const QString& message = {});
    void Tick();
    void DrawProgress();
    void ClearProgress();

    Options options_;
    TComPort port_;
    ReplyWatch replies_{port_};
    StdoutView view_;
    TFileSender sender_;
    QTimer tickTimer_, timeoutTimer_;
    QElapsedTimer elapsed_;
    std::chrono::steady_clock::time_point lastProgress_;
    int columns_ = 80;
    bool started_ = false, done_ = false, barShown_ = false;
};
