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
    void completionOffersTheChoices_data();
    void completionOffersTheChoices();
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


QTEST_GUILESS_MAIN(ManualTest)
#include "manual_test.moc"
