// A transfer through the real window, offscreen, against the benchmark device:
// blocks per second over the first and the last megabyte, and peak memory.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "TComPort.h"
#include "TOpenDialog.h"
#include "Unit2.h"
#include "bench_device.h"
#include "protocol.h"

namespace {

class ChosenFile : public TOpenDialog {
public:
    ChosenFile(const QString& path, QObject* parent) : TOpenDialog(parent) { FileName = path; }
    bool Execute(QWidget*) override { return true; }
};

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10u * 1000 * 1000;
    QApplication application(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.bin");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray data(static_cast<qsizetype>(size), '\0');
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7);
        file.write(data);
    }

    BenchDevice device;
    TForm2 form;
    form.ComPort1->SetPort(QString::fromStdString(device.Path()));
    delete form.OpenDialog1;
    form.OpenDialog1 = new ChosenFile(path, &form);
    form.show();
    QApplication::processEvents();
    const double before = PeakMemoryMiB();

    device.Start();
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = ThreadCpuSeconds();
    QTimer::singleShot(0, form.Button2, &QPushButton::click);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        if (device.Wait(0) || clock.elapsed() > 600000)
            application.quit();
    });
    poll.start(20);
    application.exec();
    // The device's last "N" (completion) and what the view still keeps aside.
    QElapsedTimer tail;
    tail.start();
    const int expectedLines = 4 + static_cast<int>(device.blocks) + 2;
    while (form.Memo1->document()->blockCount() < expectedLines && tail.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const double cpu = ThreadCpuSeconds() - cpuStart;

    const std::size_t perMB = 1000 * 1000 / BlockPayload;
    const std::size_t blocks = device.arrivals.size();
    const int lines = form.Memo1->document()->blockCount();
    const bool whole = device.Wait(0) && device.faults == 0 && lines == expectedLines;
    std::printf("window: %zu bytes, %zu blocks in %.1f s; first MB %.0f blocks/s, last MB %.0f blocks/s, "
                "all %.0f blocks/s; window thread %.1f us CPU a block; %d log lines, caption %s; peak memory %.1f MiB (%.1f MiB before the "
                "transfer)%s\n",
                size, blocks, seconds, device.Rate(0, std::min(perMB, blocks)),
                device.Rate(blocks > perMB ? blocks - perMB : 0, blocks), device.Rate(0, blocks),
                cpu * 1e6 / static_cast<double>(std::max<std::size_t>(blocks, 1)), lines,
                qPrintable(form.windowTitle()), PeakMemoryMiB(), before, whole ? "" : " INCOMPLETE");
    form.close();
    return whole ? 0 : 1;
}
