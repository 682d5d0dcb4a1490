#include "comport/TComSetupFrm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <algorithm>

#include "comport/port_list.h"
#include "comport/port_info.h"


namespace {

// Port names are told apart by case where the system does so.
const Qt::CaseSensitivity PortNameCase =
    port_system::PortNamesIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive;

// A stable name sorts right after the kernel name of the device it leads
// to, so that the two stand side by side.
QString SortKey(const QString& name)
{
    const QString folder = QString::fromStdString(port_system::StableNamesFolder());
    if (folder.isEmpty() || !name.startsWith(folder + '/'))
        return name;
    const QString device = QString::fromStdString(port_system::SystemLocation(name.toStdString()));
    return device.mid(device.lastIndexOf('/') + 1) + QChar(1) + name;
}

void SortPortNames(QStringList& names)
{
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(SortKey(a), SortKey(b), Qt::CaseInsensitive) < 0;
    });
}

QComboBox* NewList(const char* name, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    return combo;
}

// A list of a table's choices, each carrying its value, opened on current.
template <typename T, typename Q, std::size_t N>
QComboBox* NewList(const char* name, const TChoice<T, Q> (&table)[N], T current, QWidget* parent)
{
    QComboBox* combo = NewList(name, parent);
    for (const auto& choice : table)
        combo->addItem(QString::fromLatin1(choice.Label), static_cast<int>(choice.Value));
    combo->setCurrentIndex(combo->findData(static_cast<int>(current)));
    return combo;
}

template <typename T>
T ChosenIn(const QComboBox* combo)
{
    return static_cast<T>(combo->currentData().toInt());
}

}  // namespace

TComSetupFrm::TComSetupFrm(const QString& port, const TComLineSettings& settings, const QStringList& systemPorts,
                           QWidget* parent)
    : QDialog(parent), settings_(settings)
{
    setWindowTitle(QStringLiteral("Setup"));
    setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);

    // The current port stays choosable even when the system does not list it
    // (a typed path, an adapter that is out), so that "OK" keeps it.
    QStringList ports = systemPorts;
    const QString& current = port;
    if (!current.isEmpty() && !ports.contains(current, PortNameCase))
        ports << current;
    SortPortNames(ports);
    const TComLineSettings& s = settings_;

    auto* group = new QGroupBox(QStringLiteral(" Settings "), this);
    group->setObjectName(QStringLiteral("SettingsGroup"));
    portCombo_ = NewList("PortCombo", group);
    for (const QString& name : ports) {
        const int latencyMs = port_system::FtdiLatencyTimer(name.toStdString());
        portCombo_->addItem(PortLabel(name, latencyMs), name);
        if (latencyMs > 1)
            portCombo_->setItemData(portCombo_->count() - 1,
                                    QStringLiteral("Each reply waits up to %1 ms in the adapter, and a transfer "
                                                   "runs about that many times slower than at 1 ms; see README.md, "
                                                   "Windows, for the setting")
                                        .arg(latencyMs),
                                    Qt::ToolTipRole);
    }
    portCombo_->setCurrentIndex(static_cast<int>(ports.indexOf(current)));
    if (port_system::PortPathsCanBeTyped()) {
        portCombo_->setEditable(true);
        portCombo_->setInsertPolicy(QComboBox::NoInsert);
        portCombo_->setEditText(current);
    }
    baudRateCombo_ = NewList("BaudRateCombo", BaudRateChoices, s.BaudRate, group);
    dataBitsCombo_ = NewList("DataBitsCombo", DataBitsChoices, s.DataBits, group);
    stopBitsCombo_ = NewList("StopBitsCombo", StopBitsChoices, s.StopBits, group);
    parityCombo_ = NewList("ParityCombo", ParityChoices, s.Parity, group);
    flowControlCombo_ = NewList("FlowControlCombo", FlowChoices, FlowChoiceOf(s.FlowControl), group);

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
    // Each kernel name with its stable names after it: the kernel's may
    // change places at the next boot, the stable ones do not.
    QStringList names;
    for (const TPortListing& port : SystemPorts())
        for (const QString& name : QStringList{port.Name} + port.StableNames)
            if (!names.contains(name, PortNameCase))
                names << name;
    return names;
}

QString TComSetupFrm::PortLabel(const QString& name, int latencyMs)
{
    return latencyMs > 1 ? QStringLiteral("%1 (latency timer %2 ms)").arg(name).arg(latencyMs) : name;
}

// A listed port by its name, not by what the list shows; a typed one as typed.
QString TComSetupFrm::ChosenPort() const
{
    const QString text = portCombo_->currentText().trimmed();
    const int at = portCombo_->findText(text, Qt::MatchExactly);
    return at >= 0 ? portCombo_->itemData(at).toString() : text;
}

TSetupChoices TComSetupFrm::Choices() const
{
    TSetupChoices c{ChosenPort(), settings_};
    TComLineSettings& s = c.Settings;
    s.BaudRate = ChosenIn<TBaudRate>(baudRateCombo_);
    s.DataBits = ChosenIn<TDataBits>(dataBitsCombo_);
    s.StopBits = ChosenIn<TStopBits>(stopBitsCombo_);
    s.Parity = ChosenIn<TParityBits>(parityCombo_);
    s.FlowControl = WithFlowChoice(s.FlowControl, ChosenIn<TFlowChoice>(flowControlCombo_));
    return c;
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
