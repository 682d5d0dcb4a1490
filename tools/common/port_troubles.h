#pragma once
// What the system's codes of a port that will not open mean on Linux, and
// what to do: written once for README.md's table (a test holds the two
// together) and the manual pages.
struct TPortTrouble {
    int Code;
    const char* Means;  // `backticks` mark commands, as in the README
    const char* ToDo;
};

inline constexpr TPortTrouble PortTroubles[] = {
    {2, "no such device",
     "check the name (`ls /dev/ttyUSB* /dev/ttyACM*`), that the adapter is plugged in, and for the simulated "
     "device that it is running"},
    {6,
     "no device behind the name: the file is there, but nothing answers behind it (hardware that is missing or "
     "whose driver is not loaded, a socket)",
     "check that the adapter or board is attached and its driver loaded (`dmesg` tells); give the serial device, "
     "or the simulated device's link"},
    {13, "no permission",
     "on a serial device: join the group that owns the port, which sender-cli names when that group may open it: "
     "`sudo usermod -aG dialout $USER`, then log out and in again (`ls -l /dev/ttyUSB0` shows the group; a port "
     "only its owner may open needs its owner or a udev rule); on a pseudo-terminal (the simulated device, "
     "whatever link leads to it): it belongs to another user, so start the device as yourself"},
    {16,
     "busy: another program holds the port (a lock file, the terminal's exclusive mode, or an advisory lock as "
     "picocom and pyserial take it); Sender keeps off it even when run as root",
     "close it (another Sender, a terminal program, ModemManager); `fuser /dev/ttyUSB0` tells who"},
    {22, "the driver refused the line settings: a baud rate or framing that this adapter does not take",
     "choose a standard baud rate (9600, 115200) and 8N1, or a rate the adapter's documentation names"},
    {25,
     "not a serial port (a terminal device is needed): a regular file, `/dev/null` or a FIFO was given as the port",
     "give the serial device, or the simulated device's link"},
    {40, "a loop of symbolic links: the port's name is a link that leads round and never reaches a device",
     "see where it leads (`readlink -f NAME`, `ls -l NAME`) and give the device itself"},
};
