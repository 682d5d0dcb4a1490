#include "tools/device/com_port_line.h"

#include "sender/errors.h"

ComPortLine::ComPortLine(const QString& name, const TComLineSettings& settings, QObject* parent)
    : DeviceLine(parent)
{
    port_.SetPort(name);
    port_.SetLineSettings(settings);
    // Its answers are no blocks awaiting a reply: the sender's next block
    // comes when the sender sends it, and the awake wait would learn the
    // sender's turn as if it were a device's reply.
    port_.AwaitsRepliesAwake = false;
    connect(&port_, &TComPort::OnRxChar, this, &DeviceLine::ReadyRead);
    connect(&port_, &TComPort::OnDeviceLost, this, &DeviceLine::Lost);
    port_.Open();
}

QString ComPortLine::Describe() const
{
    return port_.Port();
}

std::string ComPortLine::Read()
{
    std::string bytes;
    try {
        port_.ReadStr(bytes, 1 << 16);
    } catch (const TransferError& e) {
        emit Lost(QString::fromStdString(e.what()));
        bytes.clear();
    }
    return bytes;
}

bool ComPortLine::Write(const std::string& bytes)
{
    try {
        port_.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        return true;
    } catch (const TransferError&) {
        return false;
    }
}

void ComPortLine::Close()
{
    port_.Close();
}
