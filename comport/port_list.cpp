#include "comport/port_list.h"

#include <QFileInfo>

#include <algorithm>

#include "comport/port_info.h"

namespace {

void NoteHolder(TPortListing& port)
{
    const port_system::Holder holder = port_system::LockHolder(port.Location.toStdString());
    port.HolderPid = holder.pid;
    port.HolderProgram = QString::fromStdString(holder.program);
}

// A device that Qt does not list, known by its location alone.
TPortListing Unlisted(const QString& location)
{
    TPortListing port;
    port.Name = QFileInfo(location).fileName();
    port.Location = location;
    return port;
}

}  // namespace

QList<TPortListing> ListPorts(const QList<QSerialPortInfo>& ports, const QString& stableFolder, const QString& sysRoot)
{
    QList<TPortListing> listing;
    for (const QSerialPortInfo& info : ports) {
        TPortListing port;
        port.Name = info.portName();
        port.Location = QString::fromStdString(port_system::SystemLocation(info.systemLocation().toStdString()));
        port.Description = info.description();
        port.Manufacturer = info.manufacturer();
        port.SerialNumber = info.serialNumber();
        const bool listed = std::any_of(listing.cbegin(), listing.cend(),
                                        [&port](const TPortListing& p) { return p.Location == port.Location; });
        if (!listed)
            listing << port;
    }
    for (const auto& [link, device] : port_system::StableNames(stableFolder.toStdString())) {
        const QString location = QString::fromStdString(device);
        auto at = std::find_if(listing.begin(), listing.end(),
                               [&location](const TPortListing& p) { return p.Location == location; });
        if (at == listing.end()) {
            listing << Unlisted(location);
            at = listing.end() - 1;
        }
        at->StableNames << QString::fromStdString(link);
    }
    for (TPortListing& port : listing) {
        NoteHolder(port);
        port.LatencyTimer = port_system::LatencyTimer(port.Location.toStdString(), sysRoot.toStdString());
    }
    std::stable_sort(listing.begin(), listing.end(), [](const TPortListing& a, const TPortListing& b) {
        return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) < 0;
    });
    return listing;
}

QList<TPortListing> SystemPorts()
{
    return ListPorts(QSerialPortInfo::availablePorts(), QString::fromStdString(port_system::StableNamesFolder()));
}

std::optional<TPortListing> FindPort(const QList<TPortListing>& listing, const QString& name)
{
    const QString location = QString::fromStdString(port_system::SystemLocation(name.toStdString()));
    for (const TPortListing& port : listing)
        if (port.Location == location)
            return port;
    if (!port_system::IsDevice(location.toStdString()))
        return std::nullopt;
    TPortListing port = Unlisted(location);
    NoteHolder(port);
    return port;
}
