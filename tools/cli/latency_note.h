#pragma once
// What a USB adapter's latency timer costs the block protocol: the device's
// one-byte reply to each block waits until the timer runs out, so each
// period carries one block of 14 file bytes, whatever the baud rate.
#include <QString>

#include "comport/line_settings.h"

// The file bytes a second that a transfer can reach on a line with these
// settings, and with a latency timer of timerMs (0 for none).
double ReachableRate(const TComLineSettings& settings, int timerMs);

// The note for standard error when the adapter of port (as the user named
// it; location is its device) still holds replies back after the open, or
// "" when its timer costs nothing.
QString LatencyNote(const QString& port, const QString& location, int timerMs, const TComLineSettings& settings);
