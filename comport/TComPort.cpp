#include "comport/TComPort.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <type_traits>

#include "sender/display_name.h"
#include "sender/errors.h"
#include "comport/delivery_gate.h"
#include "comport/port_info.h"
#include "comport/port_error.h"
#include "comport/port_io.h"
#include "comport/reply_wait.h"
#include "comport/reply_wake.h"
#include "comport/system_codes.h"

namespace {

constexpr char OpenFailed[] = "Unable to open com port";
constexpr char SetupFailed[] = "SetCommState function failed";
constexpr char WriteFailed[] = "WriteFile function failed";
constexpr char ReadFailed[] = "ReadFile function failed";

// What the system opens for a port name.
QString SystemLocation(const QString& name)
{
    return QString::fromStdString(port_system::SystemLocation(name.toStdString()));
}

// A descriptor on POSIX, a HANDLE on Windows: one integer for port_system.
template <typename Handle>
std::intptr_t AsInteger(Handle handle)
{
    if constexpr (std::is_pointer_v<Handle>)
        return reinterpret_cast<std::intptr_t>(handle);
    else
        return static_cast<std::intptr_t>(handle);
}

std::intptr_t NativeHandle(const QSerialPort& port)
{
    return AsInteger(port.handle());
}

// In words, the part of the framing the device does not hold, or empty.
std::string FramingRefused(std::intptr_t handle, const TComLineSettings& s)
{
    const char* const parity = ChoiceOf(ParityChoices, s.Parity).Label;
    const port_system::Framing asked{ChoiceOf(DataBitsChoices, s.DataBits).Qt, parity[0],  // N, O, E, M or S
                                     static_cast<int>(s.StopBits) + 2};
    switch (port_system::FramingNotHeld(handle, asked)) {
    case port_system::FramingPart::DataBits: return std::to_string(asked.dataBits) + " data bits";
    case port_system::FramingPart::Parity:
        return s.Parity == TParityBits::prNone ? "no parity" : QString::fromLatin1(parity).toLower().toStdString() + " parity";
    case port_system::FramingPart::StopBits:
        return std::string(ChoiceOf(StopBitsChoices, s.StopBits).Label) +
               (s.StopBits == TStopBits::sbOneStopBit ? " stop bit" : " stop bits");
    case port_system::FramingPart::None: break;
    }
    return {};
}

// In words, the rate asked when the device does not hold it within a UART's
// tolerance of 2% (it fell back to another, or its divisor is too coarse),
// or empty.
std::string RateRefused(std::intptr_t handle, int asked)
{
    const int given = port_system::RateGiven(handle);
    if (given <= 0 || std::abs(static_cast<long long>(given) - asked) * 50 <= asked)
        return {};
    return std::to_string(asked) + " baud: the port gives " + std::to_string(given) + " baud";
}

}  // namespace

QString DefaultPortName()
{
    return QString::fromStdString(port_system::DefaultPortName());
}

TransferError PortLost(const QString& name, int code)
{
    return TransferError::WithCode(ErrorKind::PortRemoved,
                                   "The com port " + DisplayName(name.toStdString()) +
                                       " was lost: the device was removed or disconnected",
                                   code > 0 ? code : 0);
}

struct TComPort::Private {
    explicit Private(TComPort& owner)
        : q(owner), port(&owner), gate(owner, "TComPort", [this] { Deliver(); }), wake(&owner), wait(wake)
    {
    }

    TComPort& q;
    QSerialPort port;
    QString name = DefaultPortName();
    TComLineSettings settings;
    std::string refused;          // the rate or the part of the framing the device did not take
    port_system::LowLatency lowLatency;  // what to restore at close
    bool lossPending = false;     // the device went (or stopped reading); closed and reported next
    TransferError loss{ErrorKind::PortRemoved, {}};  // what a call meeting it raises; OnDeviceLost tells its text
    TDeliveryGate gate;
    TReplyWake wake;
    TReplyWait wait;

    void Deliver();
    void ErrorOccurred(QSerialPort::SerialPortError error);
    void NoteLoss(int code);
    void ReportLoss();
    void Shut();
    bool ApplyLineSettings();
    bool ApplyModemLines();
    TransferError Failure(ErrorKind kind, const char* what);
    [[noreturn]] void FailOpen(const QString& location);
};

// Run by the gate: from Qt's own read handling at once, unless one of our
// calls or another handler runs, then from the event queue once it has returned.
void TComPort::Private::Deliver()
{
    if (!port.isOpen() || !q.TriggersOnRxChar)
        return;
    const qint64 waiting = port.bytesAvailable();
    if (waiting <= 0)
        return;
    if (wait.BytesCame()) {
        // The answer to a block written before the input was cleared: the
        // device sent it before it saw what came after, so it answers none of it.
        char stale = 0;
        port.read(&stale, 1);
        if (waiting > 1)
            gate.Post();
        return;
    }
    wait.Handling();
    gate.Announce(waiting, [this](int count) { emit q.OnRxChar(count); });
    wait.Handled();
    if (!port.isOpen())
        return;
    // Qt raises no second readyRead while one is being handled: bytes that
    // it took in meanwhile are announced now.
    if (gate.CameMeanwhile(port.bytesAvailable()))
        gate.Post();
    else if (q.AwaitsRepliesAwake)
        wait.AwaitAnswer(NativeHandle(port));
}

void TComPort::Private::ErrorOccurred(QSerialPort::SerialPortError error)
{
    if (lossPending || !port.isOpen())
        return;
    if (error == QSerialPort::NoError)
        return;
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
        error != QSerialPort::WriteError && !port_system::EveryErrorMayBeLoss())
        return;
    // Qt calls a full queue (EAGAIN) a resource error too, and a read that
    // finds the line hung up only a read error, which then comes again at
    // every turn of the event loop: the system is asked where it can tell.
    TPortErrorFacts facts;
    facts.resourceError = error == QSerialPort::ResourceError;
    facts.line = port_system::CheckLine(NativeHandle(port));
    // A pulled USB adapter fails its calls (ENODEV) before the hang-up shows.
    // Only Qt's text of that failure is known: its code is found again from it.
    if (const int code = SystemCode(port.errorString()); port_system::CodeMeansGone(code))
        facts.line = {true, true, code};
    facts.inOurCall = gate.InCall();
    facts.readStopsAtError = port_system::ReadStopsAtError();
    const TPortErrorVerdict verdict = JudgePortError(facts);
    if (verdict == TPortErrorVerdict::Passing)
        return;  // the call that met it reports it
    if (verdict == TPortErrorVerdict::ReadStopped) {
        // Reported as a loss is: the port is closed, so that the next Open reads afresh.
        lossPending = true;
        loss = QtFailure(ErrorKind::PortRead, ReadFailed, port.errorString());  // only Qt's text is known
    } else {
        // The line check's code as the system gives it; else only Qt's text is known.
        const port_system::LineState& line = facts.line;
        NoteLoss(line.code > 0 ? line.code : facts.resourceError ? SystemCode(port.errorString()) : 0);
    }
    // Closed from the event queue: Qt is still inside its own read handling here.
    QMetaObject::invokeMethod(
        &q, [this] { Guarded("TComPort", "OnDeviceLost", [this] { ReportLoss(); }); }, Qt::QueuedConnection);
}

void TComPort::Private::NoteLoss(int code)
{
    lossPending = true;
    loss = PortLost(name, code);
}

void TComPort::Private::ReportLoss()
{
    if (!lossPending)
        return;  // already closed, or reported by the call that met it
    const QString message = QString::fromStdString(loss.what());
    Shut();
    emit q.OnDeviceLost(message);
}

void TComPort::Private::Shut()
{
    if (port.isOpen())
        port_system::RestoreLowLatency(NativeHandle(port), lowLatency);
    lowLatency = {};
    port.close();
    port.clearError();
    wait.Closed();
    lossPending = false;
    gate.Forget();
}

bool TComPort::Private::ApplyLineSettings()
{
    const TComLineSettings& s = settings;
    refused.clear();
    if (!(port.setBaudRate(BaudRateValue(s.BaudRate, s.CustomBaudRate)) &&
          port.setDataBits(ChoiceOf(DataBitsChoices, s.DataBits).Qt) &&
          port.setStopBits(ChoiceOf(StopBitsChoices, s.StopBits).Qt) &&
          port.setParity(ChoiceOf(ParityChoices, s.Parity).Qt) && port.setFlowControl(QtFlowControl(s.FlowControl))))
        return false;
    if (!port.isOpen())
        return true;
    // Qt reports success for framing that the device, or the system, quietly
    // turned into another (1.5 stop bits become 1 under termios): read back.
    refused = RateRefused(NativeHandle(port), BaudRateValue(s.BaudRate, s.CustomBaudRate));
    if (refused.empty())
        refused = FramingRefused(NativeHandle(port), s);
    return refused.empty() && ApplyModemLines();
}

// DTR and RTS as the settings hold them. A pseudo-terminal has no modem
// lines; that is no failure.
bool TComPort::Private::ApplyModemLines()
{
    const TComFlowControl& flow = settings.FlowControl;
    const auto noModemLines = [this] { return port.error() == QSerialPort::UnsupportedOperationError; };
    if (!port.setDataTerminalReady(flow.ControlDTR != TDTRFlowControl::dtrDisable) && !noModemLines())
        return false;
    // Under hardware flow control the driver moves RTS itself.
    if (QtFlowControl(flow) != QSerialPort::HardwareControl &&
        !port.setRequestToSend(flow.ControlRTS == TRTSFlowControl::rtsEnable) && !noModemLines())
        return false;
    return true;
}

// The error for what has just failed on the open port. A device that has
// gone is closed here and reported by this error alone.
TransferError TComPort::Private::Failure(ErrorKind kind, const char* what)
{
    if (lossPending) {
        TransferError error = loss;
        Shut();
        return error;
    }
    if (!refused.empty())
        return TransferError(kind, std::string(what) + " (the line does not take " + refused + ")");
    // Qt keeps only the text of its failed call: its code is found again from it.
    return QtFailure(kind, what, port.errorString());
}

// Qt does not keep the system's code of a failed open, and a lock it cannot
// take has none: the device is opened once more on its own to learn why.
void TComPort::Private::FailOpen(const QString& location)
{
    const QSerialPort::SerialPortError error = port.error();
    const QString text = port.errorString();
    port.clearError();
    const port_system::Probe probe = port_system::ProbeDevice(location.toStdString());
    switch (probe.result) {
    case port_system::ProbeResult::CannotOpen:
    case port_system::ProbeResult::Busy:
        throw TransferError::WithCode(ErrorKind::PortOpen, OpenFailed, probe.code);
    case port_system::ProbeResult::NotSerial:
        throw TransferError::WithCode(ErrorKind::PortSetup, SetupFailed, probe.code);
    case port_system::ProbeResult::Opens:
        break;
    }
    const bool openStep = error == QSerialPort::PermissionError || error == QSerialPort::DeviceNotFoundError ||
                          error == QSerialPort::OpenError;
    // The device opens on its own: only Qt's text of the failure is known.
    throw QtFailure(openStep ? ErrorKind::PortOpen : ErrorKind::PortSetup, openStep ? OpenFailed : SetupFailed, text);
}

TComPort::TComPort(QObject* parent) : QObject(parent), d(std::make_unique<Private>(*this))
{
    connect(&d->port, &QSerialPort::readyRead, this, [this] { d->gate.Arrived(); });
    connect(&d->port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        Guarded("TComPort", "errorOccurred", [&] { d->ErrorOccurred(error); });
    });
}

TComPort::~TComPort()
{
    disconnect(&d->port, nullptr, this, nullptr);
    if (d->port.isOpen())
        port_system::RestoreLowLatency(NativeHandle(d->port), d->lowLatency);
    d->port.close();
}

QString TComPort::Port() const
{
    return d->name;
}

void TComPort::SetPort(const QString& name)
{
    if (name == d->name)
        return;
    const bool reopen = Connected();
    Close();
    d->name = name;
    if (reopen)
        Open();
}

TComLineSettings TComPort::LineSettings() const
{
    return d->settings;
}

void TComPort::SetLineSettings(const TComLineSettings& settings)
{
    d->settings = settings;
    if (!Connected())
        return;  // the next Open applies them
    TDeliveryGate::Call call(d->gate);
    if (!d->ApplyLineSettings())
        throw d->Failure(ErrorKind::PortSetup, SetupFailed);
    d->port.clearError();
}

void TComPort::Open()
{
    if (Connected())
        return;
    TDeliveryGate::Call call(d->gate);
    const QString location = SystemLocation(d->name);
    // Another program's hold that the system would let us pass: refused as
    // the system refuses it to everyone else.
    if (const int own = port_system::OwnTerminal(location.toStdString()))
        throw TransferError::WithCode(ErrorKind::PortOpen, OpenFailed, own);
    if (const int busy = port_system::HeldExclusively(location.toStdString()))
        throw TransferError::WithCode(ErrorKind::PortOpen, OpenFailed, busy);
    d->port.setPortName(location);
    d->ApplyLineSettings();  // on the closed port only noted; the open applies them at once
    // Data bits and parity that a device quietly turns down (a pseudo-terminal
    // keeps 8 and none) pass Qt's open unnoticed; set after it, they are checked.
    d->port.setDataBits(QSerialPort::Data8);
    d->port.setParity(QSerialPort::NoParity);
    if (!d->port.open(QIODevice::ReadWrite))
        d->FailOpen(location);
    d->lossPending = false;
    if (const int busy = port_system::LockAgainstOthers(NativeHandle(d->port))) {
        d->Shut();
        throw TransferError::WithCode(ErrorKind::PortOpen, OpenFailed, busy);
    }
    if (!d->ApplyLineSettings()) {
        TransferError error = d->Failure(ErrorKind::PortSetup, SetupFailed);
        d->Shut();
        throw error;
    }
    // A USB adapter then answers each reply at once, not after its latency
    // timer (16 ms on an FTDI chip): the block protocol's speed hangs on it.
    d->lowLatency = port_system::SetLowLatency(NativeHandle(d->port));
    d->port.clearError();
}

std::size_t TComPort::Write(const std::uint8_t* buffer, std::size_t count)
{
    if (!Connected())
        throw TransferError(ErrorKind::PortWrite, std::string(WriteFailed) + " (the port is not open)");
    if (count == 0)
        return 0;
    TDeliveryGate::Call call(d->gate);
    d->wait.Wrote(count);
    QSerialPort& port = d->port;
    const int timeoutMs = static_cast<int>(1000 + 100 * count);
    // Built only on failure: a block a few microseconds apart has no time for it.
    const auto timeoutError = [&](std::size_t sent) {
        return TransferError(ErrorKind::PortWrite, std::string(WriteFailed) + " (timed out after " +
                                                       std::to_string(timeoutMs) + " ms with " + std::to_string(sent) +
                                                       " of " + std::to_string(count) + " bytes sent)");
    };

    const port_system::WriteResult direct = port_system::WriteDirect(
        NativeHandle(port), buffer, count, timeoutMs,
        d->settings.Parity == TParityBits::prMark || d->settings.Parity == TParityBits::prSpace);
    if (direct.supported) {
        if (direct.abandoned) {  // what the driver kept may still go out, behind any later block
            d->Shut();
            throw TransferError(ErrorKind::PortWrite, std::string(WriteFailed) + " (timed out after " +
                                                          std::to_string(timeoutMs) +
                                                          " ms, and the driver kept the write past its cancel; "
                                                          "the port was closed)");
        }
        if (direct.timedOut)  // a block cut short is no success
            throw timeoutError(direct.written);
        if (direct.code != 0) {
            const port_system::LineState line = port_system::CheckLine(NativeHandle(port));
            if ((line.lost || port_system::CodeMeansGone(direct.code)) && !d->lossPending)
                d->NoteLoss(line.code > 0 ? line.code : direct.code);
            if (d->lossPending)
                throw d->Failure(ErrorKind::PortWrite, WriteFailed);  // the loss; the port is closed
            throw TransferError::WithCode(ErrorKind::PortWrite, WriteFailed, direct.code);
        }
        return count;
    }

    // Qt's buffered path: it waits for room in the system's queue, then writes.
    port.write(reinterpret_cast<const char*>(buffer), static_cast<qint64>(count));
    const QDeadlineTimer deadline(timeoutMs);
    bool ok = true;
    while (ok && port.bytesToWrite() > 0 && !deadline.hasExpired())
        ok = port.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
    if (port.bytesToWrite() > 0 && (ok || port.error() == QSerialPort::TimeoutError)) {
        // The rest is dropped, so that it cannot trail behind a later block.
        const auto sent = count - static_cast<std::size_t>(port.bytesToWrite());
        port.clear(QSerialPort::Output);
        port.clearError();
        throw timeoutError(sent);
    }
    if (!ok) {
        TransferError error = d->Failure(ErrorKind::PortWrite, WriteFailed);
        if (port.isOpen()) {
            port.clear(QSerialPort::Output);
            port.clearError();
        }
        throw error;
    }
    return count;
}

std::size_t TComPort::ReadStr(std::string& str, std::size_t count)
{
    const qint64 waiting = Connected() ? d->port.bytesAvailable() : 0;
    str.resize(static_cast<std::size_t>(std::min<qint64>(waiting, static_cast<qint64>(count))));
    if (!str.empty()) {
        const qint64 got = std::max<qint64>(d->port.read(str.data(), static_cast<qint64>(str.size())), 0);
        str.resize(static_cast<std::size_t>(got));
        d->gate.Took(got);
    }
    return str.size();
}

std::size_t TComPort::ClearInput()
{
    if (!Connected())
        return 0;
    TDeliveryGate::Call call(d->gate);
    const std::size_t waiting = static_cast<std::size_t>(std::max<qint64>(d->port.bytesAvailable(), 0)) +
                                port_system::InputWaiting(NativeHandle(d->port));
    // Qt's own buffer and the driver's queue, both.
    d->port.clear(QSerialPort::Input);
    d->port.clearError();
    d->wait.Cleared(waiting > 0);
    return waiting;
}

void TComPort::Close()
{
    if (Connected())
        d->Shut();
}

bool TComPort::Connected() const
{
    return d->port.isOpen();
}

bool TComPort::SetModemLines(bool dtr, bool rts, bool active)
{
    if (!Connected())
        return false;
    TDeliveryGate::Call call(d->gate);
    const bool ok = (!dtr || d->port.setDataTerminalReady(active)) && (!rts || d->port.setRequestToSend(active));
    d->port.clearError();
    return ok;
}

void TComPort::Apply(const TSetupChoices& choices)
{
    // An empty name would leave no device to open: the port stays as it is.
    if (!choices.Port.isEmpty())
        SetPort(choices.Port);
    SetLineSettings(choices.Settings);
}
