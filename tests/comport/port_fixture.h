#pragma once
// Shared by the serial component's tests.
#include "comport/TComPort.h"
#include "tests/common/error_of.h"
#include "tests/support/pty_port.h"

// A port open on a pseudo-terminal on which the test plays the device.
struct OpenLine {
    OpenLine()
    {
        port.SetPort(PortName(device));
        port.Open();
    }
    PtyDevice device;
    TComPort port;
};
