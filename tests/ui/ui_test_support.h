#pragma once
// Helpers for the window tests: a file dialog that answers by itself, a
// watcher that reads and dismisses error boxes, files in a fresh folder, and
// reading what the window sent to the device while its event loop runs.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "TOpenDialog.h"
#include "pty_device.h"

using Bytes = std::vector<std::uint8_t>;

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

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons standardButtons;
    int buttonCount = 0;
    bool operator==(const SeenBox&) const = default;
};

// The application's error box showing text: titled "Sender", error icon, one OK.
inline SeenBox ErrorBox(const QString& text)
{
    return {QStringLiteral("Sender"), text, QMessageBox::Critical, QMessageBox::Ok, 1};
}

// For QCOMPARE's report.
inline char* toString(const SeenBox& box)
{
    return qstrdup(QStringLiteral("box \"%1\" showing \"%2\", icon %3, buttons %4 (%5)")
                       .arg(box.title, box.text)
                       .arg(int(box.icon))
                       .arg(int(box.standardButtons))
                       .arg(box.buttonCount)
                       .toUtf8()
                       .constData());
}

// Watches for a modal message box, notes what it shows, runs onBox while it
// is still open, and clicks its OK button.
class BoxWatcher : public QObject {
public:
    BoxWatcher()
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &BoxWatcher::Look);
        timer_.start();
    }
    QList<SeenBox> boxes;
    std::function<void(const SeenBox&)> onBox;

private:
    void Look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Marked rather than remembered: the next box may sit at the same address.
        if (!box || !box->isVisible() || box->property("seenByWatcher").toBool())
            return;
        box->setProperty("seenByWatcher", true);
        SeenBox seen{box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                     static_cast<int>(box->buttons().size())};
        boxes << seen;
        if (onBox)
            onBox(seen);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
    QTimer timer_;
};

// Runs action once on the first modal dialog titled title, from the dialog's
// own event loop.
class DialogWatcher : public QObject {
public:
    DialogWatcher(const QString& title, std::function<void(QDialog*)> action)
        : title_(title), action_(std::move(action))
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->windowTitle() != title_)
                return;
            timer_.stop();
            ++seen;
            action_(dialog);
        });
        timer_.start();
    }
    int seen = 0;

private:
    QString title_;
    std::function<void(QDialog*)> action_;
    QTimer timer_;
};

class TempFiles {
public:
    QString Write(const QString& name, const Bytes& data) const
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
        return path;
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Bytes 0, 1, 2 ... n-1 (modulo 256).
inline Bytes Counting(std::size_t n, std::uint8_t first = 0)
{
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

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

inline QStringList LogLines(const QPlainTextEdit* memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
