#include "comport/port_error.h"

TPortErrorVerdict JudgePortError(const TPortErrorFacts& facts)
{
    if (facts.line.known ? facts.line.lost : facts.resourceError)
        return TPortErrorVerdict::Lost;
    // None of our calls met it: it came from Qt's own pending read, which
    // on Windows is not started again after an error, so no reply would come
    // from then on.
    if (!facts.inOurCall && facts.readStopsAtError)
        return TPortErrorVerdict::ReadStopped;
    return TPortErrorVerdict::Passing;
}
