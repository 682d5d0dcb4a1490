#include "tools/cli/latency_note.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// A character on the line: start bit, data bits, parity bit, stop bits.
double BitsPerCharacter(const TComLineSettings& s)
{
    const double stop = s.StopBits == TStopBits::sbOneStopBit ? 1 : s.StopBits == TStopBits::sbOne5StopBits ? 1.5 : 2;
    return 1 + ChoiceOf(DataBitsChoices, s.DataBits).Qt + (s.Parity == TParityBits::prNone ? 0 : 1) + stop;
}

}  // namespace

double ReachableRate(const TComLineSettings& settings, int timerMs)
{
    // A block and its reply, 17 characters, carry 14 file bytes.
    const double line = BaudRateValue(settings.BaudRate, settings.CustomBaudRate) / BitsPerCharacter(settings) * 14 / 17;
    return timerMs > 0 ? std::min(line, 14 * 1000.0 / timerMs) : line;
}

QString LatencyNote(const QString& port, const QString& location, int timerMs, const TComLineSettings& settings)
{
    if (timerMs <= 1)
        return {};
    const double slowed = ReachableRate(settings, timerMs);
    const double line = ReachableRate(settings, 0);
    if (slowed >= line * 0.99)
        return {};
    const QString name = QFileInfo(location).fileName();
    return QStringLiteral(
               "%1: the adapter's latency timer is %2 ms, and its driver did not lower it: every reply waits for it, "
               "so this transfer runs at about %3 B/s, %4 times slower than the line's %5 B/s. To lower it for good, "
               "a udev rule such as ACTION==\"add\", SUBSYSTEM==\"tty\", DRIVERS==\"ftdi_sio\", "
               "RUN+=\"/bin/setserial /dev/%k low_latency\"; for now, as root: "
               "echo 1 > /sys/bus/usb-serial/devices/%6/latency_timer")
        .arg(port)
        .arg(timerMs)
        .arg(slowed, 0, 'f', 0)
        .arg(line / slowed, 0, 'f', 1)
        .arg(line, 0, 'f', 0)
        .arg(name);
}
