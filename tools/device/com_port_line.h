#pragma once
// A real serial port as the device's line, for two adapters joined by a
// null-modem cable.
#include "comport/TComPort.h"
#include "tools/device/device_line.h"

class ComPortLine : public DeviceLine {
    Q_OBJECT
public:
    // Opens the port; throws TransferError when it cannot.
    ComPortLine(const QString& name, const TComLineSettings& settings, QObject* parent = nullptr);

    QString Describe() const override;
    std::string Read() override;
    bool Write(const std::string& bytes) override;
    void Close() override;

private:
    TComPort port_;
};
