#pragma once
// Shared by the serial component's tests.
#include <QString>

#include <optional>

#include "TComPort.h"
#include "errors.h"
#include "pty_device.h"

inline QString Path(const PtyDevice& device)
{
    return QString::fromStdString(device.DevicePath());
}

// A port open on a pseudo-terminal on which the test plays the device.
struct OpenLine {
    OpenLine()
    {
        port.SetPort(Path(device));
        port.Open();
    }
    PtyDevice device;
    TComPort port;
};

// The error a call raises, if any.
template <typename Call>
std::optional<TransferError> ErrorOf(Call call)
{
    try {
        call();
    } catch (const TransferError& e) {
        return e;
    }
    return std::nullopt;
}
