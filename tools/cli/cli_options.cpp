#include "tools/cli/cli_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/cli_support.h"

namespace {

// Milliseconds of an option: a whole number from 0, or -1.
long long ParseMilliseconds(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    return ok && value <= 3600000 ? static_cast<long long>(value) : -1;
}

}  // namespace

void AddBenchOptions(TCommandLine& c)
{
    c.Add({"reset",
           "Reset the board into its bootloader before the header: DTR, RTS or both go active for --reset-ms, "
           "then back, then --reset-wait passes. What the board printed meanwhile is thrown away.",
           "LINE"},
          ResetWords());
    c.Add({"reset-ms", "How long --reset holds the line active, in ms (default 100).", "MS"});
    c.Add({"reset-wait", "How long to wait after the pulse for the bootloader to start, in ms (default 250).", "MS"});
    c.Add({"wait-for-port", "Wait up to S seconds for the port to appear and open (a board just plugged in or "
                            "reset), saying so on standard error.",
           "S"});
    c.Add({"quiet", "No log on standard output; only errors and the closing line on standard error."});
    c.Add({"json", "One JSON object a line on standard output, in place of the log (described above)."});
}

bool ReadBenchOptions(const QCommandLineParser& parser, CliTransfer::Options& options, QString& error)
{
    if (parser.isSet("reset")) {
        options.reset = ResetPulseFor(parser.value("reset"));
        if (!options.reset) {
            error = "--reset: choose dtr, rts or both, not \"" + parser.value("reset") + "\"";
            return false;
        }
    }
    for (const char* name : {"reset-ms", "reset-wait"}) {
        if (!parser.isSet(name))
            continue;
        if (!options.reset) {
            error = QStringLiteral("--%1 belongs with --reset dtr|rts|both").arg(QLatin1String(name));
            return false;
        }
        const bool hold = QLatin1String(name) == QLatin1String("reset-ms");
        const long long ms = ParseMilliseconds(parser.value(name));
        if (ms < (hold ? 1 : 0)) {
            error = QStringLiteral("--%1: \"%2\" is not a number of milliseconds (%3 to 3600000)")
                        .arg(QLatin1String(name), parser.value(name))
                        .arg(hold ? 1 : 0);
            return false;
        }
        (hold ? options.reset->hold : options.reset->wait) = std::chrono::milliseconds(ms);
    }
    if (parser.isSet("wait-for-port")) {
        const double seconds = ParseSeconds(parser.value("wait-for-port"));
        if (seconds < 0) {
            error = "--wait-for-port: \"" + parser.value("wait-for-port") + "\" is not a number of seconds";
            return false;
        }
        if (options.port == QLatin1String("-")) {
            error = QStringLiteral("--wait-for-port: with --port - the line is already open");
            return false;
        }
        options.waitForPort = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.999));
    }
    options.quiet = parser.isSet("quiet");
    options.json = parser.isSet("json");
    return true;
}

bool TakeStandardStreams(CliTransfer::Options& options, QString& error)
{
    options.stdioIn = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    options.stdioOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (options.stdioIn < 0 || options.stdioOut < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        error = QStringLiteral("--port -: standard input and output cannot be had: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}
