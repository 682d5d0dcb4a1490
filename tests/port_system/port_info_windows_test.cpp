// port_info's Windows file: what the registry tells of a port.
#include "comport/port_info.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// FTDI's driver keeps each port's latency timer under its device's key;
// the test writes such keys as the driver leaves them.
TEST(PortSystemFtdi, ReadsTheLatencyTimerOfAPort)
{
    const wchar_t* const bus = L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
    const struct {
        const wchar_t* key;
        const wchar_t* port;
        DWORD timer;  // MAXDWORD: no value
    } keys[] = {
        {L"VID_0403+PID_6001+A10KZP1CA\\0000", L"COM17", 16},
        {L"VID_0403+PID_6015+DN05JXYZA\\0000", L"COM18", 1},
        {L"VID_0403+PID_6010+FT4ABCDEA\\0000", L"COM19", MAXDWORD},
    };
    HKEY root = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, bus, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr),
              ERROR_SUCCESS);
    for (const auto& k : keys) {
        HKEY parameters = nullptr;
        const std::wstring path = std::wstring(k.key) + L"\\Device Parameters";
        ASSERT_EQ(::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parameters, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(parameters, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(k.port),
                         static_cast<DWORD>((std::wcslen(k.port) + 1) * sizeof(wchar_t)));
        if (k.timer != MAXDWORD)
            ::RegSetValueExW(parameters, L"LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&k.timer),
                             sizeof k.timer);
        ::RegCloseKey(parameters);
    }
    const struct {
        const char* name;
        int timer;
    } cases[] = {
        {"COM17", 16}, {"com17", 16}, {"\\\\.\\COM17", 16}, {"COM18", 1},
        {"COM19", -1},  // an FTDI port that tells none
        {"COM1", -1},   // a port of another kind
        {"COM177", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(port_system::FtdiLatencyTimer(c.name), c.timer) << c.name;
    ::RegDeleteTreeW(root, nullptr);
    ::RegCloseKey(root);
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, bus);
    EXPECT_EQ(port_system::FtdiLatencyTimer("COM17"), -1) << "no FTDI driver at all";
}

}  // namespace
