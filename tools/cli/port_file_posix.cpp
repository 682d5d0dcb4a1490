// Platform file (POSIX): what stands at a port's path.
#include <QString>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "tools/cli/port_hint.h"
#include "comport/port_system.h"

namespace {

// Linux gives the slave sides of pseudo-terminals the majors 136 to 143;
// 3 is the old BSD kind.
bool IsPseudoTerminal(dev_t device)
{
    const unsigned m = major(device);
    return (m >= 136 && m <= 143) || m == 3;
}

}  // namespace

PortFile InspectPort(const QString& name)
{
    struct stat st{};
    if (::stat(port_system::SystemLocation(name.toStdString()).c_str(), &st) != 0)
        return {};  // the path the port opens, links followed
    PortFile port;
    if (!S_ISCHR(st.st_mode)) {
        port.kind = PortFile::NotATerminal;
    } else if (IsPseudoTerminal(st.st_rdev)) {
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
