#pragma once
// A program's command line kept as a whole: the options as --help shows
// them, and what the manual page and the bash completion are made of, so
// that none of the three can tell a different story.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

#include "tools/common/exit_statuses.h"

struct TCommandLine {
    enum class ValueKind { Other, Path, Port };
    struct Option {
        QCommandLineOption option;
        QStringList choices;  // the words a value may be, when they are few
        ValueKind kind = ValueKind::Other;
    };
    struct Example {
        QString command, what;
    };

    QString name;         // "sender-cli"
    QString summary;      // the manual's line under NAME
    QString synopsis;     // "--port NAME [OPTION]... FILE"
    QString description;  // --help's text, before the exit statuses
    std::vector<Option> options;
    QString positional, positionalHelp;  // "FILE", what it is
    const TExitStatus* statuses = nullptr;
    std::size_t statusCount = 0;
    std::vector<Example> examples;
    QString seeAlso;  // "sender-device(1), Sender(1)"
    bool helpOptions = true;  // --help, --help-all and --version, as ParseArguments adds them
    QString optionsNote;      // said under OPTIONS before the options
    QCommandLineParser parser;

    template <std::size_t N>
    void SetStatuses(const TExitStatus (&rows)[N])
    {
        statuses = rows;
        statusCount = N;
    }
    // Adds the option to the parser and keeps it for the manual and the completion.
    void Add(const QCommandLineOption& option, QStringList choices = {}, ValueKind kind = ValueKind::Other);
};
