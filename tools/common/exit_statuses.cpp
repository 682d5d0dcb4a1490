#include "tools/common/exit_statuses.h"

#include <QStringList>

QString CodesOf(const TExitStatus& row)
{
    return row.Codes ? QString::fromUtf8(row.Codes) : QString::number(row.Code);
}

QString ExitStatusHelp(const TExitStatus* rows, std::size_t count)
{
    constexpr qsizetype Width = 78;  // what fits 80 columns with a margin
    const QString indent = QStringLiteral("     ");
    QString help = QStringLiteral("Exit status:");
    for (std::size_t i = 0; i < count; ++i) {
        QString line = "  " + CodesOf(rows[i]) + " ";
        bool lineHasWord = false;
        for (const QString& word : QString::fromUtf8(rows[i].Meaning).remove('`').split(' ', Qt::SkipEmptyParts)) {
            if (lineHasWord && line.size() + 1 + word.size() > Width) {
                help += '\n' + line;
                line = indent.left(indent.size() - 1);
            }
            line += ' ' + word;
            lineHasWord = true;
        }
        help += '\n' + line;
    }
    return help;
}
