#pragma once
// A window on a port of the test's choosing, its file dialog answering by
// itself, shown offscreen.
#include <QtTest>

#include <memory>

#include "TComPort.h"
#include "Unit2.h"
#include "ui_test_support.h"

struct WindowOnPort {
    // opener: where the window's files come from; the local disk by default.
    explicit WindowOnPort(const QString& port, ISourceFileOpener* opener = nullptr)
        : form(opener ? std::make_unique<TForm2>(*opener) : std::make_unique<TForm2>())
    {
        form->ComPort1->SetPort(port);
        delete form->OpenDialog1;
        dialog = new FakeOpenDialog(form.get());
        form->OpenDialog1 = dialog;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    // Presses "Start" and confirms path in the file dialog.
    void Start(const QString& path)
    {
        dialog->answer = path;
        form->Button2->click();
    }

    QStringList Log() const { return LogLines(form->Memo1); }

    TempFiles files;
    std::unique_ptr<TForm2> form;
    FakeOpenDialog* dialog = nullptr;
};
