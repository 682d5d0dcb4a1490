#pragma once
// sender-device's exit statuses: the names the code uses, and the rows that
// --help and README.md show.
#include "tools/common/exit_statuses.h"

enum DeviceStatus {
    DeviceComplete = 0,     // the whole file arrived, correct
    DeviceIncomplete = 1,   // it did not: stopped, timed out, vanished, line lost, gave up
    DeviceSetupFailed = 3,  // the link, the port or the output file could not be had or written
};

inline constexpr TExitStatus DeviceExitStatuses[] = {
    {DeviceComplete, "the whole file arrived, correct"},
    {DeviceIncomplete,
     "it did not: stopped (SIGINT, SIGTERM, SIGHUP), timed out, vanished, line lost, or gave up on a block"},
    {ExitUsage, "bad usage"},
    {DeviceSetupFailed,
     "the link (another device's, or not a stale link to a pty), the port or the output file cannot be had, or a "
     "write to the output failed (the summary says Incomplete)"},
};
