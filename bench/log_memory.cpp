// What the window's log costs per line: LINES log lines reach the window in
// batches of BATCH, each batch shown and painted before the next, as when a
// slow link lets the window paint about every line. Prints bytes per line.
#include <QApplication>
#include <QPlainTextEdit>

#include <cstdio>
#include <cstdlib>

#include "Unit2.h"
#include "bench_device.h"

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int lines = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int batch = argc > 2 ? std::max(1, std::atoi(argv[2])) : 27;
    QApplication application(argc, argv);
    TForm2 form;
    form.show();
    QApplication::processEvents();
    form.AppendLog("warm-up");
    form.FlushView();
    form.Memo1->repaint();
    const double before = PeakMemoryMiB();
    for (int done = 0; done < lines;) {
        for (int i = 0; i < batch && done < lines; ++i, ++done)
            form.AppendLog("Received N");
        form.FlushView();
        form.Memo1->repaint();
    }
    const double grown = PeakMemoryMiB() - before;
    std::printf("log: %d lines in batches of %d: %.1f MiB, %.0f bytes a line\n", lines, batch, grown,
                grown * 1024 * 1024 / lines);
    return 0;
}
