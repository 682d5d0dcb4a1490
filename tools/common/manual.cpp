#include "tools/common/manual.h"

#include <QRegularExpression>

#include "tools/common/port_troubles.h"

namespace {

// Text as roff shows it: no escapes or requests of its own.
QString Roff(QString text)
{
    text.replace('\\', QStringLiteral("\\e"));
    text.replace('-', QStringLiteral("\\-"));
    if (text.startsWith('.') || text.startsWith('\''))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

QString OptionNames(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names())
        names << "\\fB" + Roff((name.size() == 1 ? "-" : "--") + name) + "\\fR";
    QString line = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        line += " \\fI" + Roff(option.valueName()) + "\\fR";
    return line;
}

// --help's text: paragraphs, with indented lines kept as they are.
QString Paragraphs(const QString& text)
{
    QString out;
    bool verbatim = false;
    for (const QString& line : text.split('\n')) {
        const bool indented = line.startsWith(QStringLiteral("  "));
        if (indented != verbatim) {
            out += indented ? ".PP\n.nf\n" : ".fi\n";
            verbatim = indented;
        }
        if (line.trimmed().isEmpty())
            out += verbatim ? QStringLiteral("\n") : QStringLiteral(".PP\n");
        else
            out += Roff(verbatim ? line : line.trimmed()) + '\n';
    }
    if (verbatim)
        out += ".fi\n";
    return out;
}

// One command's lines.
QStringList CommandLine(const QString& command)
{
    constexpr qsizetype Width = 64;  // the page's 80, less the margins and the " \\"
    QStringList lines;
    QString line;
    for (const QString& word : command.split(' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > Width) {
            lines << line + QStringLiteral(" \\");
            line = QStringLiteral("    ");
        } else if (!line.isEmpty()) {
            line += ' ';
        }
        line += word;
    }
    lines << line;
    return lines;
}

// A command as a shell takes it, broken at its spaces into lines that fit a
// page of 80 columns, each but the last of a command ending in a backslash.
// A newline in it starts the next command.
QStringList CommandLines(const QString& commands)
{
    QStringList lines;
    for (const QString& command : commands.split('\n'))
        lines << CommandLine(command);
    return lines;
}

QString FunctionName(const QString& program)
{
    return "_" + QString(program).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
}

}  // namespace

// A line of the tables' words: `marked` parts in bold.
QString RoffMarked(const QString& text)
{
    QString out;
    const QStringList parts = text.split('`');
    for (qsizetype i = 0; i < parts.size(); ++i)
        out += i % 2 ? "\\fB" + Roff(parts[i]) + "\\fR" : Roff(parts[i]);
    return out.startsWith('.') ? "\\&" + out : out;
}

QString ManPage(const TCommandLine& c)
{
    QString page;
    page += QStringLiteral(".TH %1 1 \"\" \"Sender %2\" \"User Commands\"\n").arg(Roff(c.name.toUpper()), SENDER_VERSION);
    page += ".SH NAME\n" + Roff(c.name) + " \\- " + Roff(c.summary) + '\n';
    page += ".SH SYNOPSIS\n.B " + Roff(c.name) + '\n' + Roff(c.synopsis) + '\n';
    page += ".SH DESCRIPTION\n" + Paragraphs(c.description);
    if (!c.positional.isEmpty())
        page += ".TP\n\\fI" + Roff(c.positional) + "\\fR\n" + Roff(c.positionalHelp) + '\n';
    page += ".SH OPTIONS\n";
    if (!c.optionsNote.isEmpty())
        page += Roff(c.optionsNote) + '\n';
    for (const TCommandLine::Option& o : c.options) {
        if (o.option.flags() & QCommandLineOption::HiddenFromHelp)
            continue;
        page += ".TP\n" + OptionNames(o.option) + '\n' + Roff(o.option.description()) + '\n';
    }
    if (c.helpOptions)
        page += ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nShow the help and end.\n"
                ".TP\n\\fB\\-\\-help\\-all\\fR\nThe same as \\fB\\-\\-help\\fR.\n"
                ".TP\n\\fB\\-v\\fR, \\fB\\-\\-version\\fR\nShow the version and end.\n";
    page += ".SH EXIT STATUS\n";
    for (std::size_t i = 0; i < c.statusCount; ++i)
        page += ".TP\n.B " + Roff(CodesOf(c.statuses[i])) + '\n' + RoffMarked(QString::fromUtf8(c.statuses[i].Meaning)) + '\n';
    if (!c.examples.empty()) {
        page += ".SH EXAMPLES\n";
        for (const TCommandLine::Example& e : c.examples) {
            // Whole commands, never broken by the page: lines of their own,
            // continued as a shell continues them.
            page += ".PP\n.nf\n\\fB";
            for (const QString& line : CommandLines(e.command))
                page += Roff(line) + '\n';
            page += "\\fR\n.fi\n.RS\n" + Roff(e.what) + "\n.RE\n";
        }
    }
    page += ".SH WHEN THE PORT WILL NOT OPEN (LINUX)\n"
            "\"Unable to open com port (Error: N)\" and \"SetCommState function failed (Error: N)\" "
            "carry the system's error code N:\n";
    for (const TPortTrouble& t : PortTroubles)
        page += QStringLiteral(".TP\n.B %1\n").arg(t.Code) + RoffMarked(QString::fromUtf8(t.Means)) + ".\n.br\nWhat to do: " +
                RoffMarked(QString::fromUtf8(t.ToDo)) + ".\n";
    if (!c.seeAlso.isEmpty())
        page += ".SH SEE ALSO\n" + Roff(c.seeAlso) + '\n';
    return page;
}

QString BashCompletion(const TCommandLine& c)
{
    QStringList words{QStringLiteral("--help"), QStringLiteral("--help-all"), QStringLiteral("--version")};
    QString cases;
    for (const TCommandLine::Option& o : c.options) {
        if (o.option.flags() & QCommandLineOption::HiddenFromHelp)
            continue;
        QStringList names;
        for (const QString& name : o.option.names())
            names << (name.size() == 1 ? "-" : "--") + name;
        words << names;
        if (o.option.valueName().isEmpty())
            continue;
        QString reply;
        // Choices in their tables' order (baud rates by number), which bash
        // would sort as text.
        if (!o.choices.isEmpty())
            reply = "compopt -o nosort 2>/dev/null; COMPREPLY=($(compgen -W \"" + o.choices.join(' ') +
                    "\" -- \"$cur\"))";
        else if (o.kind == TCommandLine::ValueKind::Port)
            reply = "_sender_complete_port \"$cur\"";
        else if (o.kind == TCommandLine::ValueKind::Path)
            reply = "COMPREPLY=($(compgen -f -- \"$cur\"))";
        else
            reply = "COMPREPLY=()";  // a number: nothing to offer
        cases += "        " + names.join('|') + ") " + reply + "; return ;;\n";
    }
    const QString function = FunctionName(c.name);
    QString script = "# bash completion for " + c.name + "; made by " + c.name + " --bash-completion\n";
    script += "\n"
              "# Serial ports by their stable names first, then by the kernel's; of the\n"
              "# 8250's ttyS ports only those with a UART behind them.\n"
              "_sender_serial_ports()\n"
              "{\n"
              "    local p\n"
              "    for p in /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/rfcomm*; do\n"
              "        [ -e \"$p\" ] && printf '%s\\n' \"$p\"\n"
              "    done\n"
              "    for p in /dev/ttyS*; do\n"
              "        [ -e \"$p\" ] && [ \"$(cat \"/sys/class/tty/${p#/dev/}/type\" 2>/dev/null)\" != 0 ] &&\n"
              "            printf '%s\\n' \"$p\"\n"
              "    done\n"
              "}\n\n"
              "# A port: the serial ports, by path or by their names under /dev; a path\n"
              "# elsewhere (a link, a pseudo-terminal) as a file name.\n"
              "_sender_complete_port()\n"
              "{\n"
              "    local cur=$1\n"
              "    if [[ $cur == /dev/pts/* || ( $cur == [/.~]* && $cur != /dev/* ) ]]; then\n"
              "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
              "    elif [[ -z $cur || $cur == /* ]]; then\n"
              "        COMPREPLY=($(compgen -W \"$(_sender_serial_ports)\" -- \"$cur\"))\n"
              "    else\n"
              "        COMPREPLY=($(compgen -W \"$(_sender_serial_ports | sed 's|^/dev/||')\" -- \"$cur\"))\n"
              "    fi\n"
              "}\n\n";
    script += function + "()\n"
              "{\n"
              "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
              "    # --port=VALUE comes as three words: --port, = and the value.\n"
              "    if [[ $cur == = ]]; then\n"
              "        cur=\n"
              "    elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then\n"
              "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
              "    fi\n"
              "    case $prev in\n" +
              cases +
              "    esac\n"
              "    if [[ $cur == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W \"" + words.join(' ') + "\" -- \"$cur\"))\n"
              "        return\n"
              "    fi\n";
    script += c.positional.isEmpty() ? QStringLiteral("    COMPREPLY=()\n")
                                     : QStringLiteral("    COMPREPLY=($(compgen -f -- \"$cur\"))\n");
    script += "}\ncomplete -o filenames -F " + function + ' ' + c.name + '\n';
    return script;
}
