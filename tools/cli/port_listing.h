#pragma once
// sender-cli --list-ports: one line a port, in the manner of pyserial's
// list_ports, with what the system knows of it.
#include <QString>

#include "comport/port_list.h"

// "/dev/ttyUSB0 (/dev/serial/by-id/usb-FTDI_...): FT232R USB UART;
// manufacturer FTDI; serial number A1B2C3; busy (picocom, pid 4242)"
QString PortLine(const TPortListing& port);
