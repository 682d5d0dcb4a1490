// Platform file (Windows): port names, and FTDI's latency timer from the
// registry; error codes.
#include "comport/port_info.h"

#include <windows.h>

#include "comport/wide_text_windows.h"

namespace port_system {

std::string DefaultPortName()
{
    return "COM1";
}

std::string SystemLocation(const std::string& name)
{
    return name.starts_with("\\\\.\\") ? name : "\\\\.\\" + name;
}

std::string NamedPath(const std::string& name)
{
    return SystemLocation(name);
}

bool PortNamesIgnoreCase()
{
    return true;
}

std::string StableNamesFolder()
{
    return {};  // COM names are the stable ones
}

std::vector<std::pair<std::string, std::string>> StableNames(const std::string&)
{
    return {};
}

bool IsDevice(const std::string&)
{
    return false;  // every port there is is listed
}

bool IsPseudoTerminal(const std::string&)
{
    return false;
}

Holder LockHolder(const std::string&)
{
    return {};  // an open port is opened by no one else: the open tells
}

bool PortPathsCanBeTyped()
{
    return false;  // the system lists every port there is
}

// FTDIBUS\<device>\<instance>\Device Parameters holds the port's name
// (PortName) and its timer (LatencyTimer), as Device Manager shows them.
int FtdiLatencyTimer(const std::string& name)
{
    const std::string bare = name.starts_with("\\\\.\\") ? name.substr(4) : name;
    const std::wstring wanted = Widen(bare);
    HKEY bus = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS", 0,
                        KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &bus) != ERROR_SUCCESS)
        return -1;
    int timer = -1;
    wchar_t device[256];
    for (DWORD d = 0; timer < 0; ++d) {
        DWORD deviceLength = 256;
        if (::RegEnumKeyExW(bus, d, device, &deviceLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY instances = nullptr;
        if (::RegOpenKeyExW(bus, device, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &instances) != ERROR_SUCCESS)
            continue;
        wchar_t instance[256];
        for (DWORD i = 0; timer < 0; ++i) {
            DWORD instanceLength = 256;
            if (::RegEnumKeyExW(instances, i, instance, &instanceLength, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            const std::wstring parameters = std::wstring(instance) + L"\\Device Parameters";
            wchar_t port[64] = {};
            DWORD portSize = sizeof port;
            if (::RegGetValueW(instances, parameters.c_str(), L"PortName", RRF_RT_REG_SZ, nullptr, port, &portSize) !=
                    ERROR_SUCCESS ||
                ::CompareStringOrdinal(port, -1, wanted.c_str(), -1, TRUE) != CSTR_EQUAL)
                continue;
            DWORD ms = 0;
            DWORD msSize = sizeof ms;
            if (::RegGetValueW(instances, parameters.c_str(), L"LatencyTimer", RRF_RT_REG_DWORD, nullptr, &ms,
                               &msSize) == ERROR_SUCCESS && ms <= 255)
                timer = static_cast<int>(ms);
        }
        ::RegCloseKey(instances);
    }
    ::RegCloseKey(bus);
    return timer;
}

int LastError()
{
    return static_cast<int>(::GetLastError());
}

int HighestErrorCode()
{
    // Every code that a serial port's calls give, and that Qt's backend turns
    // into text, lies below this (1167 device not connected, 1617 device
    // removed); a table of all 16,000 would cost that many FormatMessage
    // calls at the first error, on the window's thread.
    return 1800;
}

int LatencyTimer(const std::string&, const std::string&)
{
    return -1;
}

bool CodeMeansGone(int code)
{
    return code == ERROR_DEVICE_REMOVED;
}

}  // namespace port_system
