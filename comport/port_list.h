#pragma once
// The serial ports the system knows, each with its stable names beside the
// kernel's, what the system tells of the adapter, and who holds it.
#include <QList>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>

#include <optional>

struct TPortListing {
    QString Name;          // as the Port list shows it: "ttyUSB0"
    QString Location;      // the device: "/dev/ttyUSB0"
    QStringList StableNames;  // "/dev/serial/by-id/usb-FTDI_...-port0"
    QString Description, Manufacturer, SerialNumber;
    int HolderPid = 0;     // another program holding it, or 0
    QString HolderProgram;
    int LatencyTimer = -1;  // ms, an FTDI adapter's; -1 for none
};

// The ports, sorted by name: each one Qt lists, and each device a stable
// name in stableFolder leads to that Qt does not list. Latency timers are
// read under sysRoot.
QList<TPortListing> ListPorts(const QList<QSerialPortInfo>& ports, const QString& stableFolder,
                              const QString& sysRoot = QStringLiteral("/sys"));
// The system's ports, with the system's folder of stable names.
QList<TPortListing> SystemPorts();
// The port that name opens, from listing when it is there, else as the
// system finds it (a pseudo-terminal, a link to one); nothing when name
// leads to no character device.
std::optional<TPortListing> FindPort(const QList<TPortListing>& listing, const QString& name);
