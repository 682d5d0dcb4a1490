// The window on a port, for a screen reader's view of it (tests/ui/atspi_log.py):
// Sender.atspi_window PORT FILE shows the window, and sends FILE once a line
// comes on its standard input, when the reader is listening. Runs until closed.
#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

#include "tests/ui/window_fixture.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: Sender.atspi_window PORT FILE\n");
        return 2;
    }
    WindowOnPort window(QString::fromLocal8Bit(argv[1]));
    const QString file = QString::fromLocal8Bit(argv[2]);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) <= 0 || !window.dialog->answer.isEmpty()) {
            input.setEnabled(false);
            return;
        }
        window.Start(file);
    });
    return QApplication::exec();
}
