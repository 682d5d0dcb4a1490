#pragma once
// The window's line settings as command-line options, shared by the
// programs in tools/: --baud, --data-bits, --stop-bits, --parity, --flow.
#include <QCommandLineParser>
#include <QString>

#include "comport/line_settings.h"
#include "tools/common/command_line.h"

// Adds the five options, with the window's defaults in their help and their
// tables' words as their choices.
void AddLineOptions(TCommandLine& commandLine);
// The settings the options give, the window's defaults where one is not
// given. Returns false and sets error when a value is not one of the choices.
bool ReadLineOptions(const QCommandLineParser& parser, TComLineSettings& settings, QString& error);
// Which of the five were given, for a line whose other settings stay as they are.
struct TLineOptionsGiven {
    bool baud = false, dataBits = false, stopBits = false, parity = false, flow = false;
};
TLineOptionsGiven LineOptionsGiven(const QCommandLineParser& parser);
// The baud rate a --baud value stands for, or 0 when it is not a positive number.
long ParseBaud(const QString& text);
