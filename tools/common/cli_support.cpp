#include "tools/common/cli_support.h"

#include "tools/common/manual.h"
#include "sender/display_name.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int stdoutError = 0;

}  // namespace

void PrintError(const QString& message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(Shown(message)));
    std::fflush(stderr);
}

QString Shown(const QString& name)
{
    return Shown(name.toStdString());
}

QString Shown(const std::string& name)
{
    return QString::fromStdString(DisplayName(name));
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

bool ParseArguments(TCommandLine& commandLine, const QStringList& arguments)
{
    QCommandLineParser& parser = commandLine.parser;
    parser.setApplicationDescription(commandLine.description + '\n' +
                                     ExitStatusHelp(commandLine.statuses, commandLine.statusCount));
    if (!commandLine.positional.isEmpty())
        parser.addPositionalArgument(commandLine.positional, commandLine.positionalHelp);
    // Qt's --help-all would add Qt's own options (--qmljsdebugger), of no use
    // here: both show the program's help alone.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption helpAll(QStringLiteral("help-all"), QStringLiteral("The same as --help."));
    parser.addOption(help);
    parser.addOption(helpAll);
    const QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption man(QStringLiteral("man"), QStringLiteral("Print the manual page."));
    QCommandLineOption completion(QStringLiteral("bash-completion"), QStringLiteral("Print the bash completion."));
    for (QCommandLineOption* hidden : {&man, &completion}) {
        hidden->setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(*hidden);
    }
    if (!parser.parse(arguments)) {
        PrintUsageError(parser.errorText());
        return false;
    }
    if (parser.isSet(man) || parser.isSet(completion)) {
        const QByteArray text = (parser.isSet(man) ? ManPage(commandLine) : BashCompletion(commandLine)).toUtf8();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::exit(StdoutError() == 0 ? 0 : 1);
    }
    if (parser.isSet(help) || parser.isSet(helpAll))
        parser.showHelp(0);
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
