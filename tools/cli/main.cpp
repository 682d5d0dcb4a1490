// sender-cli: sends one file to a device on a serial port, without a window.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#include "tools/cli/cli_options.h"
#include "tools/cli/cli_platform.h"
#include "tools/cli/cli_status.h"
#include "tools/cli/file_argument.h"
#include "tools/cli/json_report.h"
#include "tools/common/cli_support.h"
#include "tools/cli/cli_transfer.h"
#include "tools/cli/port_listing.h"
#include "tools/cli/stdout_errors.h"
#include "tools/common/line_options.h"
#include "tools/common/platform.h"

namespace {

const char* const Description =
    "Sends FILE to the device on serial port NAME in the block protocol, as the\n"
    "window does: a size header, then a 16-byte block each time the device asks\n"
    "\"N\", the last block again when it asks \"R\". The transfer's log goes to\n"
    "standard output; progress, the closing figures and errors to standard error.\n"
    "NAME is a port such as ttyUSB0 (/dev/ttyUSB0), or a full path such as\n"
    "/tmp/sender-dev. With NAME -, the line is standard input and output, already\n"
    "open, as a terminal program's send command gets it (picocom --send-cmd,\n"
    "minicom's upload): it is put in raw mode for the transfer, keeps the rate and\n"
    "framing the terminal program set unless a line option is given, and gets its\n"
    "old settings back at the end; what would go to standard output goes to\n"
    "standard error. FILE opens as given, in any encoding; names are shown with\n"
    "control characters and bytes that are not UTF-8 escaped (\\n, \\x1b, \\xe9).\n";

// --list-ports: every port, or the one --port names.
int ListPorts(const QCommandLineParser& parser)
{
    if (!parser.positionalArguments().isEmpty()) {
        PrintUsageError(QStringLiteral("--list-ports sends nothing: give no FILE"));
        return ExitUsage;
    }
    QList<TPortListing> ports = SystemPorts();
    if (parser.isSet("port")) {
        const std::optional<TPortListing> port = FindPort(ports, parser.value("port"));
        if (!port) {
            PrintError("--port \"" + parser.value("port") + "\": no such serial port");
            return CliPortOpenError;
        }
        ports = {*port};
    }
    if (ports.isEmpty())
        PrintError(QStringLiteral("no serial ports found"));
    for (const TPortListing& port : ports)
        std::printf("%s\n", qPrintable(Shown(PortLine(port))));
    return StdoutError() == 0 ? CliCompleted : CliFailed;
}

}  // namespace

int main(int argc, char* argv[])
{
    UseQtEventLoop();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("sender-cli");
    QCoreApplication::setApplicationVersion(SENDER_VERSION);
    IgnoreBrokenPipe();
    CheckStdoutAtExit();
    // One line a block: a large buffer, written out every 200 ms and at the
    // end, never per line. Set before --help, which then fails at the flush,
    // where its error is still known, however long it grows.
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    TCommandLine commandLine;
    commandLine.name = QCoreApplication::applicationName();
    commandLine.summary = QStringLiteral("send a file to a device on a serial port in the block protocol");
    commandLine.synopsis = QStringLiteral("--port NAME [OPTION]... FILE");
    commandLine.description = QString::fromLatin1(Description) + '\n' + QString::fromLatin1(JsonSchemaHelp);
    commandLine.Add({"port", "Serial port to send on (required); - for standard input and output.", "NAME"}, {},
                    TCommandLine::ValueKind::Port);
    AddLineOptions(commandLine);
    commandLine.Add({"timeout", "Give up after S seconds (at least 0.001) in which the device asks for no new "
                                "block; repeats and stray bytes do not count (default: wait forever).", "S"});
    AddBenchOptions(commandLine);
    commandLine.Add({"list-ports", "List the serial ports, one a line, and which one is busy; with --port, "
                                   "that port alone."});
    commandLine.positional = QStringLiteral("FILE");
    commandLine.positionalHelp = QStringLiteral("The file to send.");
    commandLine.SetStatuses(CliExitStatuses);
    commandLine.examples = {
        {"sender-cli --port ttyUSB0 firmware.bin", "Send firmware.bin at 115200 baud, 8N1."},
        {"sender-cli --port /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0 --baud 9600 firmware.bin",
         "The same through the adapter's stable name, whichever ttyUSB it got at this boot."},
        {"sender-device --link /tmp/sender-dev &\nsender-cli --port /tmp/sender-dev firmware.bin",
         "Try it without hardware, against the simulated device."},
        {"sender-cli --list-ports", "List the ports with their stable names, the adapters' names and serial "
                                    "numbers, and which one another program holds."},
        {"sender-cli --port ttyUSB0 --timeout 5 firmware.bin | tee log.txt",
         "Give up after 5 silent seconds; keep the log."},
        {"picocom -b 115200 --send-cmd 'sender-cli --port -' /dev/ttyUSB0",
         "Watch the board in picocom, and send from there: Ctrl-A Ctrl-S, the file's name, Enter."},
        {"sender-cli --port ttyACM0 --wait-for-port 10 --reset dtr firmware.bin",
         "Wait for the board's port, pulse DTR to start its bootloader, then send."},
        {"sender-cli --port ttyUSB0 --json firmware.bin > result.jsonl",
         "One JSON object a line for a test rig; the last one tells how it ended."},
    };
    commandLine.seeAlso = QStringLiteral("sender-device(1), Sender(1)");
    if (!ParseArguments(commandLine, app.arguments()))
        return ExitUsage;
    const QCommandLineParser& parser = commandLine.parser;

    if (parser.isSet("list-ports"))
        return ListPorts(parser);

    CliTransfer::Options options;
    options.port = parser.value("port");
    QString error;
    if (options.port.isEmpty()) {
        PrintUsageError(QStringLiteral("--port NAME is required"));
        return ExitUsage;
    }
    if (parser.positionalArguments().size() != 1) {
        PrintUsageError(parser.positionalArguments().isEmpty() ? QStringLiteral("give the FILE to send")
                                                               : QStringLiteral("give one FILE only"));
        return ExitUsage;
    }
    if (!ReadLineOptions(parser, options.settings, error)) {
        PrintUsageError(error);
        return ExitUsage;
    }
    if (parser.isSet("timeout")) {
        const double seconds = ParseSeconds(parser.value("timeout"));
        if (seconds < 0) {
            PrintUsageError("--timeout: \"" + parser.value("timeout") + "\" is not a number of seconds");
            return ExitUsage;
        }
        // Counted in milliseconds: less would round to 0, which means no time-out at all.
        if (seconds < 0.001) {
            PrintUsageError("--timeout: \"" + parser.value("timeout") + "\" is below a millisecond");
            return ExitUsage;
        }
        options.timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
    }
    if (!ReadBenchOptions(parser, options, error)) {
        PrintUsageError(error);
        return ExitUsage;
    }
    if (options.port == QLatin1String("-") && !TakeStandardStreams(options, error)) {
        PrintError(error);
        return CliPortOpenError;
    }
    options.given = LineOptionsGiven(parser);
    options.progress = StderrIsTerminal() && !options.quiet;
    options.columns = StderrColumns();


    CliTransfer transfer(options);
    QObject::connect(&transfer, &CliTransfer::Finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    OnStopSignal(&app, [&transfer](int signal) { transfer.Interrupt(signal); });
    if (options.progress)
        OnTerminalResize(&app, [&transfer] { transfer.Resize(StderrColumns()); });
    // The window logs the dialog's full file name; so does this. The name's
    // own bytes, whatever its encoding: opened as given, shown escaped.
    transfer.Start(FullPath(ArgumentBytes(parser.positionalArguments().first(), argc, argv)));
    const int status = app.exec();
    std::fflush(stdout);
    return status;
}
