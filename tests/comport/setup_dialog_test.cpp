// The settings dialog with real widgets (offscreen), against pseudo-terminals.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QTest>

#include <functional>

#include "comport/TComSetupFrm.h"
#include "comport/port_info.h"
#include "tests/support/modal_watchers.h"
#include "tests/comport/port_fixture.h"

// Lets TComFlowControl values travel through QTest data columns and QFETCH, as
// flowControlShown_data and flowControlApplied_data need.
Q_DECLARE_METATYPE(TComFlowControl)

namespace {

// Looks a list up by the object name the dialog gives it. findChild yields null when no child has
// that name, and the callers use the result directly, so these names must match the dialog's.
QComboBox* List(QWidget& dialog, const char* name)
{
    return dialog.findChild<QComboBox*>(QLatin1String(name));
}

// Every item's text in list order, not just the selected one, so a comparison checks both the
// contents and the order of a list.
QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// What the six lists show, in their order.
QStringList Shown(QWidget& dialog)
{
    // The order here is the order of the expected rows in opensOnTheCurrentSettings_data: port,
    // baud rate, data bits, stop bits, parity, flow control.
    QStringList shown;
    for (const char* name :
         {"PortCombo", "BaudRateCombo", "DataBitsCombo", "StopBitsCombo", "ParityCombo", "FlowControlCombo"})
        shown << List(dialog, name)->currentText();
    return shown;
}


// DTR and DSR default to off, so most callers give only the four fields a flow choice sets. For
// example, Flow(true, rtsHandshake, false, false) is the combination the dialog shows as
// "Hardware".
TComFlowControl Flow(bool cts, TRTSFlowControl rts, bool xonOut, bool xonIn,
                     TDTRFlowControl dtr = TDTRFlowControl::dtrDisable, bool dsr = false)
{
    // Fields other than these six keep whatever TComFlowControl starts with, so two results from
    // here compare equal whenever their six arguments match.
    TComFlowControl f;
    f.OutCTSFlow = cts;
    f.ControlRTS = rts;
    f.XonXoffOut = xonOut;
    f.XonXoffIn = xonIn;
    f.ControlDTR = dtr;
    f.OutDSRFlow = dsr;
    return f;
}

// Runs what a user does in the dialog once ShowSetupDialog has it on screen.
struct WhenShown : DialogWatcher {
    // The first lambda picks out the setup dialog among any that open, so the static_cast in the
    // second is already checked. Each test builds one before calling ShowSetupDialog, and each act
    // shown ends by closing the dialog (the default button, Cancel or accept()).
    explicit WhenShown(const std::function<void(TComSetupFrm&)>& act)
        : DialogWatcher([](QDialog* dialog) { return qobject_cast<TComSetupFrm*>(dialog) != nullptr; },
                        [act](QDialog* dialog) { act(*static_cast<TComSetupFrm*>(dialog)); })
    {
    }
};

}  // namespace

// Every private slot is a test. A slot ending in _data fills the rows for the test of the same
// name, which reads them through QFETCH.
class SetupDialogTest : public QObject {
    Q_OBJECT

private slots:
    void looksAsDesigned();
    void opensOnTheCurrentSettings_data();
    void opensOnTheCurrentSettings();
    void okAppliesEveryList();
    void okThroughShowSetupDialog();
    void cancelChangesNothing();
    void portChangeOnOpenPortMovesAtOnce();
    void portComesFirstAndAFailedPortStopsTheRest();
    void settingsFollowTheNewPort();
    void flowControlShown_data();
    void flowControlShown();
    void flowControlApplied_data();
    void flowControlApplied();
    void portListIsSortedWithoutRegardToCase();
    void currentPortMissingFromTheSystemIsListedAndKept();
    void typedPathIsTaken();
    void emptyPortTextKeepsThePort();
    void systemPortsAreListedEachTime();
    void portLabelShowsASlowLatencyTimer();
};

// Built with an empty list of system ports, so only the fixed parts of the dialog are checked
// here.
void SetupDialogTest::looksAsDesigned()
{
    TComPort port;
    TComSetupFrm dialog(port.Port(), port.LineSettings(), QStringList{});
    dialog.show();
    // The window must be exposed before frame geometry and screen mean anything for the centring
    // check below.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
    QCOMPARE(dialog.findChild<QGroupBox*>(QStringLiteral("SettingsGroup"))->title(), QStringLiteral(" Settings "));
    QStringList labels;
    // The labels are compared in the order findChildren returns them, so reordering the dialog's
    // labels fails this test as well as renaming them.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    QCOMPARE(labels, (QStringList{QStringLiteral("Port"), QStringLiteral("Baud rate"), QStringLiteral("Data bits"),
                                  QStringLiteral("Stop bits"), QStringLiteral("Parity"), QStringLiteral("Flow control")}));
    // "Custom" comes first, ahead of the fixed rates, and the rates run in ascending order.
    QCOMPARE(Items(List(dialog, "BaudRateCombo")),
             (QStringList{QStringLiteral("Custom"), QStringLiteral("110"), QStringLiteral("300"), QStringLiteral("600"),
                          QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                          QStringLiteral("14400"), QStringLiteral("19200"), QStringLiteral("38400"),
                          QStringLiteral("56000"), QStringLiteral("57600"), QStringLiteral("115200"),
                          QStringLiteral("128000"), QStringLiteral("256000")}));
    QCOMPARE(Items(List(dialog, "DataBitsCombo")),
             (QStringList{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")}));
    QCOMPARE(Items(List(dialog, "StopBitsCombo")),
             (QStringList{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")}));
    QCOMPARE(Items(List(dialog, "ParityCombo")),
             (QStringList{QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
                          QStringLiteral("Space")}));
    QCOMPARE(Items(List(dialog, "FlowControlCombo")),
             (QStringList{QStringLiteral("Hardware"), QStringLiteral("Software"), QStringLiteral("None"),
                          QStringLiteral("Custom")}));
    // Select-only, but for the Port list where a path may be typed.
    for (const char* name : {"BaudRateCombo", "DataBitsCombo", "StopBitsCombo", "ParityCombo", "FlowControlCombo"})
        QVERIFY(!List(dialog, name)->isEditable());
    QVERIFY(List(dialog, "PortCombo")->isEditable());

    // The OK button being the default is what lets the Return key in okThroughShowSetupDialog
    // accept the dialog.
    const auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OkButton"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("CancelButton"))->text(), QStringLiteral("Cancel"));

    // A fixed border, centred on the screen.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // Compares centres, not positions, so the check holds whatever size the fixed border gives the
    // dialog.
    QCOMPARE(dialog.frameGeometry().center(), dialog.screen()->availableGeometry().center());
}

// Each row gives the settings a port holds and the six texts the dialog must open on, in Shown's
// order.
void SetupDialogTest::opensOnTheCurrentSettings_data()
{
    QTest::addColumn<TComLineSettings>("settings");
    QTest::addColumn<QStringList>("shown");
    // A default TComLineSettings opens as ttyS0 at 115200, 8 data bits, 1 stop bit, no parity and
    // no flow control.
    QTest::newRow("the window's settings")
        << TComLineSettings{}
        << QStringList{QStringLiteral("ttyS0"), QStringLiteral("115200"), QStringLiteral("8"), QStringLiteral("1"),
                       QStringLiteral("None"), QStringLiteral("None")};
    TComLineSettings other;
    other.BaudRate = TBaudRate::brCustom;
    other.DataBits = TDataBits::dbSeven;
    other.StopBits = TStopBits::sbOne5StopBits;
    other.Parity = TParityBits::prMark;
    // XON/XOFF both ways with CTS and RTS off is the combination shown as "Software".
    other.FlowControl = Flow(false, TRTSFlowControl::rtsDisable, true, true);
    QTest::newRow("others") << other
                            << QStringList{QStringLiteral("ttyS0"), QStringLiteral("Custom"), QStringLiteral("7"),
                                           QStringLiteral("1.5"), QStringLiteral("Mark"), QStringLiteral("Software")};
    // Every field set for "others" is overwritten, so this row shares none of its values with the
    // one before.
    other.BaudRate = TBaudRate::br110;
    other.DataBits = TDataBits::dbFive;
    other.StopBits = TStopBits::sbTwoStopBits;
    other.Parity = TParityBits::prSpace;
    other.FlowControl = Flow(true, TRTSFlowControl::rtsHandshake, false, false);
    QTest::newRow("more") << other
                          << QStringList{QStringLiteral("ttyS0"), QStringLiteral("110"), QStringLiteral("5"),
                                         QStringLiteral("2"), QStringLiteral("Space"), QStringLiteral("Hardware")};
}

// The settings pass through SetLineSettings and back out of LineSettings before the dialog sees
// them, so the round trip through the port is tested too.
void SetupDialogTest::opensOnTheCurrentSettings()
{
    QFETCH(TComLineSettings, settings);
    QFETCH(QStringList, shown);
    TComPort port;
    port.SetLineSettings(settings);
    TComSetupFrm dialog(port.Port(), port.LineSettings(), {QStringLiteral("ttyS0"), QStringLiteral("ttyS1")});
    QCOMPARE(Shown(dialog), shown);
}

// Choices() is read without running the dialog, so it takes whatever the widgets hold. On the
// select-only lists, setCurrentText selects an existing item, so each text here must be one of the
// items looksAsDesigned lists.
void SetupDialogTest::okAppliesEveryList()
{
    TComPort port;
    TComSetupFrm dialog(port.Port(), port.LineSettings(), {QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")});
    List(dialog, "PortCombo")->setCurrentText(QStringLiteral("ttyUSB0"));
    List(dialog, "BaudRateCombo")->setCurrentText(QStringLiteral("Custom"));
    List(dialog, "DataBitsCombo")->setCurrentText(QStringLiteral("7"));
    List(dialog, "StopBitsCombo")->setCurrentText(QStringLiteral("2"));
    List(dialog, "ParityCombo")->setCurrentText(QStringLiteral("Even"));
    List(dialog, "FlowControlCombo")->setCurrentText(QStringLiteral("Hardware"));
    port.Apply(dialog.Choices());

    QCOMPARE(port.Port(), QStringLiteral("ttyUSB0"));
    TComLineSettings expected;
    // Choosing "Custom" gives brCustom. The rate it stands for comes from CustomBaudRate, which a
    // default port leaves at the value BaudRateValue turns into 9600 below.
    expected.BaudRate = TBaudRate::brCustom;  // the custom rate, 9600
    expected.DataBits = TDataBits::dbSeven;
    expected.StopBits = TStopBits::sbTwoStopBits;
    expected.Parity = TParityBits::prEven;
    expected.FlowControl = Flow(true, TRTSFlowControl::rtsHandshake, false, false);
    QVERIFY(port.LineSettings() == expected);
    QCOMPARE(BaudRateValue(port.LineSettings().BaudRate, port.LineSettings().CustomBaudRate), 9600);
}

// Runs the whole path through ShowSetupDialog: the change is made in the shown dialog and applied
// only because OK accepts it.
void SetupDialogTest::okThroughShowSetupDialog()
{
    TComPort port;
    WhenShown user([](TComSetupFrm& dialog) {
        List(dialog, "BaudRateCombo")->setCurrentText(QStringLiteral("57600"));
        QTest::keyClick(&dialog, Qt::Key_Return);  // "OK" is the default button
    });
    port.ShowSetupDialog();
    QVERIFY(port.LineSettings().BaudRate == TBaudRate::br57600);
}

void SetupDialogTest::cancelChangesNothing()
{
    // OpenLine gives a pseudo-terminal and a port already open on it. The structured binding takes
    // references, so the checks below see the same port.
    OpenLine line;
    auto& [device, port] = line;
    const TComLineSettings before = port.LineSettings();
    WhenShown user([](TComSetupFrm& dialog) {
        List(dialog, "PortCombo")->setCurrentText(QStringLiteral("/dev/no-such-serial-port"));
        List(dialog, "BaudRateCombo")->setCurrentText(QStringLiteral("9600"));
        List(dialog, "DataBitsCombo")->setCurrentText(QStringLiteral("7"));
        List(dialog, "FlowControlCombo")->setCurrentText(QStringLiteral("Software"));
        dialog.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    });
    // A missing path, a new rate, data bits and flow control are all chosen, then cancelled. The
    // port name, the settings and the open connection must all come back unchanged.
    port.ShowSetupDialog();
    QCOMPARE(port.Port(), PortName(device));
    QVERIFY(port.LineSettings() == before);
    QVERIFY(port.Connected());
}

// Applying a new port name to an open port reopens it on the new device at once, with no separate
// Open call.
void SetupDialogTest::portChangeOnOpenPortMovesAtOnce()
{
    PtyDevice first;
    PtyDevice second;
    TComPort port;
    port.SetPort(PortName(first));
    port.Open();
    TComSetupFrm dialog(port.Port(), port.LineSettings(), {});
    List(dialog, "PortCombo")->setEditText(PortName(second));
    port.Apply(dialog.Choices());
    QVERIFY(port.Connected());
    const std::uint8_t bytes[] = {'N', 'R'};
    port.Write(bytes, 2);
    // The bytes reach the second device. Draining the first one shows that nothing went to the old
    // port.
    QCOMPARE(second.Receive(2), std::vector<std::uint8_t>(bytes, bytes + 2));
    QVERIFY(first.Drain().empty());
}

// The port is applied before the other settings, and a port that fails to open stops them from
// being applied.
void SetupDialogTest::portComesFirstAndAFailedPortStopsTheRest()
{
    OpenLine line;
    auto& [device, port] = line;
    const TComLineSettings before = port.LineSettings();
    WhenShown user([](TComSetupFrm& dialog) {
        List(dialog, "PortCombo")->setEditText(QStringLiteral("/dev/no-such-serial-port"));
        List(dialog, "BaudRateCombo")->setCurrentText(QStringLiteral("9600"));
        List(dialog, "ParityCombo")->setCurrentText(QStringLiteral("Odd"));
        dialog.accept();
    });
    // The error reaches the caller of the dialog, as from any other call.
    const auto error = ErrorOf([&] { port.ShowSetupDialog(); });
    QVERIFY(error);
    QCOMPARE(QString::fromStdString(error->message), QStringLiteral("Unable to open com port (Error: 2)"));
    // The failing path is still kept as the port name. Only the settings chosen after it, rate and
    // parity, are left as they were.
    QCOMPARE(port.Port(), QStringLiteral("/dev/no-such-serial-port"));
    QVERIFY(!port.Connected());
    QVERIFY(port.LineSettings() == before);  // nothing after the port was applied
}

// Here the port change succeeds, so the error comes from the settings applied after it. The port
// therefore stays on the second device and stays connected.
void SetupDialogTest::settingsFollowTheNewPort()
{
    // The port goes first: the new device gets the settings, and one it
    // refuses (a pseudo-terminal keeps 8 data bits) is its error.
    PtyDevice first;
    PtyDevice second;
    TComPort port;
    port.SetPort(PortName(first));
    port.Open();
    TComSetupFrm dialog(port.Port(), port.LineSettings(), {});
    List(dialog, "PortCombo")->setEditText(PortName(second));
    List(dialog, "DataBitsCombo")->setCurrentText(QStringLiteral("7"));
    const auto error = ErrorOf([&] { port.Apply(dialog.Choices()); });
    QVERIFY(error);
    QCOMPARE(QString::fromStdString(error->message), QStringLiteral("SetCommState function failed (Error: 22)"));
    QCOMPARE(port.Port(), PortName(second));
    QVERIFY(port.Connected());
}

// Only the exact combinations for Hardware, Software and None get those names. Any other mix of
// CTS, RTS and XON/XOFF shows as "Custom".
void SetupDialogTest::flowControlShown_data()
{
    QTest::addColumn<TComFlowControl>("flow");
    QTest::addColumn<QString>("shown");
    using R = TRTSFlowControl;
    QTest::newRow("none") << Flow(false, R::rtsDisable, false, false) << QStringLiteral("None");
    QTest::newRow("hardware") << Flow(true, R::rtsHandshake, false, false) << QStringLiteral("Hardware");
    QTest::newRow("software") << Flow(false, R::rtsDisable, true, true) << QStringLiteral("Software");
    // DTR is not part of what a choice names, so Hardware with DTR on is still "Hardware".
    QTest::newRow("hardware, DTR on") << Flow(true, R::rtsHandshake, false, false, TDTRFlowControl::dtrEnable)
                                      << QStringLiteral("Hardware");
    QTest::newRow("CTS alone") << Flow(true, R::rtsDisable, false, false) << QStringLiteral("Custom");
    QTest::newRow("RTS handshake alone") << Flow(false, R::rtsHandshake, false, false) << QStringLiteral("Custom");
    QTest::newRow("RTS on") << Flow(false, R::rtsEnable, false, false) << QStringLiteral("Custom");
    QTest::newRow("XON/XOFF out only") << Flow(false, R::rtsDisable, true, false) << QStringLiteral("Custom");
    QTest::newRow("both kinds") << Flow(true, R::rtsHandshake, true, true) << QStringLiteral("Custom");
}

void SetupDialogTest::flowControlShown()
{
    QFETCH(TComFlowControl, flow);
    QFETCH(QString, shown);
    TComPort port;
    TComLineSettings s;
    s.FlowControl = flow;
    port.SetLineSettings(s);
    TComSetupFrm dialog(port.Port(), port.LineSettings(), {});
    QCOMPARE(List(dialog, "FlowControlCombo")->currentText(), shown);
}

// Every row starts from the same combination, which the dialog shows as "Custom". A choice
// rewrites CTS, RTS and the two XON/XOFF fields and keeps DTR and DSR as they were. "Custom" keeps
// the whole combination.
void SetupDialogTest::flowControlApplied_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<TComFlowControl>("result");
    using R = TRTSFlowControl;
    // From a combination of its own, with DTR on and DSR flow control, which
    // no choice touches.
    const auto dtr = TDTRFlowControl::dtrEnable;
    QTest::newRow("Hardware") << QStringLiteral("Hardware") << Flow(true, R::rtsHandshake, false, false, dtr, true);
    QTest::newRow("Software") << QStringLiteral("Software") << Flow(false, R::rtsDisable, true, true, dtr, true);
    QTest::newRow("None") << QStringLiteral("None") << Flow(false, R::rtsDisable, false, false, dtr, true);
    QTest::newRow("Custom") << QStringLiteral("Custom") << Flow(true, R::rtsEnable, false, true, dtr, true);
}

// The test first confirms that the starting combination opens as "Custom", so each row is a real
// change away from it.
void SetupDialogTest::flowControlApplied()
{
    QFETCH(QString, choice);
    QFETCH(TComFlowControl, result);
    TComPort port;
    TComLineSettings s;
    s.FlowControl = Flow(true, TRTSFlowControl::rtsEnable, false, true, TDTRFlowControl::dtrEnable, true);
    port.SetLineSettings(s);
    TComSetupFrm dialog(port.Port(), port.LineSettings(), {});
    QCOMPARE(List(dialog, "FlowControlCombo")->currentText(), QStringLiteral("Custom"));
    List(dialog, "FlowControlCombo")->setCurrentText(choice);
    port.Apply(dialog.Choices());
    QVERIFY(port.LineSettings().FlowControl == result);
}

// The order ignores case and compares character by character: "com10" sorts before "COM2" because
// '1' comes before '2'. COM1 is both current and reported, and it is listed only once.
void SetupDialogTest::portListIsSortedWithoutRegardToCase()
{
    TComPort port;
    port.SetPort(QStringLiteral("COM1"));
    TComSetupFrm dialog(port.Port(), port.LineSettings(), {QStringLiteral("COM2"), QStringLiteral("ttyS1"), QStringLiteral("com10"),
                               QStringLiteral("COM1"), QStringLiteral("Com3")});
    QCOMPARE(Items(List(dialog, "PortCombo")),
             (QStringList{QStringLiteral("COM1"), QStringLiteral("com10"), QStringLiteral("COM2"),
                          QStringLiteral("Com3"), QStringLiteral("ttyS1")}));
    QCOMPARE(List(dialog, "PortCombo")->currentText(), QStringLiteral("COM1"));
}

// The default port, ttyS0, is not in the reported list. It is added and sorted in among the
// others, shown as current, and applying the dialog keeps it.
void SetupDialogTest::currentPortMissingFromTheSystemIsListedAndKept()
{
    TComPort port;  // ttyS0, which this system does not report
    TComSetupFrm dialog(port.Port(), port.LineSettings(), {QStringLiteral("ttyUSB0"), QStringLiteral("ttyACM0")});
    QCOMPARE(Items(List(dialog, "PortCombo")),
             (QStringList{QStringLiteral("ttyACM0"), QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}));
    QCOMPARE(List(dialog, "PortCombo")->currentText(), QStringLiteral("ttyS0"));
    port.Apply(dialog.Choices());
    QCOMPARE(port.Port(), QStringLiteral("ttyS0"));
}

// The path is typed into the Port list's editor as keystrokes, replacing the selected "ttyS0", so
// Choices takes the edit text rather than a list item.
void SetupDialogTest::typedPathIsTaken()
{
    PtyDevice device;
    TComPort port;
    TComSetupFrm dialog(port.Port(), port.LineSettings(), {QStringLiteral("ttyS0")});
    QLineEdit* edit = List(dialog, "PortCombo")->lineEdit();
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, PortName(device));
    port.Apply(dialog.Choices());
    QCOMPARE(port.Port(), PortName(device));
    // Opened as given.
    port.Open();
    const std::uint8_t bytes[] = {'N'};
    port.Write(bytes, 1);
    QCOMPARE(device.Receive(1), std::vector<std::uint8_t>(bytes, bytes + 1));
}

// Text made only of spaces is not taken as a port name, so the port already set stays in place.
void SetupDialogTest::emptyPortTextKeepsThePort()
{
    TComPort port;
    port.SetPort(QStringLiteral("ttyUSB3"));
    TComSetupFrm dialog(port.Port(), port.LineSettings(), {});
    List(dialog, "PortCombo")->setEditText(QStringLiteral("  "));
    port.Apply(dialog.Choices());
    QCOMPARE(port.Port(), QStringLiteral("ttyUSB3"));
}

// SystemPortNames is the union, without duplicates, of the names Qt reports and the stable-name
// links. Only the size and the membership are compared, because the order of the two sources is
// not fixed.
void SetupDialogTest::systemPortsAreListedEachTime()
{
    // Each port Qt reports, with its stable names beside it.
    QStringList reported;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        reported << info.portName();
    for (const auto& [link, device] : port_system::StableNames(port_system::StableNamesFolder()))
        reported << QString::fromStdString(link);
    reported.removeDuplicates();
    QCOMPARE(TComSetupFrm::SystemPortNames().size(), reported.size());
    for (const QString& name : reported)
        QVERIFY(TComSetupFrm::SystemPortNames().contains(name));

    TComPort port;
    port.SetPort(QStringLiteral("/dev/a-path-of-its-own"));
    // A current port that is missing from the system list is added to it, so the list holds one
    // more name than SystemPortNames returns.
    TComSetupFrm dialog(port.Port(), port.LineSettings(), TComSetupFrm::SystemPortNames());
    QStringList expected = TComSetupFrm::SystemPortNames() << port.Port();
    QCOMPARE(List(dialog, "PortCombo")->count(), expected.size());
    for (const QString& name : expected)
        QVERIFY(Items(List(dialog, "PortCombo")).contains(name));
}

// An FTDI adapter's timer (read from the registry on Windows) shows where
// it slows the transfer; at 1 ms, or for other ports, the name alone.
void SetupDialogTest::portLabelShowsASlowLatencyTimer()
{
    // The timer is shown only when it is above 1 ms. A value of 1, or below as with -1, gives the
    // bare name.
    QCOMPARE(TComSetupFrm::PortLabel(QStringLiteral("COM3"), 16), QStringLiteral("COM3 (latency timer 16 ms)"));
    QCOMPARE(TComSetupFrm::PortLabel(QStringLiteral("COM3"), 2), QStringLiteral("COM3 (latency timer 2 ms)"));
    QCOMPARE(TComSetupFrm::PortLabel(QStringLiteral("COM3"), 1), QStringLiteral("COM3"));
    QCOMPARE(TComSetupFrm::PortLabel(QStringLiteral("COM3"), -1), QStringLiteral("COM3"));
}

// Creates the QApplication the widgets need and runs each private slot, along with its _data rows,
// as a test.
QTEST_MAIN(SetupDialogTest)
#include "setup_dialog_test.moc"
