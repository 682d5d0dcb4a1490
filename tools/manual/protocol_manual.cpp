// Writes sender-protocol(7) at build time, or with --markdown the section of
// README.md that tells the same, from the one text in protocol_text.h.
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>

#include "tools/common/manual.h"
#include "tools/manual/protocol_text.h"

namespace {

// Words filled into lines of at most width, a `marked` part never broken.
QStringList Filled(const QString& text, qsizetype width, const QString& indent)
{
    QStringList words;
    bool inside = false;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        if (inside)
            words.last() += ' ' + word;
        else
            words << word;
        if (word.count('`') % 2)
            inside = !inside;
    }
    QStringList lines;
    QString line;
    for (const QString& word : words) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line = indent;
        } else if (!line.isEmpty() && line != indent) {
            line += ' ';
        }
        line += word;
    }
    lines << line;
    return lines;
}

QString Markdown()
{
    QString out;
    bool inRows = false;
    for (const TProtocolPart& part : ProtocolText) {
        const QString text = QString::fromUtf8(part.text);
        if (part.kind != TProtocolPart::Row && inRows)
            out += '\n';
        if (!out.isEmpty() && !(part.kind == TProtocolPart::Row && inRows) && !out.endsWith(QStringLiteral("\n\n")))
            out += '\n';
        inRows = part.kind == TProtocolPart::Row;
        switch (part.kind) {
        case TProtocolPart::Section: out += "## " + text + '\n'; break;
        case TProtocolPart::Subsection: out += "### " + text + '\n'; break;
        case TProtocolPart::Paragraph: out += Filled(text, 76, {}).join('\n') + '\n'; break;
        case TProtocolPart::Row:
            out += Filled("- **" + text + "**: " + QString::fromUtf8(part.more), 76, QStringLiteral("  ")).join('\n') +
                   '\n';
            break;
        case TProtocolPart::Code:
            for (const QString& line : text.split('\n'))
                out += "    " + line + '\n';
            break;
        }
    }
    return out;
}

QString Page()
{
    QString page = QStringLiteral(".TH SENDER-PROTOCOL 7 \"\" \"Sender %1\" \"Sender\"\n").arg(SENDER_VERSION);
    page += ".nh\n.SH NAME\nsender\\-protocol \\- the block protocol between Sender and a device\n";
    bool first = true;
    for (const TProtocolPart& part : ProtocolText) {
        const QString text = QString::fromUtf8(part.text);
        switch (part.kind) {
        case TProtocolPart::Section:
            page += first ? QStringLiteral(".SH DESCRIPTION\n") : ".SH \"" + text.toUpper() + "\"\n";
            first = false;
            break;
        case TProtocolPart::Subsection: page += ".SS " + RoffMarked(text) + '\n'; break;
        case TProtocolPart::Paragraph: page += ".PP\n" + RoffMarked(text) + '\n'; break;
        case TProtocolPart::Row:
            page += ".TP\n\\fB" + RoffMarked(QString(text).remove('`')) + "\\fR\n" +
                    RoffMarked(QString::fromUtf8(part.more)) + '\n';
            break;
        case TProtocolPart::Code:
            page += ".PP\n.RS\n.nf\n";
            for (const QString& line : text.split('\n'))
                page += RoffMarked(line) + '\n';
            page += ".fi\n.RE\n";
            break;
        }
    }
    page += ".SH SEE ALSO\nsender\\-cli(1), sender\\-device(1), Sender(1)\n";
    return page;
}

}  // namespace

int main(int argc, char* argv[])
{
    const bool markdown = argc > 1 && std::strcmp(argv[1], "--markdown") == 0;
    const QByteArray text = (markdown ? Markdown() : Page()).toUtf8();
    return std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout) ==
                   static_cast<std::size_t>(text.size()) && std::fflush(stdout) == 0
               ? 0
               : 1;
}
