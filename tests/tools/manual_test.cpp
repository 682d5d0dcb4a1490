// The manual pages and bash completions are the programs' own: made from
// the options their --help shows, the exit-status rows and the troubles'
// table, and current in the build.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "tools/cli/cli_status.h"
#include "tools/common/port_troubles.h"
#include "tools/device/device_status.h"
#include "tests/support/temp_files.h"

namespace {

struct Program {
    QString path, name;
    std::vector<TExitStatus> statuses;
};

std::vector<Program> Programs()
{
    return {{SENDER_CLI, "sender-cli", {std::begin(CliExitStatuses), std::end(CliExitStatuses)}},
            {SENDER_DEVICE, "sender-device", {std::begin(DeviceExitStatuses), std::end(DeviceExitStatuses)}}};
}

QString Output(const QString& program, const QStringList& arguments, int* status = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The page's words without roff's escapes and fonts.
QString Plain(QString page)
{
    return page.replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .remove(QStringLiteral("\\fB"))
        .remove(QStringLiteral("\\fR"))
        .remove(QStringLiteral("\\fI"))
        .remove(QStringLiteral("\\&"))
        .replace(QStringLiteral("\\e"), QStringLiteral("\\"));
}

// "--port", "--data-bits", ... as --help lists them.
QStringList HelpOptions(const QString& help)
{
    QStringList names;
    const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?(--[a-z-]+)"), QRegularExpression::MultilineOption);
    for (auto it = option.globalMatch(help); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

}  // namespace

class ManualTest : public QObject {
    Q_OBJECT

    TempFiles files;

private slots:
    void pageHasWhatTheHelpHas();
    void builtPagesAreCurrent();
    void examplesAreWholeCommandsThatFit();
    void theProtocolPageAndTheReadmeTellTheSame();
    void completionOffersTheChoices_data();
    void completionOffersTheChoices();
    void portCompletionKeepsToPorts();
};

void ManualTest::pageHasWhatTheHelpHas()
{
    for (const Program& program : Programs()) {
        const QString help = Output(program.path, {"--help"});
        int status = -1;
        const QString page = Plain(Output(program.path, {"--man"}, &status));
        QCOMPARE(status, 0);
        QVERIFY(page.startsWith(".TH " + program.name.toUpper() + " 1 "));
        const QStringList options = HelpOptions(help);
        QVERIFY2(options.contains("--port") && options.contains("--baud"), qPrintable(help));
        for (const QString& option : options)
            QVERIFY2(page.contains(QRegularExpression("^" + QRegularExpression::escape(option) + "\\b",
                                                      QRegularExpression::MultilineOption)) ||
                         page.contains(", " + option),
                     qPrintable(program.name + " " + option));
        for (const QString& hidden : {QStringLiteral("--man"), QStringLiteral("--bash-completion")}) {
            QVERIFY(!options.contains(hidden));
            QVERIFY(!page.contains(hidden + '\n'));
        }
        // The line options' help, word for word.
        const QRegularExpression parity(QStringLiteral("Parity: [^\\n]*"));
        QCOMPARE(page.contains(parity.match(help).captured(0)), true);
        for (const TExitStatus& row : program.statuses)
            QVERIFY2(page.contains(".B " + CodesOf(row) + '\n' + QString::fromUtf8(row.Meaning).remove('`') + '\n'),
                     row.Meaning);
        for (const TPortTrouble& trouble : PortTroubles)
            QVERIFY2(page.contains(QStringLiteral(".B %1\n").arg(trouble.Code) +
                                   QString::fromUtf8(trouble.Means).remove('`') + ".\n.br\nWhat to do: " +
                                   QString::fromUtf8(trouble.ToDo).remove('`') + ".\n"),
                     trouble.Means);
        QVERIFY(page.contains(".SH EXAMPLES\n"));
    }
}

void ManualTest::builtPagesAreCurrent()
{
    for (const Program& program : Programs()) {
        for (const auto& [file, option] : {std::pair{"/man/" + program.name + ".1", QStringLiteral("--man")},
                                           std::pair{"/completions/" + program.name, QStringLiteral("--bash-completion")}}) {
            QFile built(QStringLiteral(SENDER_TOOLS_BUILD_DIR) + file);
            QVERIFY2(built.open(QIODevice::ReadOnly), qPrintable(built.fileName()));
            QCOMPARE(QString::fromUtf8(built.readAll()), Output(program.path, {option}));
        }
    }
    QFile window(QStringLiteral(SENDER_TOOLS_BUILD_DIR "/man/Sender.1"));
    QVERIFY(window.open(QIODevice::ReadOnly));
    const QString page = Plain(QString::fromUtf8(window.readAll()));
    QVERIFY(page.startsWith(QStringLiteral(".TH SENDER 1 ")));
    for (const TPortTrouble& trouble : PortTroubles)
        QVERIFY(page.contains(QString::fromUtf8(trouble.ToDo).remove('`')));
}

// At 80 columns each example's command keeps lines of its own, continued
// as a shell continues them, never filled or broken by the page.
void ManualTest::examplesAreWholeCommandsThatFit()
{
    for (const Program& program : Programs()) {
        const QString page = Output(program.path, {"--man"});
        const QString examples = page.section(QStringLiteral(".SH EXAMPLES\n"), 1).section(QStringLiteral("\n.SH "), 0, 0);
        const QRegularExpression block(QStringLiteral("\\.PP\n\\.nf\n\\\\fB(.*?)\\\\fR\n\\.fi\n"),
                                       QRegularExpression::DotMatchesEverythingOption);
        int commands = 0;
        for (auto it = block.globalMatch(examples); it.hasNext(); ++commands) {
            const QStringList lines = it.next().captured(1).split('\n', Qt::SkipEmptyParts);
            for (const QString& line : lines) {
                QVERIFY2(Plain(line).size() <= 66, qPrintable(line));
                QVERIFY2(!line.startsWith('.'), qPrintable(line));
            }
            // Only a continued line, or a command ending in "&", goes on.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                QVERIFY2(lines[i].endsWith(QStringLiteral(" \\e")) || lines[i].endsWith('&'), qPrintable(lines[i]));
        }
        QVERIFY2(commands >= 3, qPrintable(examples));
        QVERIFY2(!Plain(page).contains(QStringLiteral("COM3")), "no Windows port name on a POSIX page");
    }
}

void ManualTest::theProtocolPageAndTheReadmeTellTheSame()
{
    QFile readme(QStringLiteral(SENDER_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString markdown = Output(QStringLiteral(PROTOCOL_MANUAL), {"--markdown"});
    QVERIFY2(QString::fromUtf8(readme.readAll()).contains("\n" + markdown + "\n"),
             "README.md's protocol sections differ from build/tools/protocol_manual --markdown");
    QFile built(QStringLiteral(SENDER_TOOLS_BUILD_DIR "/man/sender-protocol.7"));
    QVERIFY(built.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(built.readAll());
    QCOMPARE(page, Output(QStringLiteral(PROTOCOL_MANUAL), {}));
    // What the device's author needs, in both.
    for (const QString& text : {QStringLiteral("0xDA"), QStringLiteral("E8 03 00 00"), QStringLiteral("(0x4E)"),
                                QStringLiteral("9D 01"), QStringLiteral("not the wire format"),
                                QStringLiteral("no time-out of its own")}) {
        QVERIFY2(markdown.contains(text), qPrintable(text));
        QVERIFY2(Plain(page).contains(text, Qt::CaseInsensitive), qPrintable(text));
    }
}

void ManualTest::completionOffersTheChoices_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("words");  // the command line, the last word being completed
    QTest::addColumn<QStringList>("offered");
    const QString cli = QStringLiteral("sender-cli"), device = QStringLiteral("sender-device");
    QTest::newRow("parity") << cli << QStringList{cli, "--parity", ""}
                            << QStringList{"none", "odd", "even", "mark", "space"};
    QTest::newRow("stop bits") << cli << QStringList{cli, "--stop-bits", ""} << QStringList{"1", "1.5", "2"};
    QTest::newRow("flow, begun") << cli << QStringList{cli, "--flow", "h"} << QStringList{"hardware"};
    QTest::newRow("baud, begun") << device << QStringList{device, "--baud", "1152"} << QStringList{"115200"};
    QTest::newRow("options") << cli << QStringList{cli, "--p"} << QStringList{"--port", "--parity"};
    QTest::newRow("device's options") << device << QStringList{device, "--ma"} << QStringList{"--many"};
    QTest::newRow("a number: nothing") << cli << QStringList{cli, "--timeout", ""} << QStringList{};
    // --parity=<TAB> and --parity=o<TAB>, as bash splits them at the "=".
    QTest::newRow("option=") << cli << QStringList{cli, "--parity", "="}
                             << QStringList{"none", "odd", "even", "mark", "space"};
    QTest::newRow("option=, begun") << cli << QStringList{cli, "--parity", "=", "o"} << QStringList{"odd"};
    QTest::newRow("reset lines") << cli << QStringList{cli, "--reset", ""} << QStringList{"dtr", "rts", "both"};
    // In the table's order, by number: the script asks bash not to sort them.
    QTest::newRow("baud rates by number")
        << cli << QStringList{cli, "--baud", ""}
        << QStringList{"110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",  "14400",
                       "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
    const QString file = files.Write(QStringLiteral("file.bin"), QByteArray("x"));
    const QString link = files.Path(QStringLiteral("dev"));
    QFile::link(file, link);
    const QString folder = files.Folder();
    QTest::newRow("a port by a path") << cli << QStringList{cli, "--port", folder + "/d"} << QStringList{link};
    QTest::newRow("the file to send") << cli << QStringList{cli, "--port", link, folder + "/f"} << QStringList{file};
    QTest::newRow("the device's output") << device << QStringList{device, "--output", folder + "/f"}
                                         << QStringList{file};
}

void ManualTest::completionOffersTheChoices()
{
    QFETCH(QString, program);
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);
    const QString script = QStringLiteral(SENDER_TOOLS_BUILD_DIR "/completions/") + program;
    QStringList quoted;
    for (const QString& word : words)
        quoted << "'" + word + "'";
    const QString run = QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _%4; printf '%s\\n' \"${COMPREPLY[@]}\"")
                            .arg(script, quoted.join(' '))
                            .arg(words.size() - 1)
                            .arg(QString(program).replace('-', '_'));
    int status = -1;
    const QString out = Output(QStringLiteral("bash"), {"-c", run}, &status);
    QCOMPARE(status, 0);
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts), offered);
}

// What a port's completion offers depends on the machine: never the files of
// the current folder, nor the virtual consoles under /dev/tty, and the same
// after --port= as after --port.
void ManualTest::portCompletionKeepsToPorts()
{
    const QString script = QStringLiteral(SENDER_TOOLS_BUILD_DIR "/completions/sender-cli");
    files.Write(QStringLiteral("firmware.bin"), QByteArray("x"));
    const auto offered = [&](const QString& words) {
        QProcess bash;
        bash.setWorkingDirectory(files.Folder());
        bash.start(QStringLiteral("bash"),
                   {"-c", QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                         "_sender_cli; printf '%s\\n' \"${COMPREPLY[@]}\"")
                              .arg(script, words)});
        bash.waitForFinished(60000);
        return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    const QStringList any = offered(QStringLiteral("sender-cli --port ''"));
    for (const QString& port : any)
        QVERIFY2(port.startsWith(QStringLiteral("/dev/")), qPrintable(port));
    QCOMPARE(offered(QStringLiteral("sender-cli --port = ''")), any);
    QCOMPARE(offered(QStringLiteral("sender-cli --port =")), any);
    for (const QString& port : offered(QStringLiteral("sender-cli --port /dev/tty")))
        QVERIFY2(!QRegularExpression(QStringLiteral("^/dev/tty[0-9]*$")).match(port).hasMatch(), qPrintable(port));
    // A bare name, as the port takes one under /dev.
    for (const QString& port : offered(QStringLiteral("sender-cli --port tty")))
        QVERIFY2(!port.contains('/') && any.contains("/dev/" + port), qPrintable(port));
    QCOMPARE(offered(QStringLiteral("sender-cli --port fir")), QStringList{});
}

QTEST_GUILESS_MAIN(ManualTest)
#include "manual_test.moc"
