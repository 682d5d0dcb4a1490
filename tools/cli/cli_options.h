#pragma once
// sender-cli's options for a firmware writer's bench: the line from a
// terminal program (--port -), a board's reset, waiting for the port, and
// results for scripts (--quiet, --json).
#include <QCommandLineParser>
#include <QString>

#include "tools/cli/cli_transfer.h"
#include "tools/common/command_line.h"

// --reset, --reset-ms, --reset-wait, --wait-for-port, --quiet, --json.
void AddBenchOptions(TCommandLine& commandLine);
// Reads them into options (whose port is already set); false with the
// error for bad usage.
bool ReadBenchOptions(const QCommandLineParser& parser, CliTransfer::Options& options, QString& error);
// For --port -: keeps copies of standard input and output for the line, and
// sends what would go to standard output to standard error. False with the
// error when the descriptors cannot be had.
bool TakeStandardStreams(CliTransfer::Options& options, QString& error);
