// sender-cli: sends one file to a device on a serial port, without a window.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

#include "tools/cli/cli_status.h"
#include "tools/common/cli_support.h"
#include "tools/cli/cli_transfer.h"
#include "tools/common/line_options.h"
#include "tools/common/platform.h"

namespace {

const char* const Description =
    "Sends FILE to the device on serial port NAME in the block protocol, as the\n"
    "window does: a size header, then a 16-byte block each time the device asks\n"
    "\"N\", the last block again when it asks \"R\". The transfer's log goes to\n"
    "standard output; progress, the closing figures and errors to standard error.\n"
    "NAME is a port such as ttyUSB0 or COM3, or a full path such as /tmp/sender-dev.\n";

}  // namespace

int main(int argc, char* argv[])
{
    UseQtEventLoop();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("sender-cli");
    QCoreApplication::setApplicationVersion(SENDER_VERSION);
    IgnoreBrokenPipe();
    CheckStdoutAtExit();

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description) + '\n' + ExitStatusHelp(CliExitStatuses));
    parser.addOption({"port", "Serial port to send on (required).", "NAME"});
    AddLineOptions(parser);
    parser.addOption({"timeout", "Give up after S seconds without a reply (default: wait forever).", "S"});
    parser.addPositionalArgument("FILE", "The file to send.");
    if (!ParseArguments(parser, app.arguments()))
        return ExitUsage;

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
        options.timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
    }
    options.progress = StderrIsTerminal();
    options.columns = StderrColumns();

    // One line a block: a large buffer, written out every 200 ms and at the
    // end, never per line.
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    CliTransfer transfer(options);
    QObject::connect(&transfer, &CliTransfer::Finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    OnStopSignal(&app, [&transfer](int signal) { transfer.Interrupt(signal); });
    if (options.progress)
        OnTerminalResize(&app, [&transfer] { transfer.Resize(StderrColumns()); });
    // The window logs the dialog's full file name; so does this.
    transfer.Start(QFileInfo(parser.positionalArguments().first()).absoluteFilePath());
    const int status = app.exec();
    std::fflush(stdout);
    return status;
}
