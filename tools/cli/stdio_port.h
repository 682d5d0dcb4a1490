#pragma once
// `--port -`: the line a terminal program (picocom's --send-cmd, minicom's
// upload) has already opened and passed on as standard input and output.
// QSerialPort opens ports by name only, so this port works on the two
// descriptors itself, with TComPort's contract: OnRxChar never runs inside
// one of our calls or another OnRxChar (the same TDeliveryGate), and a
// hang-up is reported once as a lost line. No lock is taken: the terminal program holds it.
#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "comport/line_settings.h"
#include "sender/interfaces.h"
#include "tools/common/line_options.h"

class TStdioPort : public QObject, public ISerialPort {
    Q_OBJECT
public:
    // in and out: descriptors of the line (copies of 0 and 1), left open.
    TStdioPort(int in, int out, QObject* parent = nullptr);
    ~TStdioPort() override;  // puts the line's settings back

    // The settings that the options gave; the others stay as the terminal
    // program set them.
    void SetLineSettings(const TComLineSettings& settings, const TLineOptionsGiven& given);

    // ISerialPort. Open puts a terminal in raw mode (no echo, no CR/LF
    // changes, no signals) with the settings asked, and Close puts its old
    // settings back. A pipe or a socket is taken as it is; anything else,
    // and the program's own terminal, is refused.
    void Open() override;
    std::size_t Write(const std::uint8_t* buffer, std::size_t count) override;
    std::size_t ReadStr(std::string& str, std::size_t count) override;
    void Close() override;
    // Throws away the input waiting, in the driver and here.
    std::size_t ClearInput() override;
    bool Connected() const;
    // As TComPort::SetModemLines.
    bool SetModemLines(bool dtr, bool rts, bool active);

signals:
    void OnRxChar(int Count);
    void OnDeviceLost(const QString& message);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The name the port goes by in messages.
inline constexpr char StdioPortName[] = "- (standard input and output)";
