#pragma once
// Watchers for modal dialogs: they look from the dialog's own event loop, so
// a test can read and answer a dialog that blocks the call it made.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <utility>

// Calls look with the visible modal widget every 10 ms, while it lives.
class ModalWatch : public QObject {
public:
    explicit ModalWatch(std::function<void(QWidget*)> look) : look_(std::move(look))
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible())
                look_(modal);
        });
        timer_.start();
    }
    void Stop() { timer_.stop(); }

private:
    std::function<void(QWidget*)> look_;
    QTimer timer_;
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

// Notes what each modal message box shows, runs onBox while it is still
// open, and clicks its OK button.
class BoxWatcher {
public:
    QList<SeenBox> boxes;
    std::function<void(const SeenBox&)> onBox;

private:
    void Look(QWidget* modal)
    {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Marked rather than remembered: the next box may sit at the same address.
        if (!box || box->property("seenByWatcher").toBool())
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
    ModalWatch watch_{[this](QWidget* modal) { Look(modal); }};
};

// Runs action once on the first modal dialog that match accepts.
class DialogWatcher {
public:
    DialogWatcher(std::function<bool(QDialog*)> match, std::function<void(QDialog*)> action)
        : match_(std::move(match)), action_(std::move(action))
    {
    }
    // The first modal dialog titled title.
    DialogWatcher(const QString& title, std::function<void(QDialog*)> action)
        : DialogWatcher([title](QDialog* dialog) { return dialog->windowTitle() == title; }, std::move(action))
    {
    }
    int seen = 0;

private:
    void Look(QWidget* modal)
    {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog || !match_(dialog))
            return;
        watch_.Stop();
        ++seen;
        action_(dialog);
    }
    std::function<bool(QDialog*)> match_;
    std::function<void(QDialog*)> action_;
    ModalWatch watch_{[this](QWidget* modal) { Look(modal); }};
};
