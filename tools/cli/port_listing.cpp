#include "tools/cli/port_listing.h"

#include <QStringList>

QString PortLine(const TPortListing& port)
{
    QString line = port.Location;
    if (!port.StableNames.isEmpty())
        line += " (" + port.StableNames.join(QStringLiteral(", ")) + ')';
    QStringList known;
    if (!port.Description.isEmpty())
        known << port.Description;
    if (!port.Manufacturer.isEmpty())
        known << "manufacturer " + port.Manufacturer;
    if (!port.SerialNumber.isEmpty())
        known << "serial number " + port.SerialNumber;
    if (port.LatencyTimer >= 0)
        known << QStringLiteral("latency timer %1 ms").arg(port.LatencyTimer);
    if (port.HolderPid != 0)
        known << QStringLiteral("busy (%1pid %2)")
                     .arg(port.HolderProgram.isEmpty() ? QString() : port.HolderProgram + ", ")
                     .arg(port.HolderPid);
    if (!known.isEmpty())
        line += ": " + known.join(QStringLiteral("; "));
    return line;
}
