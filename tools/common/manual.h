#pragma once
// The manual page and the bash completion of a program, made from the
// command line that its --help shows.
#include <QString>

#include "tools/common/command_line.h"

// The page in man(7) format, with the exit statuses and what the codes of a
// port that will not open mean.
QString ManPage(const TCommandLine& commandLine);
// A bash completion script: the options, the choices of each, file names
// for paths, serial ports for ports.
QString BashCompletion(const TCommandLine& commandLine);
// Text for a page: roff's own characters escaped, `marked` parts in bold.
QString RoffMarked(const QString& text);
