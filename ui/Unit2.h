#pragma once
// The main window: two buttons, the transfer log and the serial port, bound
// to the one file sender that lives as long as the window.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "sender/interfaces.h"

class QPushButton;
class TComPort;
class TFileSender;
class TLogMemo;
class TOpenDialog;

class TForm2 : public QWidget, public ITransferView {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    // Files come from files instead of the local disk (a failing disk, say).
    explicit TForm2(ISourceFileOpener& files, QWidget* parent = nullptr);
    ~TForm2() override;

    QPushButton* Button1;
    QPushButton* Button2;
    TLogMemo* Memo1;
    TComPort* ComPort1;
    TOpenDialog* OpenDialog1;  // replaceable: the form uses whichever is here
    std::unique_ptr<TFileSender> FileSender;

    void Button1Click();
    void Button2Click();
    void ComPort1RxChar(int Count);
    void FormClose();

    // ITransferView. Lines and caption are kept aside and shown a few tens of
    // times a second, so the line runs at its own pace, not the screen's.
    void AppendLog(std::string_view line) override;
    void SetCaption(std::string_view caption) override;
    void Repaint() override;

    // Shows at once what is kept aside: before an error box, on close.
    void FlushView();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit TForm2(ISourceFileOpener* files, QWidget* parent);
    template <class Handler>
    void Guarded(Handler handler);
    void ComPort1DeviceLost(const QString& message);
    void ScheduleFlush();

    std::string pendingLog_;  // lines joined by '\n'
    int pendingLines_ = 0;
    std::string pendingCaption_;
    bool captionChanged_ = false;
    bool repaintAsked_ = false;
    bool flushScheduled_ = false;
    QTimer flushTimer_;
    QElapsedTimer sinceFlush_;  // since the last flush
};

// The one main window, created at start-up.
extern TForm2* Form2;
