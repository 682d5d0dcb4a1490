#pragma once
// sender-cli's word on standard output's failure (its record is
// StdoutError, tools/common/cli_support.h): the log and --list-ports go
// there, and a disk that fills up or a pipe that closes must not pass as a
// success.

// Says on standard error that standard output failed, and why.
void PrintStdoutError();
// At exit, a failed write to standard output that was not told yet (help
// into a full disk, say) is told, and the status becomes 1.
void CheckStdoutAtExit();
