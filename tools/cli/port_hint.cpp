#include "tools/cli/port_hint.h"

#include <QRegularExpression>

QString PortHint(const QString& message, const PortFile& port)
{
    // A terminal is the one kind of file that takes line settings: the
    // system's "not a typewriter" (25) says no more than that.
    if (port.kind == PortFile::NotATerminal)
        return QStringLiteral("not a serial port (a terminal device is needed)");
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\(Error: (\\d+)\\)$")).match(message);
    switch (m.hasMatch() ? m.captured(1).toInt() : 0) {
    case 2:
        return QStringLiteral("no such device: check the name and that the adapter is plugged in");
    case 13:
        if (port.kind == PortFile::PseudoTerminal)
            return QStringLiteral("no permission: the pseudo-terminal belongs to another user; "
                                  "start the device as the same user");
        if (port.kind != PortFile::Device)
            return QStringLiteral("no permission");
        if (port.group.isEmpty())
            return QStringLiteral("no permission: only the port's owner may open it (ls -l shows who)");
        return QStringLiteral("no permission: join the %1 group (sudo usermod -aG %1 $USER, then log in again)")
            .arg(port.group);
    case 16:
        return QStringLiteral("the port is busy: another program has it open");
    case 25:
        return QStringLiteral("not a serial port (a terminal device is needed)");
    default:
        return {};
    }
}
