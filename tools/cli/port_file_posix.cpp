// Platform file (POSIX): what stands at a port's path.
#include <QString>

#include <grp.h>
#include <sys/stat.h>

#include "tools/cli/port_hint.h"
#include "comport/port_info.h"
#include "comport/port_io.h"

PortFile InspectPort(const QString& name)
{
    const std::string location = port_system::SystemLocation(name.toStdString());
    struct stat st{};
    if (::stat(location.c_str(), &st) != 0)
        return {};  // the path the port opens, links followed
    PortFile port;
    port.ownTerminal = port_system::OwnTerminal(location) != 0;
    const port_system::Holder holder = port_system::LockHolder(location);
    port.holderPid = holder.pid;
    port.holderProgram = QString::fromStdString(holder.program);
    if (!S_ISCHR(st.st_mode)) {
        port.kind = PortFile::NotATerminal;
    } else if (port_system::IsPseudoTerminal(location)) {
        port.kind = PortFile::PseudoTerminal;
    } else {
        port.kind = PortFile::Device;
        // Joining the group helps only where the group may read and write.
        const group* g = ::getgrgid(st.st_gid);
        if (g && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP))
            port.group = QString::fromLocal8Bit(g->gr_name);
    }
    return port;
}
