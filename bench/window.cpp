// A transfer through the real window, offscreen, against the benchmark device:
// blocks per second over the first and the last megabyte, the window thread's
// CPU time a block, and peak memory. With --no-view the same serial port and
// file sender run without the window (a view that drops everything), which
// tells what the window itself costs. With --port PATH the window sends to a
// device of its own (sender-device, say), which then reports the rate, and
// with --file PATH sends that file.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "comport/TComPort.h"
#include "sender/TFileSender.h"
#include "ui/TLogMemo.h"
#include "ui/TOpenDialog.h"
#include "ui/Unit2.h"
#include "bench/bench_device.h"
#include "protocol/protocol.h"
#include "tests/support/temp_files.h"

namespace {

class ChosenFile : public TOpenDialog {
public:
    ChosenFile(const QString& path, QObject* parent) : TOpenDialog(parent) { FileName = path; }
    bool Execute(QWidget*) override { return true; }
};

class NoView : public ITransferView {
public:
    void AppendLog(std::string_view) override {}
    void SetCaption(std::string_view) override {}
    void Repaint() override {}
};

// The serial port and the file sender without the window.
struct Bare {
    TComPort port;
    NoView view;
    TFileSender sender{port, view};
};

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bool noView = false;
    const char* port = nullptr;
    const char* file = nullptr;  // instead of one made here, of size bytes
    std::size_t size = 10u * 1000 * 1000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-view") == 0)
            noView = true;
        else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = argv[++i];
        else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc)
            file = argv[++i];
        else
            size = std::strtoul(argv[i], nullptr, 10);
    }
    if (port && noView) {
        std::fprintf(stderr, "--port needs the window: it cannot go with --no-view\n");
        return 2;
    }
    QApplication application(argc, argv);

    TempFiles dir;
    if (file)
        size = static_cast<std::size_t>(QFileInfo(QString::fromLocal8Bit(file)).size());
    const QString path = file ? QFileInfo(QString::fromLocal8Bit(file)).absoluteFilePath()
                              : dir.Write("bench.bin", Counting(size, 0, 7));

    BenchDevice device;
    const QString portName = port ? QString::fromLocal8Bit(port) : QString::fromStdString(device.Path());
    std::unique_ptr<TForm2> form;
    std::unique_ptr<Bare> bare;
    if (noView) {
        bare = std::make_unique<Bare>();
        bare->port.SetPort(portName);
        QObject::connect(&bare->port, &TComPort::OnRxChar, &bare->port,
                         [&](int count) { bare->sender.HandleReply(static_cast<std::size_t>(count)); });
    } else {
        form = std::make_unique<TForm2>();
        form->ComPort1->SetPort(portName);
        delete form->OpenDialog1;
        form->OpenDialog1 = new ChosenFile(path, form.get());
        form->show();
    }
    QApplication::processEvents();
    const double before = PeakMemoryMiB();

    if (!port)
        device.Start();
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = ThreadCpuSeconds();
    if (form)
        QTimer::singleShot(0, form->Button2, &QPushButton::click);
    else
        bare->sender.StartTransfer(QFile::encodeName(path).toStdString());
    // The device's last "N" (completion) and what the view still keeps aside.
    const std::size_t fileBlocks = (size + BlockPayload - 1) / BlockPayload;
    const int expectedLines = 4 + static_cast<int>(fileBlocks) + 2;
    auto lines = [&] { return form ? form->Memo1->lineCount() : expectedLines; };
    // A device of its own says nothing here: the sender tells, at the reply
    // that completes the transfer, and the log shows it at its next flush.
    qint64 completedAt = -1;
    if (port)
        QObject::connect(form->ComPort1, &TComPort::OnRxChar, form.get(), [&] {
            if (completedAt < 0 && form->FileSender->Completed())
                completedAt = clock.nsecsElapsed();
        });
    auto finished = [&] {
        if (!port)
            return device.Wait(0);
        return completedAt >= 0 && form->Memo1->lineText(form->Memo1->lineCount() - 1) == QLatin1String("Completed!");
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        if (finished() || clock.elapsed() > 600000)
            application.quit();
    });
    poll.start(20);
    application.exec();
    QElapsedTimer tail;
    tail.start();
    while (lines() < expectedLines && tail.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const double cpu = ThreadCpuSeconds() - cpuStart;

    if (port) {
        const bool whole = completedAt >= 0 && lines() == expectedLines;
        if (completedAt >= 0)
            seconds = static_cast<double>(completedAt) / 1e9;
        std::printf("window to %s: %zu bytes in %.3f s, %.0f bytes/s; window thread %.1f us CPU a block; "
                    "%d log lines, caption %s; peak memory %.1f MiB (%.1f MiB before the transfer)%s\n",
                    port, size, seconds, static_cast<double>(size) / seconds,
                    cpu * 1e6 / static_cast<double>(std::max<std::size_t>(fileBlocks, 1)), lines(),
                    qPrintable(form->windowTitle()), PeakMemoryMiB(), before, whole ? "" : " INCOMPLETE");
        form->close();
        return whole ? 0 : 1;
    }
    const std::size_t perMB = 1000 * 1000 / BlockPayload;
    const std::size_t blocks = device.arrivals.size();
    const bool whole = device.Wait(0) && device.faults == 0 && lines() == expectedLines;
    std::printf("%s: %zu bytes, %zu blocks in %.1f s; first MB %.0f blocks/s, last MB %.0f blocks/s, "
                "all %.0f blocks/s; window thread %.1f us CPU a block; %d log lines, caption %s; "
                "peak memory %.1f MiB (%.1f MiB before the transfer)%s\n",
                form ? "window" : "no view", size, blocks, seconds, device.Rate(0, std::min(perMB, blocks)),
                device.Rate(blocks > perMB ? blocks - perMB : 0, blocks), device.Rate(0, blocks),
                cpu * 1e6 / static_cast<double>(std::max<std::size_t>(blocks, 1)), form ? lines() : 0,
                form ? qPrintable(form->windowTitle()) : "-", PeakMemoryMiB(), before,
                whole ? "" : " INCOMPLETE");
    if (form)
        form->close();
    return whole ? 0 : 1;
}
