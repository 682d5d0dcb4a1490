// Start-up: the application, then the main window, then the message loop
// until the main window has closed.
#include <QApplication>

#include "ui/Unit2.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("sender"));
    // A top-level Qt window has the taskbar button of its own; closing it,
    // the last window, ends the loop.
    Form2 = new TForm2;
    Form2->show();
    const int result = application.exec();
    delete Form2;
    Form2 = nullptr;
    return result;
}
