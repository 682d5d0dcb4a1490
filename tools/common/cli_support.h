#pragma once
// Small pieces that the command-line programs in tools/ share.
#include <QCommandLineParser>
#include <QString>

#include <cstdint>
#include <string>

#include "tools/common/command_line.h"
#include "tools/common/exit_statuses.h"

// Qt's own event loop rather than GLib's: it costs about half as much a
// turn, and a program without windows needs nothing of GLib. Call before
// the application object is made.
void UseQtEventLoop();
// Gives the parser the description with the exit statuses and the
// positional argument, adds --help, --help-all and --version, and the hidden
// --man and --bash-completion that the build writes the manual page and the
// completion with, and parses arguments: help, version, the page and the
// completion are shown and end the program; a bad option is told, and false
// returned.
bool ParseArguments(TCommandLine& commandLine, const QStringList& arguments);
// Prints "name: message" and a hint at --help on standard error.
void PrintUsageError(const QString& message);
// Prints "name: message" on standard error, anything in it that could drive
// the terminal or forge a line shown escaped (DisplayName).
void PrintError(const QString& message);

// A name from outside (a file, a port, a link) as the tools show it:
// escaped as DisplayName does.
QString Shown(const QString& name);
QString Shown(const std::string& name);

// A positive whole number of an option, or 0 when it is not one.
std::uint64_t ParseCount(const QString& text);
// Seconds of an option ("2", "0.5"), or a negative value when not a positive number.
double ParseSeconds(const QString& text);

// Standard output's first failed write, as an errno value, or 0 while all
// went out. Flushes it first. --man and --bash-completion end on it; sender-cli
// tells it (tools/cli/stdout_errors.h).
int StdoutError();
// Keeps errno as standard output's error: a write to it just came up short.
void NoteStdoutError();
