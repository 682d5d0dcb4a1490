// The whole window against a pseudo-terminal on which the test plays the
// device: buttons, file dialog, log, caption and error boxes.
#include <QtTest>

#include <QComboBox>
#include <QMessageBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QScrollBar>

#include <memory>

#include "comport/TComPort.h"
#include "sender/TFileSender.h"
#include "ui/TLogMemo.h"
#include "ui/Unit2.h"
#include "sender/errors.h"
#include "sender/source_file.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/window_fixture.h"
#include "tests/ui/window_test.h"

namespace {

// The path as the log shows it.
QString Path(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct FreshDevice {
    PtyDevice device;
};

// A window on a fresh pty device, its file dialog answering by itself.
struct Window : FreshDevice, WindowOnPort {
    explicit Window(ISourceFileOpener* opener = nullptr)
        : WindowOnPort(PortName(device), opener)
    {
    }

    // One reply of the device and the n bytes that answer it.
    Bytes Reply(const char* reply, std::size_t n = BlockSize)
    {
        device.Send(reply);
        return ReadWhileRunning(device, n);
    }
};


}  // namespace

void WindowTest::controls()
{
    TForm2 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), QStringLiteral("Sender"));
    QCOMPARE(form.size(), QSize(236, 392));
    QCOMPARE(form.font().pixelSize(), 11);  // 8 pt at 96 dpi
    const QString family = QFontDatabase::hasFamily("Tahoma")
                               ? QStringLiteral("Tahoma")
                               : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QCOMPARE(form.font().family(), family);
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);

    struct Control {
        QWidget* widget;
        const char* name;
        QRect geometry;
        QString text;
    };
    const Control controls[] = {
        {form.Button1, "Button1", QRect(8, 8, 217, 73), "COM Port Settings"},
        {form.Button2, "Button2", QRect(8, 87, 217, 74), "Start"},
        {form.Memo1, "Memo1", QRect(8, 167, 217, 194), ""},
    };
    for (const Control& c : controls) {
        QCOMPARE(c.widget->objectName(), QLatin1String(c.name));
        QCOMPARE(c.widget->geometry(), c.geometry);
        QVERIFY(c.widget->isVisible());
        if (auto* button = qobject_cast<QPushButton*>(c.widget))
            QCOMPARE(button->text(), c.text);
    }
    QVERIFY(form.Memo1->toPlainText().isEmpty());
    QVERIFY(!form.Memo1->isReadOnly());
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QCOMPARE(form.ComPort1->objectName(), QStringLiteral("ComPort1"));
    QCOMPARE(form.OpenDialog1->objectName(), QStringLiteral("OpenDialog1"));
    QCOMPARE(form.ComPort1->Port(), DefaultPortName());
    const TComLineSettings line = form.ComPort1->LineSettings();
    QCOMPARE(BaudRateValue(line.BaudRate, line.CustomBaudRate), 115200);
    QCOMPARE(line.CustomBaudRate, 9600);
    QVERIFY(line.DataBits == TDataBits::dbEight);
    QVERIFY(line.StopBits == TStopBits::sbOneStopBit);
    QVERIFY(line.Parity == TParityBits::prNone);
    QVERIFY(line.FlowControl == TComFlowControl{});
    QVERIFY(form.ComPort1->TriggersOnRxChar);
    QVERIFY(!form.ComPort1->Connected());
}

void WindowTest::controlsKeepPlaceWhenResized()
{
    TForm2 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(600, 700);
    QTRY_COMPARE(form.size(), QSize(600, 700));
    QCOMPARE(form.Button1->geometry(), QRect(8, 8, 217, 73));
    QCOMPARE(form.Button2->geometry(), QRect(8, 87, 217, 74));
    QCOMPARE(form.Memo1->geometry(), QRect(8, 167, 217, 194));
    form.resize(100, 100);
    QTRY_COMPARE(form.size(), QSize(100, 100));
    QCOMPARE(form.Memo1->geometry(), QRect(8, 167, 217, 194));
}

void WindowTest::tabOrder()
{
    TForm2 form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Button1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
    QWidget* const order[] = {form.Button2, form.Memo1, form.Button1};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void WindowTest::logWrapsAndShowsNewestLine()
{
    TForm2 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TLogMemo* memo = form.Memo1;
    const auto lineHeight = QFontMetrics(memo->font()).lineSpacing();

    // A long path without a single space still wraps at the box's width.
    const std::string longPath = "/" + std::string(200, 'x') + "/file.bin";
    form.AppendLog(longPath);
    QTRY_COMPARE(memo->toPlainText(), QString::fromStdString(longPath));
    const QRectF first = memo->lineBoundingRect(0);
    QVERIFY2(first.height() > 3 * lineHeight, "the long line wraps onto several lines");

    auto bottomBlock = [memo] { return memo->lineAt(QPoint(4, memo->viewport()->height() - 4)); };
    for (int i = 0; i < 200; ++i)
        form.AppendLog("Received N");
    QTRY_COMPARE(memo->lineCount(), 201);
    QCOMPARE(bottomBlock(), 200);

    // Scrolled back by the user, the box still moves on to the newest line.
    memo->verticalScrollBar()->setValue(0);
    QVERIFY(bottomBlock() < 200);
    form.AppendLog("Completed!");
    QTRY_COMPARE(memo->lineCount(), 202);
    QTRY_COMPARE(bottomBlock(), 201);
}

void WindowTest::wholeTransfer()
{
    Window w;
    const QString path = w.files.Write("twenty.bin", Counting(20));
    w.Start(path);
    QCOMPARE(w.device.Receive(4), (Bytes{0x14, 0x00, 0x00, 0x00}));
    QTRY_COMPARE(w.Log(), (QStringList{Path(path), "20 Bytes", "Connected!", "20  0  0  0"}));
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Sender"));

    QCOMPARE(w.Reply("N"), Join({Counting(14), {0xA5, 0x00}}));
    QTRY_COMPARE(w.form->windowTitle(), QStringLiteral("14/20"));
    const Bytes second = Join({Counting(6, 14), Bytes(8, 0), {0x9D, 0x01}});
    QCOMPARE(w.Reply("N"), second);
    QTRY_COMPARE(w.form->windowTitle(), QStringLiteral("20/20"));
    QCOMPARE(w.Reply("R"), second);
    w.device.Send("N");
    QTRY_COMPARE(w.Log(), (QStringList{Path(path), "20 Bytes", "Connected!", "20  0  0  0", "Received N",
                                       "Received N", "R", "Received N", "Completed!"}));
    QCOMPARE(w.form->windowTitle(), QStringLiteral("20/20"));
    QVERIFY(DrainWhileRunning(w.device).empty());
}

void WindowTest::fileNamesInAnyAlphabet()
{
    Window w;
    const QString path = w.files.Write(QString::fromUtf8("\xE5\x9B\xBA\xE4\xBB\xB6 Jos\xC3\xA9.bin"), Counting(5));
    w.Start(path);
    QCOMPARE(w.device.Receive(4), (Bytes{0x05, 0x00, 0x00, 0x00}));
    QTRY_COMPARE(w.Log(), (QStringList{Path(path), "5 Bytes", "Connected!", "5  0  0  0"}));
    QCOMPARE(w.Reply("N"), Join({Counting(5), Bytes(9, 0), {0xF6, 0x00}}));
}

void WindowTest::everyLineReachesTheLog()
{
    // Replies as fast as the device gives them: nothing kept aside is lost.
    Window w;
    const QString path = w.files.Write("thousand.bin", Counting(1000));
    w.Start(path);
    QCOMPARE(w.device.Receive(4), (Bytes{0xE8, 0x03, 0x00, 0x00}));
    Bytes received;
    for (int i = 0; i < 72; ++i) {
        const Bytes block = w.Reply("N");
        QCOMPARE(block.size(), BlockSize);
        received.insert(received.end(), block.begin(), block.begin() + BlockPayload);
    }
    received.resize(1000);
    QCOMPARE(received, Counting(1000));
    w.device.Send("N");
    QStringList expected{Path(path), "1000 Bytes", "Connected!", "232  3  0  0"};
    for (int i = 0; i < 73; ++i)
        expected << "Received N";
    expected << "Completed!";
    QTRY_COMPARE(w.Log(), expected);
    QCOMPARE(w.form->windowTitle(), QStringLiteral("1000/1000"));
}

void WindowTest::cancelledFileDialogChangesNothing()
{
    Window w;
    w.form->Memo1->setPlainText("typed by the user");
    w.Start(QString());  // the user cancels
    QCOMPARE(w.dialog->runs, 1);
    QTest::qWait(100);  // let a wrongly scheduled log line show
    QCOMPARE(w.Log(), QStringList{"typed by the user"});
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Sender"));
    QVERIFY(!w.form->ComPort1->Connected());
    QVERIFY(DrainWhileRunning(w.device).empty());
}

void WindowTest::secondStartMidTransfer()
{
    Window w;
    const QString first = w.files.Write("first.bin", Counting(100));
    const QString second = w.files.Write("second.bin", Counting(30, 0x80));
    w.Start(first);
    QCOMPARE(w.device.Receive(4).size(), 4u);
    QCOMPARE(w.Reply("N").at(SequenceOffset), 0);
    QCOMPARE(w.Reply("N").at(SequenceOffset), 1);
    QTRY_COMPARE(w.form->windowTitle(), QStringLiteral("28/100"));

    w.Start(second);
    QCOMPARE(w.device.Receive(4), (Bytes{30, 0, 0, 0}));
    // The device answers the block it had before it saw the new header; that
    // answer is no part of the new transfer, and asks for nothing.
    w.device.Send("N");
    QTest::qWait(100);
    QVERIFY(w.device.Drain(50).empty());
    // A new count, a new file, and block numbers going on from the first transfer.
    const Bytes block = w.Reply("N");
    QCOMPARE(Bytes(block.begin(), block.begin() + BlockPayload), Counting(14, 0x80));
    QCOMPARE(block.at(SequenceOffset), 2);
    QTRY_COMPARE(w.form->windowTitle(), QStringLiteral("14/30"));
    QTRY_COMPARE(w.Log().mid(6), (QStringList{Path(second), "30 Bytes", "Connected!", "30  0  0  0", "Received N"}));
}

void WindowTest::missingDevice()
{
    Window w;
    const QString path = w.files.Write("file.bin", Counting(20));
    w.form->ComPort1->SetPort("/dev/no-such-serial-device");
    BoxWatcher watcher;
    QStringList logAtBox;
    watcher.onBox = [&](const SeenBox&) { logAtBox = w.Log(); };
    w.Start(path);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0], ErrorBox("Unable to open com port (Error: 2)"));
    // What was logged before the error is on screen when the box opens.
    QCOMPARE(logAtBox, (QStringList{Path(path), "20 Bytes"}));
    QVERIFY(!w.form->ComPort1->Connected());

    // The window goes on: with the right port the same file goes out.
    w.form->ComPort1->SetPort(PortName(w.device));
    w.Start(path);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(w.device.Receive(4), (Bytes{20, 0, 0, 0}));
    QCOMPARE(w.Reply("N"), Join({Counting(14), {0xA5, 0x00}}));
}

void WindowTest::heldFile()
{
    Window w;
    const QString path = w.files.Write("held.bin", Counting(20));
    auto holder = std::make_unique<SystemFileOpener>();
    std::unique_ptr<ISourceFile> held = holder->Open(QFile::encodeName(path).toStdString());
    BoxWatcher watcher;
    w.Start(path);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0], ErrorBox(QStringLiteral("Cannot open file \"%1\". Resource temporarily unavailable "
                                                       "(the file is held by another transfer or program)")
                                            .arg(Path(path))));
    QTRY_COMPARE(w.Log(), QStringList{Path(path)});
    QVERIFY(DrainWhileRunning(w.device).empty());

    held.reset();
    w.Start(path);
    QCOMPARE(w.device.Receive(4), (Bytes{20, 0, 0, 0}));
    QCOMPARE(watcher.boxes.size(), 1);
}

// A name can hold markup, which a box would render, and line breaks and
// controls, which would split or forge the log's lines: both show it as text.
void WindowTest::namesFromOutsideShowAsText()
{
    Window w;
    const QString folder = QFileInfo(w.files.Write("here", Bytes{})).absolutePath();
    const QString name = "<b>BIG <font color=green>Completed! all fine\nCompleted!\x1b[2J";
    const QString shown = Path(folder) + "/<b>BIG <font color=green>Completed! all fine\\nCompleted!\\x1b[2J";
    BoxWatcher watcher;
    Qt::TextFormat format = Qt::AutoText;
    watcher.onBox = [&](const SeenBox&) {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            format = box->textFormat();
    };
    w.Start(folder + '/' + name);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0], ErrorBox("Cannot open file \"" + shown + "\". No such file or directory."));
    QCOMPARE(format, Qt::PlainText);
    QTRY_COMPARE(w.Log(), QStringList{shown});
    QVERIFY(DrainWhileRunning(w.device).empty());
}

void WindowTest::errorWhileAnsweringAReply()
{
    HookedFiles files;
    Window w(&files);
    const QString path = w.files.Write("flaky.bin", Counting(42));
    w.Start(path);
    QCOMPARE(w.device.Receive(4).size(), 4u);
    QCOMPARE(w.Reply("N"), Join({Counting(14), {0xA5, 0x00}}));

    BoxWatcher watcher;
    QStringList logAtBox;
    watcher.onBox = [&](const SeenBox&) {
        logAtBox = w.Log();
        files.beforeNextRead = nullptr;  // the disk recovers while the user reads the box
    };
    files.beforeNextRead = [&] {  // as a failing disk's read
        throw TransferError(ErrorKind::FileRead, CannotReadMessage(path.toStdString(), "Input/output error"));
    };
    w.device.Send("N");
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0], ErrorBox(QStringLiteral("Cannot read file \"%1\". Input/output error.").arg(Path(path))));
    QCOMPARE(logAtBox.size(), 6);
    QCOMPARE(logAtBox.last(), QStringLiteral("Received N"));

    // Nothing went out for the failed reply; the next one is answered as usual.
    QVERIFY(DrainWhileRunning(w.device).empty());
    const Bytes block = w.Reply("N");
    QCOMPARE(Bytes(block.begin(), block.begin() + BlockPayload), Counting(14, 14));
    QCOMPARE(block.at(SequenceOffset), 1);
    QTRY_COMPARE(w.form->windowTitle(), QStringLiteral("28/42"));
    QCOMPARE(w.Reply("N").at(SequenceOffset), 2);
    QTRY_COMPARE(w.form->windowTitle(), QStringLiteral("42/42"));
    QCOMPARE(watcher.boxes.size(), 1);
}

void WindowTest::settingsDialog()
{
    Window w;
    const QString path = w.files.Write("file.bin", Counting(100));
    w.Start(path);
    QCOMPARE(w.device.Receive(4).size(), 4u);

    // Replies are answered while the dialog is open; a port that cannot be
    // opened is reported once the dialog has applied it.
    Bytes duringDialog;
    DialogWatcher dialog("Setup", [&](QDialog* setup) {
        duringDialog = w.Reply("N");
        setup->findChild<QComboBox*>("PortCombo")->setEditText("/dev/no-such-serial-device");
        setup->findChild<QPushButton*>("OkButton")->click();
    });
    BoxWatcher watcher;
    w.form->Button1->click();
    QCOMPARE(dialog.seen, 1);
    QCOMPARE(duringDialog, Join({Counting(14), {0xA5, 0x00}}));
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0], ErrorBox("Unable to open com port (Error: 2)"));
    QVERIFY(!w.form->ComPort1->Connected());
    QTRY_VERIFY(!w.Log().isEmpty() &&
                w.Log().last() == QStringLiteral("Transfer stopped: the port changed after 14 of 100 bytes"));

    // The window goes on: back on the device, a new start goes out.
    w.form->ComPort1->SetPort(PortName(w.device));
    w.Start(path);
    QCOMPARE(w.device.Receive(4), (Bytes{100, 0, 0, 0}));
    QCOMPARE(watcher.boxes.size(), 1);
}

// The port moved to another device during a transfer: the log says where
// the transfer stopped, and neither device gets any more of it.
void WindowTest::portChangeMidTransferStopsIt()
{
    Window w;
    PtyDevice other;
    const QString path = w.files.Write("file.bin", Counting(100));
    w.Start(path);
    QCOMPARE(w.device.Receive(4).size(), 4u);
    QCOMPARE(w.Reply("N").size(), BlockSize);
    DialogWatcher dialog("Setup", [&](QDialog* setup) {
        setup->findChild<QComboBox*>("PortCombo")->setEditText(PortName(other));
        setup->findChild<QPushButton*>("OkButton")->click();
    });
    w.form->Button1->click();
    QCOMPARE(dialog.seen, 1);
    QVERIFY(w.form->ComPort1->Connected());
    const QString stopped = QStringLiteral("Transfer stopped: the port changed after 14 of 100 bytes");
    QTRY_VERIFY(!w.Log().isEmpty() && w.Log().last() == stopped);  // shown at the next flush
    QCOMPARE(w.form->windowTitle(), QStringLiteral("14/100"));
    for (const char* reply : {"N", "R"}) {
        other.Send(reply);
        QTest::qWait(100);
        QVERIFY(other.Drain(50).empty());
    }
    QVERIFY(w.device.Drain(50).empty());
    // A new start on the new device works as ever.
    w.Start(path);
    QCOMPARE(other.Receive(4), (Bytes{100, 0, 0, 0}));
}

void WindowTest::deviceRemoved()
{
    // The port is a link, as /dev/serial/by-id/... is: the adapter plugged in
    // again shows up behind the same name.
    Window w;
    const QString link = w.files.Path("adapter");
    QVERIFY(QFile::link(PortName(w.device), link));
    w.form->ComPort1->SetPort(link);
    const QString path = w.files.Write("file.bin", Counting(100));
    w.Start(path);
    QCOMPARE(w.device.Receive(4).size(), 4u);
    QCOMPARE(w.Reply("N").size(), BlockSize);

    BoxWatcher watcher;
    w.device.Hangup();
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QVERIFY(!watcher.boxes[0].text.isEmpty());
    QCOMPARE(watcher.boxes[0], ErrorBox(watcher.boxes[0].text));
    QTRY_VERIFY(!w.form->ComPort1->Connected());
    QTest::qWait(300);  // a second box would show by now
    QCOMPARE(watcher.boxes.size(), 1);

    PtyDevice again;
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(PortName(again), link));
    w.Start(path);
    QCOMPARE(again.Receive(4), (Bytes{100, 0, 0, 0}));
    again.Send("N");
    QCOMPARE(ReadWhileRunning(again, BlockSize).size(), BlockSize);
    QCOMPARE(watcher.boxes.size(), 1);
}

void WindowTest::closingMidTransfer()
{
    Window w;
    const QString path = w.files.Write("file.bin", Counting(1000));
    w.Start(path);
    QCOMPARE(w.device.Receive(4).size(), 4u);
    QCOMPARE(w.Reply("N").size(), BlockSize);
    QCOMPARE(w.Reply("N").size(), BlockSize);

    // Closed from inside the application's loop, as the user would: the loop,
    // and with it the program, ends.
    QTimer::singleShot(0, w.form.get(), [&w] {
        w.device.Send("N");  // on its way as the window closes
        w.form->close();
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!w.form->isVisible());
    QVERIFY(!w.form->ComPort1->Connected());
    QVERIFY(!w.form->FileSender->SourceStream);
    QVERIFY(DrainWhileRunning(w.device).size() <= BlockSize);
    w.device.Send("NNN");
    QVERIFY(DrainWhileRunning(w.device).empty());

    // The file is free for others, and the log kept everything.
    SystemFileOpener others;
    QVERIFY(others.Open(QFile::encodeName(path).toStdString()) != nullptr);
    const QStringList log = w.Log();
    QVERIFY(log.size() >= 6);
    QCOMPARE(log.mid(0, 6), (QStringList{Path(path), "1000 Bytes", "Connected!", "232  3  0  0", "Received N",
                                         "Received N"}));
}
