#include "tools/common/line_options.h"

namespace {

const QString Baud = QStringLiteral("baud");
const QString DataBits = QStringLiteral("data-bits");
const QString StopBits = QStringLiteral("stop-bits");
const QString Parity = QStringLiteral("parity");
const QString Flow = QStringLiteral("flow");

// "Custom" stands for the settings as they are: no value one can give.
template <typename T, typename Q>
bool Givable(const TChoice<T, Q>& choice)
{
    return QLatin1String(choice.Label) != QLatin1String("Custom");
}

// A table's choices for the command line: its words in lower case.
template <typename T, typename Q, std::size_t N>
QStringList Words(const TChoice<T, Q> (&table)[N])
{
    QStringList words;
    for (const auto& choice : table)
        if (Givable(choice))
            words << QString::fromLatin1(choice.Label).toLower();
    return words;
}

// "5, 6, 7 or 8"
QString OneOf(const QStringList& words)
{
    return words.size() < 2 ? words.join(QString()) : words.mid(0, words.size() - 1).join(", ") + " or " + words.last();
}

template <typename T, typename Q, std::size_t N>
bool Choose(const TChoice<T, Q> (&table)[N], const QString& text, T& out)
{
    for (const auto& choice : table)
        if (Givable(choice) && text.compare(QLatin1String(choice.Label), Qt::CaseInsensitive) == 0) {
            out = choice.Value;
            return true;
        }
    return false;
}

// Reads one option's value from its table; false with the error when it is none of them.
template <typename T, typename Q, std::size_t N>
bool ReadChoice(const QCommandLineParser& parser, const QString& option, const TChoice<T, Q> (&table)[N], T& out,
                QString& error, const QStringList& words)
{
    if (!parser.isSet(option) || Choose(table, parser.value(option), out))
        return true;
    error = QStringLiteral("--%1: choose %2, not \"%3\"").arg(option, OneOf(words), parser.value(option));
    return false;
}

// Flow control's words with the default first, as the help gives them.
QStringList FlowWords()
{
    QStringList words = Words(FlowChoices);
    words.move(words.indexOf("none"), 0);
    return words;
}

}  // namespace

void AddLineOptions(TCommandLine& commandLine)
{
    commandLine.Add({Baud, QStringLiteral("Baud rate (default 115200)."), QStringLiteral("N")}, Words(BaudRateChoices));
    const auto add = [&commandLine](const QString& name, const char* what, const QString& value,
                                    const QStringList& words, const char* fallback) {
        commandLine.Add({name, QStringLiteral("%1: %2 (default %3).").arg(what, OneOf(words), fallback), value}, words);
    };
    add(DataBits, "Data bits", QStringLiteral("N"), Words(DataBitsChoices), "8");
    add(StopBits, "Stop bits", QStringLiteral("N"), Words(StopBitsChoices), "1");
    add(Parity, "Parity", QStringLiteral("P"), Words(ParityChoices), "none");
    add(Flow, "Flow control", QStringLiteral("F"), FlowWords(), "none");
}

TLineOptionsGiven LineOptionsGiven(const QCommandLineParser& parser)
{
    return {parser.isSet(Baud), parser.isSet(DataBits), parser.isSet(StopBits), parser.isSet(Parity),
            parser.isSet(Flow)};
}

long ParseBaud(const QString& text)
{
    bool ok = false;
    const long baud = text.toLong(&ok);
    return ok && baud > 0 ? baud : 0;
}

bool ReadLineOptions(const QCommandLineParser& parser, TComLineSettings& settings, QString& error)
{
    settings = TComLineSettings{};
    if (parser.isSet(Baud)) {
        const long baud = ParseBaud(parser.value(Baud));
        if (baud == 0 || baud > 0x7FFFFFFF) {
            error = QStringLiteral("--baud: \"%1\" is not a baud rate").arg(parser.value(Baud));
            return false;
        }
        // A listed rate by its name, any other as the custom rate.
        settings.BaudRate = TBaudRate::brCustom;
        settings.CustomBaudRate = static_cast<int>(baud);
        for (const auto& rate : BaudRateChoices)
            if (rate.Value != TBaudRate::brCustom && rate.Qt == baud)
                settings.BaudRate = rate.Value;
        if (settings.BaudRate != TBaudRate::brCustom)
            settings.CustomBaudRate = TComLineSettings{}.CustomBaudRate;
    }
    TFlowChoice flow = TFlowChoice::None;
    if (!ReadChoice(parser, DataBits, DataBitsChoices, settings.DataBits, error, Words(DataBitsChoices)) ||
        !ReadChoice(parser, StopBits, StopBitsChoices, settings.StopBits, error, Words(StopBitsChoices)) ||
        !ReadChoice(parser, Parity, ParityChoices, settings.Parity, error, Words(ParityChoices)) ||
        !ReadChoice(parser, Flow, FlowChoices, flow, error, FlowWords()))
        return false;
    settings.FlowControl = WithFlowChoice(TComFlowControl{}, flow);
    return true;
}
