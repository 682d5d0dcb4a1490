#include "tools/cli/board_reset.h"

#include <thread>

#include "sender/errors.h"

QStringList ResetWords()
{
    return {QStringLiteral("dtr"), QStringLiteral("rts"), QStringLiteral("both")};
}

std::optional<TResetPulse> ResetPulseFor(const QString& word)
{
    TResetPulse pulse;
    pulse.dtr = word == QLatin1String("dtr") || word == QLatin1String("both");
    pulse.rts = word == QLatin1String("rts") || word == QLatin1String("both");
    if (!pulse.dtr && !pulse.rts)
        return std::nullopt;
    return pulse;
}

void TResettingPort::Open()
{
    inner_.Open();
    const char* which = pulse_.dtr && pulse_.rts ? "DTR and RTS" : pulse_.dtr ? "DTR" : "RTS";
    if (!lines_(pulse_.dtr, pulse_.rts, true)) {
        inner_.Close();
        throw TransferError(ErrorKind::PortSetup,
                            std::string("Unable to reset the board: the port has no modem lines to pulse ") + which +
                                " on (a pseudo-terminal has none)");
    }
    // Asleep, not in the event loop: no reply is due, and nothing else runs.
    std::this_thread::sleep_for(pulse_.hold);
    const bool released = lines_(pulse_.dtr, pulse_.rts, false);
    if (!released) {
        inner_.Close();
        throw TransferError(ErrorKind::PortSetup, std::string("Unable to reset the board: ") + which +
                                                      " could not be released");
    }
    std::this_thread::sleep_for(pulse_.wait);
}
