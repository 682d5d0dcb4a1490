#pragma once
// sender-cli's exit statuses: the names the code uses, and the rows that
// --help and README.md show.
#include "tools/common/exit_statuses.h"

enum CliStatus {
    CliCompleted = 0,      // the device confirmed the whole file ("Completed!")
    CliFailed = 1,         // standard output cannot be written, or an unexpected error
    CliFileError = 3,      // the file cannot be opened or read, or is too large
    CliPortOpenError = 4,  // the port cannot be opened or refused the line settings
    CliPortIoError = 5,    // a write to (or read from) the port failed
    CliDeviceRemoved = 6,  // the device went away during the transfer
    CliTimeout = 7,        // no progress for the --timeout seconds
    CliInterrupted = 128,  // plus the signal: 129 for SIGHUP, 130 for SIGINT, 143 for SIGTERM
};

inline constexpr TExitStatus CliExitStatuses[] = {
    {CliCompleted, "the device confirmed the whole file (\"Completed!\") and the log went out; or `--help`, "
                   "`--help-all`, `--version` or `--list-ports` was shown"},
    {CliFailed, "standard output cannot be written (a full disk, a closed pipe), or an unexpected error"},
    {ExitUsage, "bad usage"},
    {CliFileError, "the file cannot be opened or read, or is too large, or another program wrote into it during "
                   "the transfer"},
    {CliPortOpenError, "the port cannot be opened, or refused the line settings; with `--list-ports`, `--port` "
                       "names no serial port"},
    {CliPortIoError, "a write to (or read from) the port failed"},
    {CliDeviceRemoved, "the device went away during the transfer"},
    {CliTimeout, "the device asked for no new block for `--timeout` seconds (repeats and stray bytes do not count)"},
    {CliInterrupted,
     "stopped by SIGHUP (the terminal closed), SIGINT (Ctrl-C) or SIGTERM; a second one ends it at once, killed "
     "by that signal",
     "129, 130, 143"},
};
