#pragma once
// Small pieces that the command-line programs in tools/ share.
#include <QCommandLineParser>
#include <QString>

#include <cstdint>

// The status of bad usage, as getopt-style tools have it.
inline constexpr int ExitUsage = 2;

// Qt's own event loop rather than GLib's: it costs about half as much a
// turn, and a program without windows needs nothing of GLib. Call before
// the application object is made.
void UseQtEventLoop();
// Adds --help and --version, and parses arguments: help and version are
// shown and end the program; a bad option is told, and false returned.
bool ParseArguments(QCommandLineParser& parser, const QStringList& arguments);
// Prints "name: message" and a hint at --help on standard error.
void PrintUsageError(const QString& message);
// Prints "name: message" on standard error.
void PrintError(const QString& message);

// A positive whole number of an option, or 0 when it is not one.
std::uint64_t ParseCount(const QString& text);
// Seconds of an option ("2", "0.5"), or a negative value when not a positive number.
double ParseSeconds(const QString& text);
