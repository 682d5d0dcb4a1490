// A transfer through the real window, offscreen, against the benchmark device:
// blocks per second over the first and the last megabyte, the window thread's
// CPU time a block, and peak memory. With --no-view the same serial port and
// file sender run without the window (a view that drops everything), which
// tells what the window itself costs.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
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
    const bool noView = argc > 1 && std::strcmp(argv[argc - 1], "--no-view") == 0;
    const std::size_t size = argc > 1 + noView ? std::strtoul(argv[1], nullptr, 10) : 10u * 1000 * 1000;
    QApplication application(argc, argv);

    TempFiles dir;
    const QString path = dir.Write("bench.bin", Counting(size, 0, 7));

    BenchDevice device;
    std::unique_ptr<TForm2> form;
    std::unique_ptr<Bare> bare;
    if (noView) {
        bare = std::make_unique<Bare>();
        bare->port.SetPort(QString::fromStdString(device.Path()));
        QObject::connect(&bare->port, &TComPort::OnRxChar, &bare->port,
                         [&](int count) { bare->sender.HandleReply(static_cast<std::size_t>(count)); });
    } else {
        form = std::make_unique<TForm2>();
        form->ComPort1->SetPort(QString::fromStdString(device.Path()));
        delete form->OpenDialog1;
        form->OpenDialog1 = new ChosenFile(path, form.get());
        form->show();
    }
    QApplication::processEvents();
    const double before = PeakMemoryMiB();

    device.Start();
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = ThreadCpuSeconds();
    if (form)
        QTimer::singleShot(0, form->Button2, &QPushButton::click);
    else
        bare->sender.StartTransfer(QFile::encodeName(path).toStdString());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        if (device.Wait(0) || clock.elapsed() > 600000)
            application.quit();
    });
    poll.start(20);
    application.exec();
    // The device's last "N" (completion) and what the view still keeps aside.
    const int expectedLines = 4 + static_cast<int>(device.blocks) + 2;
    auto lines = [&] { return form ? form->Memo1->lineCount() : expectedLines; };
    QElapsedTimer tail;
    tail.start();
    while (lines() < expectedLines && tail.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const double cpu = ThreadCpuSeconds() - cpuStart;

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
