// What the window's log costs per line, in memory and in time: LINES log
// lines (and a caption each) reach the window in batches of BATCH, each batch
// shown and painted before the next. Small batches are a slow link, where the
// window paints about every line; large ones a fast link. Prints bytes a line
// and the time a line over the first and the last tenth of the lines, so a
// log that got dearer as it grows would show.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/TLogMemo.h"
#include "ui/Unit2.h"
#include "bench/bench_device.h"

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int lines = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200000;
    const int batch = argc > 2 ? std::max(1, std::atoi(argv[2])) : 27;
    QApplication application(argc, argv);
    TForm2 form;
    form.show();
    QApplication::processEvents();
    form.AppendLog("warm-up");
    form.FlushView();
    form.Memo1->repaint();
    const double before = PeakMemoryMiB();
    const int tenth = lines / 10;
    double firstTenth = 0;
    double lastTenth = 0;
    QElapsedTimer clock;
    clock.start();
    for (int done = 0; done < lines;) {
        for (int i = 0; i < batch && done < lines; ++i, ++done) {
            form.AppendLog("Received N");
            form.SetCaption(std::to_string(done) + "/" + std::to_string(lines));
            form.Repaint();
            if (done + 1 == tenth)
                firstTenth = static_cast<double>(clock.nsecsElapsed());
            if (done + 1 == lines - tenth)
                lastTenth = static_cast<double>(clock.nsecsElapsed());
        }
        form.FlushView();
        form.Memo1->repaint();
        // What the window's event loop would do between two flushes: a
        // scroll bar's range change, say, is handled through the queue.
        QCoreApplication::sendPostedEvents();
    }
    lastTenth = static_cast<double>(clock.nsecsElapsed()) - lastTenth;
    const double grown = PeakMemoryMiB() - before;
    std::printf("log: %d lines in batches of %d: %.1f MiB, %.0f bytes a line; %.2f us a line over the first "
                "tenth, %.2f us over the last\n",
                lines, batch, grown, grown * 1024 * 1024 / lines, firstTenth / 1000 / tenth, lastTenth / 1000 / tenth);
    return 0;
}
