// sender-cli's decisions that need no port: the bar's layout, and which hint
// a port's error gets; the code that the stdio port's errors carry for it.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "tools/cli/latency_note.h"
#include "tools/cli/port_hint.h"
#include "tools/cli/progress_line.h"
#include "tools/cli/stdio_port.h"
#include "tests/common/error_of.h"

namespace {

struct LayoutCase {
    const char* name;
    ProgressFigures figures;
    int columns;
    std::string line;
};

const ProgressFigures Small{420, 1000, 10};
const ProgressFigures TwoGiB{1073741824, 2147483647, 1.5e6};

TEST(ProgressLine, FitsTheTerminalDroppingTheLeastNeededFirst)
{
    const LayoutCase cases[] = {
        {"80: all of it", Small, 80, "[##########..............]  42%  420/1000 bytes  10 B/s  00:58 left"},
        {"80 with 2 GiB: a narrower bar", TwoGiB, 80,
         "[#########.........]  50%  1073741824/2147483647 bytes  1.50 MB/s  11:55 left"},
        {"40: no time left, no rate", Small, 40, "[#####.........]  42%  420/1000 bytes"},
        {"40 with 2 GiB: the bar alone", TwoGiB, 40, "[############............]  50%"},
        {"12: a short bar", Small, 12, "[..]  42%"},
        {"10: the percentage", Small, 10, " 42%"},
        {"7: the percentage", Small, 7, " 42%"},
        {"6: nothing", Small, 6, ""},
        {"1: nothing", Small, 1, ""},
        {"hours left", {0, 2147483647, 960}, 100,
         "[........................]   0%  0/2147483647 bytes  960 B/s  621:22:42 left"},
        {"an empty file is all sent", {0, 0, 0}, 80, "[########################] 100%  0/0 bytes  0 B/s  --:-- left"},
    };
    for (const LayoutCase& c : cases)
        EXPECT_EQ(ProgressLine(c.figures, c.columns), c.line) << c.name;
}

// Nor the line nor a "^C" echoed after it may reach the last column.
TEST(ProgressLine, LeavesTheLastColumnsFree)
{
    for (const ProgressFigures& figures : {Small, TwoGiB, ProgressFigures{1, 2147483647, 0.5}})
        for (int columns = 1; columns <= 200; ++columns)
            EXPECT_LE(static_cast<int>(ProgressLine(figures, columns).size()), std::max(columns - 3, 0)) << columns;
}

// What stands at a port, with the fields a case names and the rest as InspectPort leaves them.
PortFile At(PortFile::Kind kind, const QString& group, bool ownTerminal = false, bool windowsCodes = false,
            int holderPid = 0, const QString& holderProgram = {})
{
    PortFile port;
    port.kind = kind;
    port.group = group;
    port.ownTerminal = ownTerminal;
    port.windowsCodes = windowsCodes;
    port.holderPid = holderPid;
    port.holderProgram = holderProgram;
    return port;
}

struct HintCase {
    int code;  // the system's, as the port's error carries it
    PortFile port;
    const char* hint;
};

// Being root in CI, a test cannot make a real port refuse it with error 13:
// the hint's choice is checked here, what stands at a path below.
TEST(PortHint, FitsWhatStandsAtThePort)
{
    const char* const notSerial = "not a serial port (a terminal device is needed)";
    const HintCase cases[] = {
        {25, At(PortFile::Device, {}), notSerial},
        {25, At(PortFile::NotATerminal, {}), notSerial},
        {13, At(PortFile::NotATerminal, {}), notSerial},
        {21, At(PortFile::NotATerminal, {}), notSerial},
        {13, At(PortFile::Device, "dialout"),
         "no permission: join the dialout group (sudo usermod -aG dialout $USER, then log in again)"},
        {13, At(PortFile::Device, "uucp"),
         "no permission: join the uucp group (sudo usermod -aG uucp $USER, then log in again)"},
        {13, At(PortFile::Device, {}), "no permission: only the port's owner may open it (ls -l shows who)"},
        {13, At(PortFile::PseudoTerminal, "tty"),
         "no permission: the pseudo-terminal belongs to another user; start the device as the same user"},
        {13, At(PortFile::Unknown, {}), "no permission"},
        {2, At(PortFile::Unknown, {}), "no such device: check the name and that the adapter is plugged in"},
        {16, At(PortFile::Device, "dialout"), "the port is busy: another program has it open"},
        {16, At(PortFile::Device, "dialout", false, false, 4242, "picocom"),
         "the port is busy: picocom (pid 4242) has it open"},
        {16, At(PortFile::PseudoTerminal, {}, false, false, 4242), "the port is busy: pid 4242 has it open"},
        {5, At(PortFile::Device, "dialout"), ""},
        {0, At(PortFile::Device, "dialout"), ""},  // Qt's words, no code
        {22, At(PortFile::PseudoTerminal, {}), ""},
        {6, At(PortFile::Unknown, {}),
         "no device behind the name: check that the adapter is attached and its driver loaded"},
        {22, At(PortFile::Device, "dialout"),
         "the driver refused the line settings: choose a standard baud rate and 8N1"},
        {40, At(PortFile::Unknown, {}),
         "a loop of symbolic links: see where the link leads (readlink -f) and give the device itself"},
    };
    for (const HintCase& c : cases)
        EXPECT_EQ(PortHint(c.code, c.port).toStdString(), c.hint) << "code " << c.code << ", kind " << c.port.kind;
}

// On Windows 5 is "access denied", which a port gives to a second program,
// and after an unplug for as long as the old handle is open; POSIX's 5 (EIO)
// gets no such hint (above).
TEST(PortHint, ReadsWindowsCodesAsWindowsMeansThem)
{
    const char* const accessDenied =
        "access denied: another program has the port open, so close it; or its adapter was unplugged while the "
        "port was open, so the port is gone until it is plugged in again";
    PortFile windows;
    windows.windowsCodes = true;
    const HintCase cases[] = {
        {5, windows, accessDenied},
        {2, windows, "no such port: check the name (Device Manager, Ports) and that the adapter is plugged in"},
        {13, windows, ""},  // no permission on POSIX, "invalid data" on Windows
        {16, windows, ""},
        {87, windows, ""},
    };
    for (const HintCase& c : cases)
        EXPECT_EQ(PortHint(c.code, c.port).toStdString(), c.hint) << "code " << c.code;
}

TEST(InspectPort, TellsTerminalsFromOtherFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int master = -1, slave = -1;
    char name[64];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const QString file = dir.filePath("file"), fifo = dir.filePath("fifo"), link = dir.filePath("link");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QString::fromLatin1(name), link));
    const std::pair<QString, PortFile::Kind> cases[] = {
        {file, PortFile::NotATerminal},
        {fifo, PortFile::NotATerminal},
        {dir.path(), PortFile::NotATerminal},
        {QString::fromLatin1(name), PortFile::PseudoTerminal},
        {link, PortFile::PseudoTerminal},
        {"/dev/null", PortFile::Device},
        {"null", PortFile::Device},  // under /dev, as the port takes a bare name
        {dir.filePath("missing"), PortFile::Unknown},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(InspectPort(path).kind, kind) << path.toStdString();
    // /dev/null is open to all; a device only its owner may use names no group.
    EXPECT_FALSE(InspectPort("/dev/null").group.isEmpty());
    const QString owners = dir.filePath("owners");  // where mknod is allowed: root, as in CI
    if (::mknod(QFile::encodeName(owners).constData(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
        EXPECT_EQ(InspectPort(owners).kind, PortFile::Device);
        EXPECT_TRUE(InspectPort(owners).group.isEmpty());
    }
    ::close(slave);
    ::close(master);
}

// The line that --port - is given: what it refuses, and a hang-up met by a write.
TEST(StdioPort, ErrorsCarryTheSystemsCode)
{
    int argc = 1;
    char program[] = "cli_tests";
    char* argv[] = {program, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* failure;
        ErrorKind kind;
        int code;
    };
    const Case cases[] = {
        {"closed", ErrorKind::PortOpen, EBADF},
        {"regular file", ErrorKind::PortSetup, ENOTTY},
        {"rate", ErrorKind::PortSetup, 0},  // refused by what the line holds, not by the system
        {"hang-up", ErrorKind::PortRemoved, EIO},
    };
    for (const Case& c : cases) {
        const std::string failure = c.failure;
        int master = -1, line = -1;
        if (failure == "regular file")
            line = ::open(QFile::encodeName(dir.filePath("file")).constData(), O_RDWR | O_CREAT, 0600);
        else
            ASSERT_EQ(::openpty(&master, &line, nullptr, nullptr, nullptr), 0);
        ASSERT_NE(line, -1);
        const int in = failure == "closed" ? ::dup(line) : line;
        if (failure == "closed")
            ::close(in);
        std::optional<Caught> error;
        {
            TStdioPort port(in, in);
            if (failure == "rate") {
                TComLineSettings settings;
                settings.BaudRate = TBaudRate::brCustom;
                settings.CustomBaudRate = 12345;
                TLineOptionsGiven given;
                given.baud = true;
                port.SetLineSettings(settings, given);
            }
            if (failure == "hang-up") {
                port.Open();
                ::close(master);
                master = -1;
                const std::uint8_t block[16] = {};
                error = ErrorOf([&] { port.Write(block, sizeof block); });
            } else {
                error = ErrorOf([&] { port.Open(); });
            }
        }
        ::close(line);
        if (master != -1)
            ::close(master);
        ASSERT_TRUE(error) << failure;
        EXPECT_EQ(error->kind, c.kind) << error->message;
        EXPECT_EQ(error->code, c.code) << error->message;
        if (c.code != 0) {
            EXPECT_NE(error->message.find(" (Error: " + std::to_string(c.code) + ")"), std::string::npos)
                << error->message;
        }
    }
}

}  // namespace

// An adapter's latency timer against the line: a note only where the timer,
// not the line, sets the pace, with the figures and the fix.
TEST(LatencyNote, ToldWhereTheTimerSetsThePace)
{
    const auto at = [](int baud) {
        TComLineSettings s;
        s.BaudRate = TBaudRate::brCustom;
        s.CustomBaudRate = baud;
        return s;
    };
    struct Case {
        const char* name;
        int timerMs;
        TComLineSettings settings;
        const char* says;  // nullptr: no note
    };
    const Case cases[] = {
        {"FTDI as it comes, at 115200: 14 bytes a 16 ms", 16, at(115200), "at about 875 B/s, 10.8 times slower than the line's 9487 B/s"},
        {"at 921600", 16, at(921600), "at about 875 B/s, 86.7 times slower than the line's 75896 B/s"},
        {"2 ms", 2, at(115200), "at about 7000 B/s, 1.4 times slower"},
        {"lowered to 1 ms", 1, at(115200), nullptr},
        {"no adapter", -1, at(115200), nullptr},
        {"at 1200 the line is slower than the timer", 16, at(1200), nullptr},
    };
    for (const Case& c : cases) {
        const QString note = LatencyNote("ttyUSB0", "/dev/ttyUSB0", c.timerMs, c.settings);
        if (c.says == nullptr) {
            EXPECT_TRUE(note.isEmpty()) << c.name << ": " << note.toStdString();
            continue;
        }
        EXPECT_TRUE(note.contains(QLatin1String(c.says))) << c.name << ": " << note.toStdString();
        EXPECT_TRUE(note.startsWith(QStringLiteral("ttyUSB0: the adapter's latency timer is %1 ms").arg(c.timerMs)))
            << note.toStdString();
        EXPECT_TRUE(note.contains("setserial /dev/%k low_latency")) << note.toStdString();
        EXPECT_TRUE(note.contains("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer")) << note.toStdString();
    }
}
