#pragma once
// Our serial port component over Qt SerialPort. It keeps the line settings
// for one run, opens the device on demand and reports received bytes as
// OnRxChar on the thread that owns it.
#include <QObject>
#include <QString>

#include <memory>

#include "sender/errors.h"
#include "sender/interfaces.h"
#include "comport/line_settings.h"

class QSerialPort;

// The system's first serial port: "COM1" on Windows, "ttyS0" elsewhere.
QString DefaultPortName();
// What a lost line is reported as, for any port: ErrorKind::PortRemoved,
// naming the port, with the system's code when there is one (0 for none).
TransferError PortLost(const QString& name, int code);

class TComPort : public QObject, public ISerialPort {
    Q_OBJECT
public:
    explicit TComPort(QObject* parent = nullptr);
    ~TComPort() override;

    // A port name as the user gives it: "COM3", "ttyUSB0" or "pts/3" (looked
    // up under /dev), or a path ("/dev/pts/3", "./link"), opened as given.
    QString Port() const;
    // Takes effect at once: an open port is closed and opened on the new
    // device. When that open fails the port stays closed and the error is raised.
    void SetPort(const QString& name);

    TComLineSettings LineSettings() const;
    // All five together; on an open port at once.
    void SetLineSettings(const TComLineSettings& settings);

    bool TriggersOnRxChar = true;
    // After an OnRxChar handler has written a block, its one-byte answer is
    // awaited awake for a moment, since over a fast line it comes sooner
    // than a sleeping thread wakes (comport/reply_wait.h). That is for a
    // sender: a program that plays the device turns it off, since what
    // follows its answers is the sender's next block, whenever that comes.
    bool AwaitsRepliesAwake = true;

    // ISerialPort. Errors are TransferError with the system's error code as
    // Code() and in the message: "Unable to open com port (Error: N)",
    // "SetCommState function failed (Error: N)", "WriteFile function failed
    // (Error: N)"; where the system gives no code, Code() is 0 and Qt's
    // reason stands in the parentheses. A device found gone during a call
    // raises ErrorKind::PortRemoved with the message of OnDeviceLost, and
    // closes the port. A write waits at most 1000 ms plus 100 ms a byte;
    // one not done by then raises ErrorKind::PortWrite, and what has not
    // gone out is dropped.
    void Open() override;
    std::size_t Write(const std::uint8_t* buffer, std::size_t count) override;
    std::size_t ReadStr(std::string& str, std::size_t count) override;
    // Both Qt's buffer and the driver's queue. The answer still owed to a
    // block that a handler wrote, when none has come, is let go when it
    // comes: it answers what went out before, not what follows.
    std::size_t ClearInput() override;
    void Close() override;
    bool Connected() const;
    // Moves DTR and RTS (those asked) to the active state or back, on the
    // open port at once: a board's reset pulse. False where the device has
    // no modem lines (a pseudo-terminal) or refuses them.
    bool SetModemLines(bool dtr, bool rts, bool active);

    // The modal settings dialog; "OK" applies its choices, "Cancel" nothing.
    // It lives with the dialog (comport_setup), so that programs without
    // windows link no widgets.
    void ShowSetupDialog();
    // Applies a settings dialog's choices: the port first (an open port
    // moves to the new device at once; an empty name keeps the port), then
    // the other five together. An error is raised as it comes, and nothing
    // after it is applied.
    void Apply(const TSetupChoices& choices);

signals:
    // Bytes are waiting; Count > 0. Delivered on the owning thread from its
    // event loop, never during one of our calls or another OnRxChar; bytes
    // that come meanwhile are announced once it has returned. Handlers should
    // catch their own errors: one that escapes is stopped here (and written
    // to the debug output), and delivery goes on.
    void OnRxChar(int Count);
    // The device went away (a USB adapter pulled out), or on Windows a read
    // failed outside our calls, after which Qt reads no more ("ReadFile
    // function failed (Error: N)"): reported once, after the port has closed
    // itself, so that the next Open tries afresh. Its receivers show the
    // text alone, so only the text is passed on; a loss that one of our
    // calls meets is raised by that call, its code on the error.
    void OnDeviceLost(const QString& message);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
