#pragma once
// The settings dialog of TComPort: the port and its five line settings.
// Widgets carry object names for tests: "PortCombo", "BaudRateCombo",
// "DataBitsCombo", "StopBitsCombo", "ParityCombo", "FlowControlCombo",
// "SettingsGroup", "OkButton", "CancelButton".
#include <QDialog>
#include <QStringList>

class QComboBox;
class TComPort;

class TComSetupFrm : public QDialog {
    Q_OBJECT
public:
    // Each list opens on the port's current setting; the Port list holds the
    // ports the system reports at this moment.
    explicit TComSetupFrm(TComPort& port, QWidget* parent = nullptr);
    // The same with the given port names in place of the system's.
    TComSetupFrm(TComPort& port, const QStringList& systemPorts, QWidget* parent = nullptr);

    // Applies the choices: the port first (an open port moves to the new
    // device at once), then the other five together. An error is raised as
    // it comes, and nothing after it is applied.
    void Apply();

    // The serial ports the system reports, sorted as text without regard to case.
    static QStringList SystemPortNames();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TComPort& port_;
    QComboBox* portCombo_;
    QComboBox* baudRateCombo_;
    QComboBox* dataBitsCombo_;
    QComboBox* stopBitsCombo_;
    QComboBox* parityCombo_;
    QComboBox* flowControlCombo_;
};
