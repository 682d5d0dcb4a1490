#pragma once
// The port name a sender is given for a pseudo-terminal the test plays.
#include <QString>

#include "tests/support/pty_device.h"

inline QString PortName(const PtyDevice& device)
{
    return QString::fromStdString(device.DevicePath());
}
