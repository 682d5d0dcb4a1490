#pragma once
// A window on a port of the test's choosing, its file dialog answering by
// itself, shown offscreen.
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

#include "comport/TComPort.h"
#include "sender/source_file.h"
#include "ui/Unit2.h"
#include "tests/ui/ui_test_support.h"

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

// Files from the local disk; the next read of a block first runs a hook.
class HookedFiles : public ISourceFileOpener {
public:
    std::function<void()> beforeNextRead;

    std::unique_ptr<ISourceFile> Open(const std::string& path) override
    {
        return std::make_unique<File>(disk_.Open(path), *this);
    }

private:
    class File : public ISourceFile {
    public:
        File(std::unique_ptr<ISourceFile> file, HookedFiles& owner) : file_(std::move(file)), owner_(owner) {}
        const std::string& Path() const override { return file_->Path(); }
        std::uint64_t Size() override { return file_->Size(); }
        std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n) override
        {
            if (auto hook = std::exchange(owner_.beforeNextRead, nullptr))
                hook();
            return file_->ReadAt(offset, buffer, n);
        }
        bool IsNamedBy(const std::string& path) override { return file_->IsNamedBy(path); }
        bool ChangedSinceOpen() override { return file_->ChangedSinceOpen(); }

    private:
        std::unique_ptr<ISourceFile> file_;
        HookedFiles& owner_;
    };
    SystemFileOpener disk_;
};
