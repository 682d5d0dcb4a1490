// sender-device: the receiving side of the block protocol, simulated, on a
// pseudo-terminal or a real serial port.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <memory>

#include "tools/common/cli_support.h"
#include "tools/device/com_port_line.h"
#include "sender/errors.h"
#include "tools/common/line_options.h"
#include "tools/device/output_file.h"
#include "tools/common/platform.h"
#include "tools/device/pty_link.h"
#include "tools/device/simulated_device.h"

namespace {

const char* const Description =
    "Plays the device that receives a file in the block protocol: waits for the\n"
    "size header, asks \"N\" for each block, checks its checksum, zero fill and\n"
    "sequence number, answers \"R\" to a bad block, and after the last block asks\n"
    "one more \"N\". Then it prints a summary and stays on the line until it is\n"
    "stopped (Ctrl-C) or --timeout passes; with --many it takes the next transfer.\n"
    "A pause inside a block ends it; a size header before the pause starts anew.\n"
    "--output FILE is replaced only by a whole file; the rest is kept as\n"
    "FILE.partial.\n"
    "A sender killed outright leaves the pseudo-terminal in exclusive mode: once\n"
    "the line is quiet and the sender's lock is gone, the device lifts the mode.\n"
    "\n"
    "  sender-device --link /tmp/sender-dev\n"
    "      a pseudo-terminal; send to /tmp/sender-dev\n"
    "  sender-device --port ttyUSB1 [--baud N ...]\n"
    "      a real serial port\n"
    "\n"
    "With --link, --baud N makes the pseudo-terminal as slow as a line of N baud\n"
    "(10 bit times a byte, both ways), and waits for the sender's bytes awake; at\n"
    "its end it says how late its own answers went out, which is no fault of the\n"
    "sender's. With --port it sets the port's rate.\n"
    "\n"
    "--adapter MODEL holds each answer as a USB serial adapter on the sender's\n"
    "side would, before the sender can read it (with --baud, once it has crossed\n"
    "the adapter's UART):\n"
    "  ftdi:MS    an FTDI chip: until MS ms after its last packet, or\n"
    "             until 62 bytes wait (its latency timer: 16 as it comes,\n"
    "             1 with low latency)\n"
    "  frame:MS   a USB CDC device: until the next frame (1 for full\n"
    "             speed, 0.125 for high speed)\n"
    "  tick:MS    a free-running flush timer (an Arduino Uno's 16U2: 4.096)\n";

struct Parsed {
    QString link, port, output;
    TComLineSettings settings;
    DeviceOptions options;
};

// Whether two paths, which need not exist yet, name one place: their folders
// with links followed, and the same name in it.
bool SamePlace(const QString& a, const QString& b)
{
    auto place = [](const QString& path) {
        const QFileInfo info(path);
        const QString folder = QDir(info.absolutePath()).canonicalPath();
        return (folder.isEmpty() ? info.absolutePath() : folder) + '/' + info.fileName();
    };
    return place(a) == place(b);
}

// Reads the command line; returns false after telling what is wrong.
bool Parse(TCommandLine& commandLine, const QStringList& arguments, Parsed& out)
{
    using Kind = TCommandLine::ValueKind;
    commandLine.name = QCoreApplication::applicationName();
    commandLine.summary = QStringLiteral("a simulated device that receives a file in the block protocol");
    commandLine.synopsis = QStringLiteral("--link PATH | --port NAME [OPTION]...");
    commandLine.description = QString::fromLatin1(Description);
    commandLine.Add({"link", "Make a pseudo-terminal and a symbolic link PATH to it.", "PATH"}, {}, Kind::Path);
    commandLine.Add({"port", "Use the real serial port NAME instead.", "NAME"}, {}, Kind::Port);
    AddLineOptions(commandLine);
    commandLine.Add({"output", "Write the file received to FILE.", "FILE"}, {}, Kind::Path);
    commandLine.Add({"repeat-every", "Ask once for a repeat of every K-th block.", "K"});
    commandLine.Add({"garbage-every", "Send stray bytes before the reply to every K-th block.", "K"});
    commandLine.Add({"vanish-after", "Let go of the line after K blocks, as a pulled cable.", "K"});
    commandLine.Add({"adapter", "Hold each answer as the USB adapter MODEL would (see above).", "MODEL"},
                    {"ftdi:16", "ftdi:1", "frame:1", "frame:0.125", "tick:4.096"});
    commandLine.Add({"timeout", "Give up after S seconds without a byte from the sender.", "S"});
    commandLine.Add({"many", "After a transfer, take the next one; FILE holds the last whole one."});
    commandLine.SetStatuses(DeviceExitStatuses);
    commandLine.examples = {
        {"sender-device --link /tmp/sender-dev --output /tmp/received.bin",
         "Wait on a pseudo-terminal; send to /tmp/sender-dev; keep what arrives in /tmp/received.bin."},
        {"sender-device --link /tmp/sender-dev --many --repeat-every 10",
         "Take one transfer after another, and ask for a repeat of every tenth block."},
        {"sender-device --port ttyUSB1 --baud 9600", "Receive on a real port, over a null-modem cable."},
        {"sender-device --link /tmp/sender-dev --baud 115200 --adapter ftdi:16",
         "A 115200 baud line whose sender has an FTDI adapter as it comes."},
    };
    commandLine.seeAlso = QStringLiteral("sender-cli(1), Sender(1)");
    if (!ParseArguments(commandLine, arguments))
        return false;
    const QCommandLineParser& parser = commandLine.parser;

    if (!parser.positionalArguments().isEmpty()) {
        PrintUsageError("unexpected argument \"" + parser.positionalArguments().first() + "\"");
        return false;
    }
    out.link = parser.value("link");
    out.port = parser.value("port");
    out.output = parser.value("output");
    if (out.link.isEmpty() == out.port.isEmpty()) {
        PrintUsageError(QStringLiteral("give either --link PATH or --port NAME"));
        return false;
    }
    if (!out.link.isEmpty() && !out.output.isEmpty() && SamePlace(out.link, out.output)) {
        PrintUsageError("--output and --link name the same file, \"" + out.output + "\": give each its own");
        return false;
    }
    QString error;
    if (!out.port.isEmpty() && !ReadLineOptions(parser, out.settings, error)) {
        PrintUsageError(error);
        return false;
    }
    if (!out.link.isEmpty()) {
        for (const char* name : {"data-bits", "stop-bits", "parity", "flow"})
            if (parser.isSet(name)) {
                PrintUsageError(QStringLiteral("--%1 needs --port: a pseudo-terminal has no line settings").arg(name));
                return false;
            }
        if (parser.isSet("baud") && (out.options.PaceBaud = ParseBaud(parser.value("baud"))) == 0) {
            PrintUsageError("--baud: \"" + parser.value("baud") + "\" is not a baud rate");
            return false;
        }
    }
    for (const auto& [name, count] : {std::pair{"repeat-every", &out.options.Receiver.RepeatEvery},
                                      std::pair{"garbage-every", &out.options.Receiver.GarbageEvery},
                                      std::pair{"vanish-after", &out.options.VanishAfter}})
        if (parser.isSet(name) && (*count = ParseCount(parser.value(name))) == 0) {
            PrintUsageError(QStringLiteral("--%1: \"%2\" is not a positive number").arg(name, parser.value(name)));
            return false;
        }
    if (parser.isSet("adapter")) {
        const auto model = TAdapterModel::Parse(parser.value("adapter").toStdString());
        if (!model) {
            PrintUsageError("--adapter: \"" + parser.value("adapter") +
                            "\" is not a model: give ftdi:MS, frame:MS or tick:MS, MS above 0 and at most 1000");
            return false;
        }
        out.options.Adapter = *model;
    }
    out.options.Many = parser.isSet("many");
    if (parser.isSet("timeout") && (out.options.TimeoutSeconds = ParseSeconds(parser.value("timeout"))) < 0) {
        PrintUsageError("--timeout: \"" + parser.value("timeout") + "\" is not a number of seconds");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    UseQtEventLoop();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("sender-device");
    QCoreApplication::setApplicationVersion(SENDER_VERSION);

    TCommandLine commandLine;
    Parsed parsed;
    if (!Parse(commandLine, app.arguments(), parsed))
        return ExitUsage;

    // Past a file size limit a write fails with EFBIG, which is told as any
    // other failed write, rather than the signal ending the device.
    std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<OutputFile> output;
    if (!parsed.output.isEmpty()) {
        output = std::make_unique<OutputFile>(parsed.output);
        if (!output->Begin()) {
            PrintError(output->Error());
            return DeviceSetupFailed;
        }
    }

    std::unique_ptr<DeviceLine> line;
    try {
        if (!parsed.link.isEmpty())
            line = std::make_unique<PtyLink>(parsed.link);
        else
            line = std::make_unique<ComPortLine>(parsed.port, parsed.settings);
    } catch (const std::exception& e) {
        PrintError(QString::fromStdString(e.what()));
        return DeviceSetupFailed;
    }

    UsePreciseSleeps();
    parsed.options.LineBaud =
        parsed.link.isEmpty() ? BaudRateValue(parsed.settings.BaudRate, parsed.settings.CustomBaudRate)
                              : parsed.options.PaceBaud;
    SimulatedDevice device(*line, parsed.options, output.get());
    QObject::connect(&device, &SimulatedDevice::Finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    OnStopSignal(&app, [&device](int) { device.Stop(); });
    if (parsed.options.Adapter.Active())
        std::printf("Answers held as by %s\n", parsed.options.Adapter.Describe().c_str());
    std::printf("Waiting for a transfer on %s\n", qPrintable(Shown(line->Describe())));
    std::fflush(stdout);
    const int status = app.exec();
    line.reset();  // removes the link
    return status;
}
