#pragma once
// One transfer, headless: TFileSender over TComPort, its log on standard
// output, progress on standard error, and an exit status for each outcome.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "comport/TComPort.h"
#include "sender/TFileSender.h"
#include "tools/cli/board_reset.h"
#include "tools/cli/cli_status.h"
#include "tools/cli/reply_watch.h"
#include "tools/cli/port_wait.h"
#include "tools/common/line_options.h"


// The log lines on standard output, buffered: one line a block must cost
// next to nothing. The transfer flushes it on a timer and at the end.
class StdoutView : public ITransferView {
public:
    void AppendLog(std::string_view line) override;
    bool enabled = true;  // false: the log is dropped (--quiet, --json)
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
        // "-": the line is on stdioIn and stdioOut, set as the terminal
        // program left it but for the options given.
        int stdioIn = -1, stdioOut = -1;
        TLineOptionsGiven given;
        std::optional<TResetPulse> reset;
        std::chrono::milliseconds waitForPort{0};  // 0: no waiting
        bool quiet = false;  // no log
        bool json = false;   // JSON lines on standard output, no log
    };
    explicit CliTransfer(const Options& options, QObject* parent = nullptr);

    // Starts sending path; the outcome comes as Finished.
    void Start(const std::string& path);
    // SIGINT, SIGTERM or SIGHUP.
    void Interrupt(int signal);
    // The terminal's width changed.
    void Resize(int columns);

signals:
    void Finished(int status);

private:
    template <typename Port>
    ISerialPort* Wire(Port* port);
    ISerialPort* MakePort();
    void Begin();
    void Json(const QByteArray& line);
    void OnRxChar(int count);
    void Fail(int status, const QString& message);
    QString TimeoutMessage() const;
    void Finish(int status, const QString& message = {});
    void Tick();
    void DrawProgress();
    void ClearProgress();

    Options options_;
    TModemLines lines_;  // the port's, set with it
    ISerialPort* port_;  // a TComPort, or a TStdioPort for "-"; a child of this
    std::unique_ptr<TResettingPort> resetting_;
    ReplyWatch replies_;
    TPortWait wait_;
    std::string path_;
    StdoutView view_;
    TFileSender sender_;
    QTimer tickTimer_, timeoutTimer_;
    QElapsedTimer elapsed_;
    std::chrono::steady_clock::time_point lastProgress_;
    std::uint64_t jsonSent_ = 0;  // the sent count the last progress line gave
    int columns_ = 80;
    bool started_ = false, done_ = false, barShown_ = false;
};
