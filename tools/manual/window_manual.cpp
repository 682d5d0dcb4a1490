// Writes the window's manual page at build time, with the same parts as the
// tools' own pages: the window has no options of its own to ask.
#include <QCoreApplication>

#include <cstdio>

#include "tools/common/manual.h"

namespace {

const TExitStatus WindowStatuses[] = {
    {0, "the window was closed"},
};

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TCommandLine window;
    window.name = QStringLiteral("Sender");
    window.summary = QStringLiteral("send a file to a device on a serial line, from a window");
    window.synopsis = QStringLiteral("[Qt's options, such as -platform or -style]");
    window.description = QStringLiteral(
        "Sends one file to a device on a serial line in a device-paced block protocol: a 4-byte size header,\n"
        "then 16-byte blocks of 14 data bytes, a checksum and a sequence byte. The device answers \"N\" for the\n"
        "next block and \"R\" for a repeat.\n"
        "\n"
        "\"COM Port Settings\" chooses the port and its line settings (115200 baud, 8N1, no flow control\n"
        "when not changed). The Port list names each serial port the system knows, and on Linux also its\n"
        "stable name under /dev/serial/by-id, which stays the same whichever ttyUSB it got at this boot;\n"
        "any other path, such as the simulated device's link, may be typed. \"Start\" asks for the file and\n"
        "sends it; the log shows each block and ends with \"Completed!\".");
    window.helpOptions = false;
    window.optionsNote = QStringLiteral("None of its own; Qt's own options, such as -platform offscreen or -style "
                                        "fusion, are taken as by every Qt program.");
    window.SetStatuses(WindowStatuses);
    window.examples = {
        {"sender-device --link /tmp/sender-dev & Sender",
         "Try it without hardware: type /tmp/sender-dev as the Port in \"COM Port Settings\", press \"Start\" and "
         "pick a file."},
    };
    window.seeAlso = QStringLiteral("sender-cli(1), sender-device(1)");
    const QByteArray page = ManPage(window).toUtf8();
    return std::fwrite(page.constData(), 1, static_cast<std::size_t>(page.size()), stdout) ==
                       static_cast<std::size_t>(page.size()) && std::fflush(stdout) == 0
               ? 0
               : 1;
}
