#pragma once
// Helpers for the window tests: a file dialog that answers by itself, and
// reading what the window sent to the device while its event loop runs.
#include <QApplication>
#include <QDeadlineTimer>

#include "ui/TLogMemo.h"
#include "ui/TOpenDialog.h"
#include "tests/support/modal_watchers.h"
#include "tests/support/pty_port.h"
#include "tests/support/temp_files.h"
#include "tests/common/test_data.h"

// Answers Execute with the path it was given, or cancels when it has none.
class FakeOpenDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;
    bool Execute(QWidget*) override
    {
        ++runs;
        if (answer.isEmpty())
            return false;
        FileName = answer;
        return true;
    }
    QString answer;
    int runs = 0;
};

// Reads n bytes from the device while the window's event loop goes on; gives
// up after timeoutMs and returns what arrived.
inline Bytes ReadWhileRunning(PtyDevice& device, std::size_t n, int timeoutMs = 10000)
{
    Bytes out;
    QDeadlineTimer deadline(timeoutMs);
    while (out.size() < n && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const Bytes more = device.Receive(n - out.size(), 5);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// Everything the device gets within quietMs of silence, the event loop running.
inline Bytes DrainWhileRunning(PtyDevice& device, int quietMs = 300)
{
    Bytes out;
    for (;;) {
        Bytes more = ReadWhileRunning(device, 1 << 16, quietMs);
        if (more.empty())
            return out;
        out.insert(out.end(), more.begin(), more.end());
    }
}

inline QStringList LogLines(const TLogMemo* memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
