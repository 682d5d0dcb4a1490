#pragma once
// The settings dialog of the serial port: it shows a port name and the five
// line settings, and gives back what the user chose; TComPort's
// ShowSetupDialog applies that. Widgets carry object names for tests:
// "PortCombo", "BaudRateCombo", "DataBitsCombo", "StopBitsCombo",
// "ParityCombo", "FlowControlCombo", "SettingsGroup", "OkButton", "CancelButton".
#include <QDialog>
#include <QStringList>

#include "comport/line_settings.h"

class QComboBox;

class TComSetupFrm : public QDialog {
    Q_OBJECT
public:
    // Each list opens on the given setting; the Port list holds systemPorts,
    // and port as well when the system does not list it.
    TComSetupFrm(const QString& port, const TComLineSettings& settings, const QStringList& systemPorts,
                 QWidget* parent = nullptr);

    // What the lists show now. The flow-control choice "Custom" keeps the
    // settings the dialog opened on.
    TSetupChoices Choices() const;

    // The serial ports the system reports, sorted as text without regard to case.
    static QStringList SystemPortNames();
    // What the Port list shows for a port: its name, and an FTDI adapter's
    // latency timer (in ms, -1 for none) where it holds each reply longer
    // than 1 ms ("COM3 (latency timer 16 ms)").
    static QString PortLabel(const QString& name, int latencyMs);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString ChosenPort() const;

private:
    TComLineSettings settings_;
    QComboBox* portCombo_;
    QComboBox* baudRateCombo_;
    QComboBox* dataBitsCombo_;
    QComboBox* stopBitsCombo_;
    QComboBox* parityCombo_;
    QComboBox* flowControlCombo_;
};
