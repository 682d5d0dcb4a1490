#include "tools/common/cli_support.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

int stdoutError = 0;
bool stdoutErrorTold = false;

}  // namespace

void PrintError(const QString& message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(message));
    std::fflush(stderr);
}

void PrintUsageError(const QString& message)
{
    PrintError(message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n",
                 qPrintable(QCoreApplication::applicationName()));
}

void UseQtEventLoop()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

bool ParseArguments(QCommandLineParser& parser, const QStringList& arguments)
{
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    if (!parser.parse(arguments)) {
        PrintUsageError(parser.errorText());
        return false;
    }
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(arguments);  // Qt's own options are known to Qt alone: it shows them and ends
    if (parser.isSet(version))
        parser.showVersion();
    return true;
}

std::uint64_t ParseCount(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    return ok ? value : 0;
}

double ParseSeconds(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value > 0 && value < 1e9 ? value : -1;
}

void NoteStdoutError()
{
    if (stdoutError == 0)
        stdoutError = errno != 0 ? errno : EIO;
}

int StdoutError()
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        NoteStdoutError();
    return stdoutError;
}

void PrintStdoutError()
{
    stdoutErrorTold = true;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n",
                 qPrintable(QCoreApplication::applicationName()), std::strerror(stdoutError));
    std::fflush(stderr);
}

void CheckStdoutAtExit()
{
    std::atexit([] {
        if (StdoutError() != 0 && !stdoutErrorTold) {
            PrintStdoutError();
            ::_exit(1);
        }
    });
}
