#include "ui/Unit2.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QPushButton>
#include <QScrollBar>

#include "ui/TApplication.h"
#include "comport/TComPort.h"
#include "sender/TFileSender.h"
#include "ui/TLogMemo.h"
#include "ui/TOpenDialog.h"

TForm2* Form2 = nullptr;

namespace {

// How often kept-aside log lines and caption reach the screen: often enough to
// look live, rarely enough that painting costs the line nothing.
constexpr int FlushIntervalMs = 40;

QFont WindowFont()
{
    QFont font = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // 8 pt at 96 dpi, a character height of 11 px: given in pixels, so that
    // it keeps to the window's pixel geometry whatever dpi the system claims
    // (Qt scales both alike on a high-density screen).
    font.setPixelSize(11);
    return font;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : TForm2(static_cast<ISourceFileOpener*>(nullptr), parent) {}

TForm2::TForm2(ISourceFileOpener& files, QWidget* parent) : TForm2(&files, parent) {}

TForm2::TForm2(ISourceFileOpener* files, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Sender"));
    // The installed theme's icon when there is one, else the same drawing built in.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("sender"), QIcon(QStringLiteral(":/sender.svg"))));
    resize(236, 392);
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // No layout: the controls keep their places and sizes when the window is resized.
    Button1 = MakeButton(this, "Button1", QStringLiteral("COM Port Settings"), QRect(8, 8, 217, 73));
    Button2 = MakeButton(this, "Button2", QStringLiteral("Start"), QRect(8, 87, 217, 74));

    // Wraps at its width, a long path too; Tab moves on to the next control.
    // Undo takes back the user's own edits, never the appended lines.
    Memo1 = new TLogMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 167, 217, 194);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Memo1);

    ComPort1 = new TComPort(this);
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    ComPort1->SetPort(DefaultPortName());
    TComLineSettings line;
    line.BaudRate = TBaudRate::br115200;
    line.CustomBaudRate = 9600;
    line.DataBits = TDataBits::dbEight;
    line.StopBits = TStopBits::sbOneStopBit;
    line.Parity = TParityBits::prNone;
    line.FlowControl = TComFlowControl{};  // no handshake, DTR and RTS inactive
    ComPort1->SetLineSettings(line);
    ComPort1->TriggersOnRxChar = true;

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

    FileSender = files ? std::make_unique<TFileSender>(*ComPort1, *this, *files)
                       : std::make_unique<TFileSender>(*ComPort1, *this);

    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(FlushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &TForm2::FlushView);

    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(ComPort1, &TComPort::OnRxChar, this,
            [this](int count) { Guarded([this, count] { ComPort1RxChar(count); }); });
    // Queued: the box opens after the port has finished closing itself.
    connect(ComPort1, &TComPort::OnDeviceLost, this, &TForm2::ComPort1DeviceLost, Qt::QueuedConnection);
}

TForm2::~TForm2() = default;

template <class Handler>
void TForm2::Guarded(Handler handler)
{
    TApplication::Guard(handler, [this] { FlushView(); });
}

void TForm2::Button1Click()
{
    // A new port takes the connection at once; a transfer running on the old
    // one cannot go on, and the log says so, whether or not the new one opens.
    const QString before = ComPort1->Port();
    const bool wasOpen = ComPort1->Connected();
    const auto noteMove = [&] {
        if (wasOpen && ComPort1->Port() != before)
            FileSender->PortChanged();
    };
    try {
        ComPort1->ShowSetupDialog();
    } catch (...) {
        noteMove();
        throw;
    }
    noteMove();
}

void TForm2::Button2Click()
{
    // UTF-8 on every system: the file system's own encoding under Qt 6 on
    // POSIX, and what the sender widens for CreateFileW on Windows, so that
    // any alphabet opens, and shows in the log, as the user sees it.
    if (OpenDialog1->Execute(this))
        FileSender->StartTransfer(QDir::toNativeSeparators(OpenDialog1->FileName).toStdString());
}

void TForm2::ComPort1RxChar(int Count)
{
    FileSender->HandleReply(static_cast<std::size_t>(Count));
}

void TForm2::FormClose()
{
    FileSender->CloseTransfer();
}

void TForm2::ComPort1DeviceLost(const QString& message)
{
    Guarded([this, &message] {
        FlushView();
        TApplication::ShowError(message);
    });
}

void TForm2::closeEvent(QCloseEvent* event)
{
    Guarded([this] { FormClose(); });
    FlushView();
    event->accept();
}

void TForm2::AppendLog(std::string_view line)
{
    if (pendingLines_++ > 0)
        pendingLog_ += '\n';
    pendingLog_ += line;
    ScheduleFlush();
}

void TForm2::SetCaption(std::string_view caption)
{
    pendingCaption_.assign(caption);
    captionChanged_ = true;
    ScheduleFlush();
}

// The sender asks for this just after a block went out, when the reply is
// furthest off: a flush nearly due is done now, rather than when its drawing
// may keep a reply waiting.
void TForm2::Repaint()
{
    repaintAsked_ = true;
    if (flushScheduled_ && sinceFlush_.isValid() && sinceFlush_.elapsed() >= FlushIntervalMs * 3 / 4)
        FlushView();
    else
        ScheduleFlush();
}

void TForm2::ScheduleFlush()
{
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    flushTimer_.start();
}

void TForm2::FlushView()
{
    flushScheduled_ = false;
    flushTimer_.stop();
    sinceFlush_.start();
    if (pendingLines_ > 0) {
        // One insertion for the whole batch; only the visible lines are laid out.
        Memo1->appendLines(pendingLog_);
        pendingLog_.clear();
        pendingLines_ = 0;
        QScrollBar* bar = Memo1->verticalScrollBar();
        bar->setValue(bar->maximum());  // the newest line, even after the user scrolled
    }
    if (captionChanged_) {
        setWindowTitle(QString::fromUtf8(pendingCaption_.data(), static_cast<qsizetype>(pendingCaption_.size())));
        captionChanged_ = false;
    }
    if (repaintAsked_) {
        update();
        repaintAsked_ = false;
    }
}
