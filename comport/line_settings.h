#pragma once
// The line settings of a serial port, and one table of choices for each:
// the words the user sees (the settings dialog's lists, the command-line
// options) and the value Qt SerialPort takes, in the order of the setting's
// enum. Every list, option and mapping reads these tables, so that a choice
// is written once; a table out of order does not compile.
#include <QSerialPort>
#include <QString>

#include <cstddef>
#include <iterator>

enum class TBaudRate { brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200,
                       br38400, br56000, br57600, br115200, br128000, br256000 };
enum class TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum class TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum class TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum class TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum class TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

struct TComFlowControl {
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    TDTRFlowControl ControlDTR = TDTRFlowControl::dtrDisable;
    TRTSFlowControl ControlRTS = TRTSFlowControl::rtsDisable;
    bool XonXoffOut = false;
    bool XonXoffIn = false;
    bool operator==(const TComFlowControl&) const = default;
};

// The five line settings that take effect together.
struct TComLineSettings {
    TBaudRate BaudRate = TBaudRate::br115200;
    int CustomBaudRate = 9600;  // used when BaudRate is brCustom
    TDataBits DataBits = TDataBits::dbEight;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    TParityBits Parity = TParityBits::prNone;
    TComFlowControl FlowControl;
    bool operator==(const TComLineSettings&) const = default;
};

// What the settings dialog returns: the port (empty: keep the one there
// is) and the five line settings.
struct TSetupChoices {
    QString Port;
    TComLineSettings Settings;
};

// The flow-control list's choices. "Custom" is what any other combination
// shows; choosing it changes nothing.
enum class TFlowChoice { Hardware, Software, None, Custom };

template <typename T, typename Q>
struct TChoice {
    const char* Label;
    T Value;
    Q Qt;  // what Qt SerialPort takes for it
};

// Baud rates in bits per second; "Custom" stands for the custom rate.
inline constexpr TChoice<TBaudRate, qint32> BaudRateChoices[] = {
    {"Custom", TBaudRate::brCustom, 0},        {"110", TBaudRate::br110, 110},
    {"300", TBaudRate::br300, 300},            {"600", TBaudRate::br600, 600},
    {"1200", TBaudRate::br1200, 1200},         {"2400", TBaudRate::br2400, 2400},
    {"4800", TBaudRate::br4800, 4800},         {"9600", TBaudRate::br9600, 9600},
    {"14400", TBaudRate::br14400, 14400},      {"19200", TBaudRate::br19200, 19200},
    {"38400", TBaudRate::br38400, 38400},      {"56000", TBaudRate::br56000, 56000},
    {"57600", TBaudRate::br57600, 57600},      {"115200", TBaudRate::br115200, 115200},
    {"128000", TBaudRate::br128000, 128000},   {"256000", TBaudRate::br256000, 256000},
};
inline constexpr TChoice<TDataBits, QSerialPort::DataBits> DataBitsChoices[] = {
    {"5", TDataBits::dbFive, QSerialPort::Data5},
    {"6", TDataBits::dbSix, QSerialPort::Data6},
    {"7", TDataBits::dbSeven, QSerialPort::Data7},
    {"8", TDataBits::dbEight, QSerialPort::Data8},
};
inline constexpr TChoice<TStopBits, QSerialPort::StopBits> StopBitsChoices[] = {
    {"1", TStopBits::sbOneStopBit, QSerialPort::OneStop},
    {"1.5", TStopBits::sbOne5StopBits, QSerialPort::OneAndHalfStop},
    {"2", TStopBits::sbTwoStopBits, QSerialPort::TwoStop},
};
inline constexpr TChoice<TParityBits, QSerialPort::Parity> ParityChoices[] = {
    {"None", TParityBits::prNone, QSerialPort::NoParity},
    {"Odd", TParityBits::prOdd, QSerialPort::OddParity},
    {"Even", TParityBits::prEven, QSerialPort::EvenParity},
    {"Mark", TParityBits::prMark, QSerialPort::MarkParity},
    {"Space", TParityBits::prSpace, QSerialPort::SpaceParity},
};
// The system knows CTS/RTS together or XON/XOFF in both directions.
inline constexpr TChoice<TFlowChoice, QSerialPort::FlowControl> FlowChoices[] = {
    {"Hardware", TFlowChoice::Hardware, QSerialPort::HardwareControl},
    {"Software", TFlowChoice::Software, QSerialPort::SoftwareControl},
    {"None", TFlowChoice::None, QSerialPort::NoFlowControl},
    {"Custom", TFlowChoice::Custom, QSerialPort::NoFlowControl},
};

template <typename T, typename Q, std::size_t N>
constexpr bool InEnumOrder(const TChoice<T, Q> (&table)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(table[i].Value) != i)
            return false;
    return true;
}
static_assert(InEnumOrder(BaudRateChoices) && std::size(BaudRateChoices) == 16);
static_assert(InEnumOrder(DataBitsChoices) && std::size(DataBitsChoices) == 4);
static_assert(InEnumOrder(StopBitsChoices) && std::size(StopBitsChoices) == 3);
static_assert(InEnumOrder(ParityChoices) && std::size(ParityChoices) == 5);
static_assert(InEnumOrder(FlowChoices) && std::size(FlowChoices) == 4);

// The row of a table for a value.
template <typename T, typename Q, std::size_t N>
constexpr const TChoice<T, Q>& ChoiceOf(const TChoice<T, Q> (&table)[N], T value)
{
    return table[static_cast<std::size_t>(value)];
}

// The bits per second a setting stands for.
int BaudRateValue(TBaudRate rate, int customRate);
// The choice that a combination of the flow-control settings shows.
TFlowChoice FlowChoiceOf(const TComFlowControl& flow);
// What a choice makes of the settings: "Custom" leaves them as they are,
// and DTR and DSR are no part of the choice.
TComFlowControl WithFlowChoice(TComFlowControl flow, TFlowChoice choice);
// The flow control the system is asked for: a combination that is none of
// the choices asks for the nearest of them.
QSerialPort::FlowControl QtFlowControl(const TComFlowControl& flow);
