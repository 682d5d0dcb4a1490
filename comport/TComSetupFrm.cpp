#include "TComSetupFrm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <algorithm>

#include "TComPort.h"

namespace {

// Port names are told apart by case where the system does so.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity PortNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity PortNameCase = Qt::CaseSensitive;
#endif

const QString Hardware = QStringLiteral("Hardware");
const QString Software = QStringLiteral("Software");
const QString NoFlow = QStringLiteral("None");
const QString CustomFlow = QStringLiteral("Custom");

void SortPortNames(QStringList& names)
{
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

// The choice that a combination of the flow-control settings shows.
QString FlowControlChoice(const TComFlowControl& f)
{
    const bool xon = f.XonXoffOut && f.XonXoffIn;
    const bool noXon = !f.XonXoffOut && !f.XonXoffIn;
    if (f.OutCTSFlow && f.ControlRTS == TRTSFlowControl::rtsHandshake && noXon)
        return Hardware;
    if (!f.OutCTSFlow && f.ControlRTS == TRTSFlowControl::rtsDisable && xon)
        return Software;
    if (!f.OutCTSFlow && f.ControlRTS == TRTSFlowControl::rtsDisable && noXon)
        return NoFlow;
    return CustomFlow;
}

// What a choice makes of the settings; "Custom" leaves them as they are,
// and DTR and DSR are no part of the choice.
TComFlowControl WithFlowControlChoice(TComFlowControl f, const QString& choice)
{
    if (choice == CustomFlow)
        return f;
    f.OutCTSFlow = choice == Hardware;
    f.ControlRTS = choice == Hardware ? TRTSFlowControl::rtsHandshake : TRTSFlowControl::rtsDisable;
    f.XonXoffOut = f.XonXoffIn = choice == Software;
    return f;
}

QComboBox* NewList(const char* name, const QStringList& items, int current, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    combo->setCurrentIndex(current);
    return combo;
}

}  // namespace

TComSetupFrm::TComSetupFrm(TComPort& port, QWidget* parent) : TComSetupFrm(port, SystemPortNames(), parent) {}

TComSetupFrm::TComSetupFrm(TComPort& port, const QStringList& systemPorts, QWidget* parent)
    : QDialog(parent), port_(port)
{
    setWindowTitle(QStringLiteral("Setup"));
    setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);

    // The current port stays choosable even when the system does not list it
    // (a typed path, an adapter that is out), so that "OK" keeps it.
    QStringList ports = systemPorts;
    const QString current = port.Port();
    if (!current.isEmpty() && !ports.contains(current, PortNameCase))
        ports << current;
    SortPortNames(ports);
    const TComLineSettings s = port.LineSettings();

    auto* group = new QGroupBox(QStringLiteral(" Settings "), this);
    group->setObjectName(QStringLiteral("SettingsGroup"));
    portCombo_ = NewList("PortCombo", ports, static_cast<int>(ports.indexOf(current)), group);
#ifndef Q_OS_WIN
    // Any device path can be a serial line here (a pseudo-terminal, a link
    // under /dev/serial/by-id): one may be typed.
    portCombo_->setEditable(true);
    portCombo_->setInsertPolicy(QComboBox::NoInsert);
    portCombo_->setEditText(current);
#endif
    baudRateCombo_ = NewList("BaudRateCombo",
                             {QStringLiteral("Custom"), QStringLiteral("110"), QStringLiteral("300"),
                              QStringLiteral("600"), QStringLiteral("1200"), QStringLiteral("2400"),
                              QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"),
                              QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("56000"),
                              QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("128000"),
                              QStringLiteral("256000")},
                             static_cast<int>(s.BaudRate), group);
    dataBitsCombo_ = NewList("DataBitsCombo", {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                               QStringLiteral("8")},
                             static_cast<int>(s.DataBits), group);
    stopBitsCombo_ = NewList("StopBitsCombo", {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")},
                             static_cast<int>(s.StopBits), group);
    parityCombo_ = NewList("ParityCombo", {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                           QStringLiteral("Mark"), QStringLiteral("Space")},
                           static_cast<int>(s.Parity), group);
    const QStringList flowChoices{Hardware, Software, NoFlow, CustomFlow};
    flowControlCombo_ = NewList("FlowControlCombo", flowChoices,
                                static_cast<int>(flowChoices.indexOf(FlowControlChoice(s.FlowControl))), group);

    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Port"), portCombo_);
    form->addRow(QStringLiteral("Baud rate"), baudRateCombo_);
    form->addRow(QStringLiteral("Data bits"), dataBitsCombo_);
    form->addRow(QStringLiteral("Stop bits"), stopBitsCombo_);
    form->addRow(QStringLiteral("Parity"), parityCombo_);
    form->addRow(QStringLiteral("Flow control"), flowControlCombo_);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border
}

QStringList TComSetupFrm::SystemPortNames()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (!names.contains(info.portName(), PortNameCase))
            names << info.portName();
    SortPortNames(names);
    return names;
}

void TComSetupFrm::Apply()
{
    // An empty name would leave no device to open: the port stays as it is.
    const QString name = portCombo_->currentText().trimmed();
    if (!name.isEmpty())
        port_.SetPort(name);
    TComLineSettings s = port_.LineSettings();
    s.BaudRate = static_cast<TBaudRate>(baudRateCombo_->currentIndex());
    s.DataBits = static_cast<TDataBits>(dataBitsCombo_->currentIndex());
    s.StopBits = static_cast<TStopBits>(stopBitsCombo_->currentIndex());
    s.Parity = static_cast<TParityBits>(parityCombo_->currentIndex());
    s.FlowControl = WithFlowControlChoice(s.FlowControl, flowControlCombo_->currentText());
    port_.SetLineSettings(s);
}

void TComSetupFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
}
