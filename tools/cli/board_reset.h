#pragma once
// --reset: a board's auto-reset pulse on DTR and/or RTS when the port opens,
// before the header, so that the file reaches its bootloader. The start then
// empties the input, and with it what the board printed meanwhile.
#include <chrono>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "sender/interfaces.h"

struct TResetPulse {
    bool dtr = false, rts = false;
    std::chrono::milliseconds hold{100};  // the lines held active
    std::chrono::milliseconds wait{250};  // then released, for the bootloader to start
};

// The words --reset takes, and the pulse each means; none for another word.
QStringList ResetWords();
std::optional<TResetPulse> ResetPulseFor(const QString& word);

// Moves the lines asked to the active state or back; false where the port
// has no modem lines.
using TModemLines = std::function<bool(bool dtr, bool rts, bool active)>;

// A port whose every Open pulses the lines once the inner port is open.
class TResettingPort : public ISerialPort {
public:
    TResettingPort(ISerialPort& inner, TModemLines lines, const TResetPulse& pulse)
        : inner_(inner), lines_(std::move(lines)), pulse_(pulse) {}
    // A port without modem lines raises ErrorKind::PortSetup, before
    // anything is sent.
    void Open() override;
    std::size_t Write(const std::uint8_t* buffer, std::size_t count) override { return inner_.Write(buffer, count); }
    std::size_t ReadStr(std::string& str, std::size_t count) override { return inner_.ReadStr(str, count); }
    std::size_t ClearInput() override { return inner_.ClearInput(); }
    void Close() override { inner_.Close(); }

private:
    ISerialPort& inner_;
    TModemLines lines_;
    TResetPulse pulse_;
};
