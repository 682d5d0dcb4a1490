#pragma once
// What an error that Qt reports on an open port means for the port, decided
// apart from Qt so that every case can be tried anywhere.
#include "comport/port_io.h"

enum class TPortErrorVerdict {
    Passing,      // the port goes on; the call that met it, if any, reports it
    Lost,         // the device has gone
    ReadStopped,  // the device is there, but nothing more will be read from it
};

struct TPortErrorFacts {
    bool resourceError = false;  // Qt's ResourceError (a full queue on POSIX, or a gone device)
    port_system::LineState line;  // what the system says of the line now
    bool inOurCall = false;       // Open, a settings change or Write runs, and reports its own failures
    bool readStopsAtError = false;  // port_system::ReadStopsAtError()
};

TPortErrorVerdict JudgePortError(const TPortErrorFacts& facts);
