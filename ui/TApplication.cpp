#include "ui/TApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "ui/Unit2.h"

namespace {

QString MessageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Messages raised while a box is open, shown one after another.
bool showing = false;
QStringList waiting;
QStringList shown;

void ShowBox(const QString& title, const QString& text)
{
    // Owned by the active window, else by the main one, so that the box never
    // opens behind the program's other windows.
    QWidget* owner = QApplication::activeWindow();
    if (owner == nullptr)
        owner = Form2;
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, owner);
    // The text holds names from outside: markup in one is shown, not rendered.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

QString TApplication::TitleFromFileName(const QString& fileName)
{
    QString title = fileName.section(QLatin1Char('.'), 0, 0);
    if (title.size() > 1)
        title = title.left(1) + title.mid(1).toLower();
    return title;
}

QString TApplication::Title()
{
    return TitleFromFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString TApplication::BoxText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void TApplication::ShowError(const QString& message)
{
    const QString text = BoxText(message);
    if (showing) {
        if (!shown.contains(text) && !waiting.contains(text))
            waiting << text;
        return;
    }
    struct Showing {
        Showing() { showing = true; }
        ~Showing()
        {
            showing = false;
            shown.clear();
            waiting.clear();
        }
    } scope;
    shown = {text};
    const QString title = Title();
    for (QString next = text;;) {
        ShowBox(title, next);
        if (waiting.isEmpty())
            break;
        next = waiting.takeFirst();
        shown << next;
    }
}

void TApplication::HandleException(std::exception_ptr error)
{
    ShowError(MessageOf(error));
}
