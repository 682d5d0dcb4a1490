// The application's error handler: the box's title and text rules, and what
// happens to errors raised while a box is already open.
#include <QtTest>

#include <stdexcept>

#include "ui/TApplication.h"
#include "ui/Unit2.h"
#include "sender/errors.h"
#include "tests/ui/error_box_test.h"
#include "tests/ui/ui_test_support.h"

void ErrorBoxTest::titleFromFileName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "Sender" << "Sender";
    QTest::newRow("extension") << "Sender.exe" << "Sender";
    QTest::newRow("upper case") << "SENDER.EXE" << "Sender";
    QTest::newRow("first letter kept") << "sender.exe" << "sender";
    QTest::newRow("first full stop") << "Sender.ui_tests.bin" << "Sender";
    QTest::newRow("one letter") << "S.exe" << "S";
    QTest::newRow("no name") << ".hidden" << "";
    QTest::newRow("beyond ASCII") << "ÜBERTRAGUNG.EXE" << "Übertragung";
}

void ErrorBoxTest::titleFromFileName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QCOMPARE(TApplication::TitleFromFileName(fileName), title);
}

void ErrorBoxTest::titleOfThisRun()
{
    // This executable is Sender.ui_tests, so its boxes read as the program's.
    QCOMPARE(TApplication::Title(), QStringLiteral("Sender"));
}

void ErrorBoxTest::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("closing parenthesis") << "Unable to open com port (Error: 2)"
                                         << "Unable to open com port (Error: 2)";
    QTest::newRow("letter") << "Cannot open file \"/a b\". Permission denied"
                            << "Cannot open file \"/a b\". Permission denied.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("minus, just below") << "Value -" << "Value -";
    QTest::newRow("slash, just above") << "Folder /" << "Folder /.";
    QTest::newRow("digit") << "Error 5" << "Error 5.";
    QTest::newRow("space") << "Trailing " << "Trailing ";
    QTest::newRow("beyond ASCII") << "Zeichen ä" << "Zeichen ä.";
    QTest::newRow("empty") << "" << "";
}

void ErrorBoxTest::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(TApplication::BoxText(message), shown);
}

void ErrorBoxTest::boxShowsTheError()
{
    BoxWatcher watcher;
    TApplication::HandleException(
        std::make_exception_ptr(TransferError(ErrorKind::PortWrite, "WriteFile function failed (Error: 5)")));
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0], ErrorBox("WriteFile function failed (Error: 5)"));
}

// With no window active (the program's window behind another program's), the
// box belongs to the main window, so that it opens in front of it.
void ErrorBoxTest::boxBelongsToTheMainWindowWhenNoneIsActive()
{
    QVERIFY(QApplication::activeWindow() == nullptr);
    TForm2 form;
    Form2 = &form;
    const QWidget* owner = nullptr;
    BoxWatcher watcher;
    watcher.onBox = [&](const SeenBox&) { owner = QApplication::activeModalWidget()->parentWidget(); };
    TApplication::ShowError("No window active");
    Form2 = nullptr;
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(owner, &form);
}

void ErrorBoxTest::guardCatchesEveryKindOfError()
{
    BoxWatcher watcher;
    int before = 0;
    TApplication::Guard([] { throw std::runtime_error("plain"); }, [&] { ++before; });
    TApplication::Guard([] { throw 42; }, [&] { ++before; });
    TApplication::Guard([] {}, [&] { ++before; });
    QCOMPARE(before, 2);
    QCOMPARE(watcher.boxes.size(), 2);
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("plain."));
    QCOMPARE(watcher.boxes[1].text, QStringLiteral("Unknown error."));
}

void ErrorBoxTest::errorsWhileABoxIsOpen()
{
    BoxWatcher watcher;
    watcher.onBox = [](const SeenBox& box) {
        if (box.text != QStringLiteral("First."))
            return;
        TApplication::ShowError("First");   // the same again: already on screen
        TApplication::ShowError("Second");  // shown after this one
        TApplication::ShowError("Second");  // already waiting
        TApplication::ShowError("Third");
    };
    TApplication::ShowError("First");
    QCOMPARE(watcher.boxes.size(), 3);
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("First."));
    QCOMPARE(watcher.boxes[1].text, QStringLiteral("Second."));
    QCOMPARE(watcher.boxes[2].text, QStringLiteral("Third."));

    // Once all are dismissed, the same message gets its box again.
    watcher.onBox = nullptr;
    TApplication::ShowError("First");
    QCOMPARE(watcher.boxes.size(), 4);
}
