#include "line_options.h"

#include <array>
#include <utility>

namespace {

const QString Baud = QStringLiteral("baud");
const QString DataBits = QStringLiteral("data-bits");
const QString StopBits = QStringLiteral("stop-bits");
const QString Parity = QStringLiteral("parity");
const QString Flow = QStringLiteral("flow");

template <typename T, std::size_t N>
bool Choose(const std::array<std::pair<const char*, T>, N>& choices, const QString& text, T& out)
{
    for (const auto& [name, value] : choices)
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            out = value;
            return true;
        }
    return false;
}

const std::array<std::pair<const char*, TDataBits>, 4> DataBitChoices{{
    {"5", TDataBits::dbFive}, {"6", TDataBits::dbSix}, {"7", TDataBits::dbSeven}, {"8", TDataBits::dbEight}}};
const std::array<std::pair<const char*, TStopBits>, 3> StopBitChoices{{
    {"1", TStopBits::sbOneStopBit}, {"1.5", TStopBits::sbOne5StopBits}, {"2", TStopBits::sbTwoStopBits}}};
const std::array<std::pair<const char*, TParityBits>, 5> ParityChoices{{{"none", TParityBits::prNone},
                                                                        {"odd", TParityBits::prOdd},
                                                                        {"even", TParityBits::prEven},
                                                                        {"mark", TParityBits::prMark},
                                                                        {"space", TParityBits::prSpace}}};

// The same three combinations as the settings dialog's flow-control list.
TComFlowControl FlowFor(int choice)
{
    TComFlowControl flow;
    if (choice == 1) {
        flow.OutCTSFlow = true;
        flow.ControlRTS = TRTSFlowControl::rtsHandshake;
    } else if (choice == 2) {
        flow.XonXoffIn = flow.XonXoffOut = true;
    }
    return flow;
}
const std::array<std::pair<const char*, int>, 3> FlowChoices{{{"none", 0}, {"hardware", 1}, {"software", 2}}};

}  // namespace

void AddLineOptions(QCommandLineParser& parser)
{
    parser.addOption({Baud, QStringLiteral("Baud rate (default 115200)."), QStringLiteral("N")});
    parser.addOption({DataBits, QStringLiteral("Data bits: 5, 6, 7 or 8 (default 8)."), QStringLiteral("N")});
    parser.addOption({StopBits, QStringLiteral("Stop bits: 1, 1.5 or 2 (default 1)."), QStringLiteral("N")});
    parser.addOption(
        {Parity, QStringLiteral("Parity: none, odd, even, mark or space (default none)."), QStringLiteral("P")});
    parser.addOption(
        {Flow, QStringLiteral("Flow control: none, hardware or software (default none)."), QStringLiteral("F")});
}

bool AnyLineOption(const QCommandLineParser& parser)
{
    for (const QString& name : {Baud, DataBits, StopBits, Parity, Flow})
        if (parser.isSet(name))
            return true;
    return false;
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
        for (int r = static_cast<int>(TBaudRate::br110); r <= static_cast<int>(TBaudRate::br256000); ++r)
            if (BaudRateValue(static_cast<TBaudRate>(r), 0) == baud)
                settings.BaudRate = static_cast<TBaudRate>(r);
        if (settings.BaudRate != TBaudRate::brCustom)
            settings.CustomBaudRate = TComLineSettings{}.CustomBaudRate;
    }
    if (parser.isSet(DataBits) && !Choose(DataBitChoices, parser.value(DataBits), settings.DataBits)) {
        error = QStringLiteral("--data-bits: choose 5, 6, 7 or 8, not \"%1\"").arg(parser.value(DataBits));
        return false;
    }
    if (parser.isSet(StopBits) && !Choose(StopBitChoices, parser.value(StopBits), settings.StopBits)) {
        error = QStringLiteral("--stop-bits: choose 1, 1.5 or 2, not \"%1\"").arg(parser.value(StopBits));
        return false;
    }
    if (parser.isSet(Parity) && !Choose(ParityChoices, parser.value(Parity), settings.Parity)) {
        error = QStringLiteral("--parity: choose none, odd, even, mark or space, not \"%1\"").arg(parser.value(Parity));
        return false;
    }
    int flow = 0;
    if (parser.isSet(Flow) && !Choose(FlowChoices, parser.value(Flow), flow)) {
        error = QStringLiteral("--flow: choose none, hardware or software, not \"%1\"").arg(parser.value(Flow));
        return false;
    }
    settings.FlowControl = FlowFor(flow);
    return true;
}
