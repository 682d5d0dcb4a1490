#pragma once
// sender-cli --json: one JSON object a line, for scripts and test rigs. The
// fields are documented in the manual page (JsonSchemaHelp); they may gain
// new fields, never lose or rename one.
#include <QByteArray>
#include <QString>

#include <cstdint>

// The lines, each ending in a newline.
QByteArray JsonWaiting(const QString& port, double seconds);
QByteArray JsonStart(const QString& file, const QString& port, std::uint64_t size);
QByteArray JsonProgress(std::uint64_t sent, std::uint64_t size, double seconds);
// size: the announced size, or none (-1) when the transfer did not start;
// error: empty on success.
QByteArray JsonEnd(int status, std::uint64_t sent, std::int64_t size, double seconds, const QString& error);

// What --help and the manual say of the lines.
extern const char* const JsonSchemaHelp;
