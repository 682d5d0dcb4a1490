#include "tools/cli/port_hint.h"

#include "tools/common/port_troubles.h"

namespace {

// What a code means, in the words of the troubles' table, up to its details.
QString Means(int code)
{
    for (const TPortTrouble& trouble : PortTroubles)
        if (trouble.Code == code)
            return QString::fromUtf8(trouble.Means).section(QLatin1Char(':'), 0, 0);
    return {};
}

// Windows tells no more than its code: the port's path is no file to look at.
QString WindowsPortHint(int code)
{
    switch (code) {
    case 2:  // ERROR_FILE_NOT_FOUND
        return QStringLiteral("no such port: check the name (Device Manager, Ports) and that the adapter is "
                              "plugged in");
    case 5:  // ERROR_ACCESS_DENIED: the system opens a port for one program at a time
        return QStringLiteral("access denied: another program has the port open, so close it; or its adapter "
                              "was unplugged while the port was open, so the port is gone until it is plugged "
                              "in again");
    default:
        return {};
    }
}

}  // namespace

QString PortHint(int code, const PortFile& port)
{
    if (port.windowsCodes)
        return WindowsPortHint(code);
    // A terminal is the one kind of file that takes line settings: the
    // system's "not a typewriter" (25) says no more than that.
    if (port.kind == PortFile::NotATerminal)
        return Means(25);
    switch (code) {
    case 1:
        if (port.ownTerminal)
            return QStringLiteral("this is sender-cli's own terminal, not a device's line: the file would go to "
                                  "the screen, and the keys would come back as replies; name the device's port");
        return {};
    case 2:
        return Means(2) + QStringLiteral(": check the name and that the adapter is plugged in");
    case 13:
        if (port.kind == PortFile::PseudoTerminal)
            return Means(13) + QStringLiteral(": the pseudo-terminal belongs to another user; "
                                              "start the device as the same user");
        if (port.kind != PortFile::Device)
            return Means(13);
        if (port.group.isEmpty())
            return Means(13) + QStringLiteral(": only the port's owner may open it (ls -l shows who)");
        return Means(13) +
               QStringLiteral(": join the %1 group (sudo usermod -aG %1 $USER, then log in again)").arg(port.group);
    case 6:
        return Means(6) + QStringLiteral(": check that the adapter is attached and its driver loaded");
    case 16:
        // Named as --list-ports names it, found by its lock.
        if (port.holderPid != 0 && !port.holderProgram.isEmpty())
            return QStringLiteral("the port is busy: %1 (pid %2) has it open").arg(port.holderProgram).arg(port.holderPid);
        if (port.holderPid != 0)
            return QStringLiteral("the port is busy: pid %1 has it open").arg(port.holderPid);
        return QStringLiteral("the port is busy: another program has it open");
    case 22:
        // A pseudo-terminal takes any rate: the refusal has another cause.
        if (port.kind == PortFile::PseudoTerminal)
            return {};
        return Means(22) + QStringLiteral(": choose a standard baud rate and 8N1");
    case 25:
        return Means(25);
    case 40:
        return Means(40) + QStringLiteral(": see where the link leads (readlink -f) and give the device itself");
    default:
        return {};
    }
}
