// Each program's exit statuses are written once: README.md's table and the
// --help text must both say what the rows say.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <vector>

#include "tools/cli/cli_status.h"
#include "tools/common/port_troubles.h"
#include "tools/device/device_status.h"

namespace {

struct Row {
    QString codes, cli, device;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << "| " << row.codes.toStdString() << " | " << row.cli.toStdString() << " | "
               << row.device.toStdString() << " |";
}

// The rows of the first table under a heading of README.md, header and
// rule left out, each as its cells.
std::vector<QStringList> ReadmeTable(const QString& heading)
{
    QFile readme(QStringLiteral(SENDER_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf(heading);
    if (section < 0)
        return {};
    std::vector<QStringList> rows;
    bool inTable = false;
    for (const QString& line : text.mid(section).split('\n').mid(1)) {
        if (!line.startsWith('|')) {
            if (inTable)
                break;
            continue;
        }
        const bool header = !inTable;
        inTable = true;
        QStringList cells = line.mid(1, line.size() - 2).split(" | ");
        for (QString& cell : cells)
            cell = cell.trimmed();
        if (!header && !cells[0].startsWith('-'))
            rows.push_back(cells);
    }
    return rows;
}

std::vector<Row> ReadmeRows()
{
    std::vector<Row> rows;
    for (const QStringList& cells : ReadmeTable(QStringLiteral("### Exit statuses")))
        if (cells.size() == 3)
            rows.push_back({cells[0], cells[1], cells[2]});
    return rows;
}

// The same table made from the programs' own rows, in order of the codes.
std::vector<Row> ProgramRows()
{
    std::map<int, Row> byCode;
    for (const TExitStatus& s : CliExitStatuses) {
        byCode[s.Code].codes = CodesOf(s);
        byCode[s.Code].cli = QString::fromUtf8(s.Meaning);
    }
    for (const TExitStatus& s : DeviceExitStatuses) {
        byCode[s.Code].codes = CodesOf(s);
        byCode[s.Code].device = QString::fromUtf8(s.Meaning);
    }
    std::vector<Row> rows;
    for (const auto& [code, row] : byCode)
        rows.push_back(row);
    return rows;
}

TEST(ExitStatuses, ReadmeTableIsTheProgramsOwn)
{
    const std::vector<Row> readme = ReadmeRows();
    ASSERT_FALSE(readme.empty()) << "no table under \"### Exit statuses\" in README.md";
    EXPECT_EQ(readme, ProgramRows());
}

// The codes of a port that will not open: README.md's table is the one the
// manual pages are made from.
TEST(PortTroubles, ReadmeTableIsThePagesOwn)
{
    std::vector<QStringList> table;
    for (const TPortTrouble& trouble : PortTroubles)
        table.push_back({QString::number(trouble.Code), QString::fromUtf8(trouble.Means), QString::fromUtf8(trouble.ToDo)});
    const std::vector<QStringList> readme = ReadmeTable(QStringLiteral("### When the port will not open (Linux)"));
    ASSERT_FALSE(readme.empty()) << "no table under \"### When the port will not open (Linux)\" in README.md";
    EXPECT_EQ(readme, table);
}

TEST(ExitStatuses, HelpShowsEveryRowWithinEightyColumns)
{
    for (const auto& [help, rows] : {std::pair{ExitStatusHelp(CliExitStatuses), std::vector<TExitStatus>(
                                                   std::begin(CliExitStatuses), std::end(CliExitStatuses))},
                                     std::pair{ExitStatusHelp(DeviceExitStatuses),
                                               std::vector<TExitStatus>(std::begin(DeviceExitStatuses),
                                                                        std::end(DeviceExitStatuses))}}) {
        SCOPED_TRACE(help.toStdString());
        for (const QString& line : help.split('\n'))
            EXPECT_LE(line.size(), 80);
        // Read back as one line per row, the words are the row's, without backticks.
        const QString joined = QString(help).replace(QRegularExpression(QStringLiteral("\n     ")), " ");
        for (const TExitStatus& row : rows)
            EXPECT_TRUE(joined.contains("\n  " + CodesOf(row) + "  " + QString::fromUtf8(row.Meaning).remove('`')))
                << row.Meaning;
    }
}

}  // namespace
