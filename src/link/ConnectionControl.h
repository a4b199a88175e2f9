#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Clock;
class DeviceLink;
class Dialogs;
class SerialPort;

// The connection: the ports listed and the one chosen, ReConnect, the link state
// and whether the transfers may run. It opens the chosen port, runs the sweep and tells what
// the link shows. One exchange at a time: a port choice or ReConnect that comes while another
// exchange runs waits for its end (only the latest counts), and a port that goes away is
// reported once, after any running exchange.
//
// It touches no control: the window binds the signals to its port menu, lamp, text and
// transfer buttons, and hands the menu's choices and key presses to the handlers.
class ConnectionControl : public QObject
{
    Q_OBJECT
public:
    enum class LinkState { NotConnected, Connecting, Connected, Failed };
    // How an attempt on a port ended.
    enum class Attempt {
        Connected,   // a device answered
        NoDevice,    // the port opened, nothing answered the sweep
        Opened,      // the port opened (asked not to sweep)
        OpenFailed,  // the port would not open; errorString() of the port says why
        InvalidPort, // no such port in the system's list
        Waiting      // another exchange runs; the attempt comes after it
    };

    ConnectionControl(SerialPort &port, DeviceLink &link, Clock &clock, Dialogs &dialogs, QObject *parent = nullptr);

    // The port part of the window's opening: the menu filled, the stored port (m_PortName)
    // found, opened and selected.
    void openPorts();
    // The first connection attempt of the opening, when the stored port was found.
    void connectAtOpen();

    // The user picked a row of the port menu (also fired by the program's own selection,
    // which is ignored during the opening).
    void SerialPortMenu_Change(int row);
    void ReConnectButton_Action();
    // A key in the port menu: the menu is listed again; the key goes on (false).
    bool SerialPortMenu_KeyDown();
    // The port menu is about to open: the menu is listed again, so that a port plugged in
    // since shows up. Neither of the two chooses or opens a port.
    void SerialPortMenu_Open();

    // The steps of a port choice on the named port, without the menu: the connecting state,
    // the port opened and, when sweep is set, the device looked for. The outcome is shown as
    // for a choice in the menu, boxes included. name may also be a device path that the port
    // opens as it is (SerialPort::isDevicePath()).
    Attempt connectTo(const QString &name, bool sweep = true);

    // The loss of the open port has been told to the user already, in the error box of the
    // transfer it broke off: no box of our own for it.
    void portLossReported();

    // Lamp and text for a link state (the connected text from the link).
    void showLinkState(LinkState state);
    LinkState linkState() const { return m_state; }
    // The text shown for the link now.
    QString linkText() const { return m_linkText; }

    // The ports as last listed, and the row chosen among them (-1: none).
    QStringList listedPorts() const { return m_listedPorts; }
    int chosenRow() const { return m_chosenRow; }

    // Message shown when the open port goes away; the reason goes in the detail line.
    static QString lostPortMessage(const QString &name);
    // The detail line for a port that would not open: the system's reason, with a hint
    // where it helps.
    static QString openFailureDetail(const QString &reason);

    // The chosen port's name: stored in the settings, kept even when the port will not open.
    QString portName() const { return m_PortName; }
    void setPortName(const QString &name) { m_PortName = name; }
    // The chosen port's index in the system's list; -1 for none.
    qint32 port() const { return m_Port; }
    // True while the window's opening fills the menu: a selection then is no choice.
    bool startup() const { return m_Startup; }
    void setStartup(bool on) { m_Startup = on; }
    // Quitting has begun: port errors are no longer told. It is never called off.
    bool quitting() const { return m_Quitting; }
    void setQuitting() { m_Quitting = true; }

signals:
    void linkStateChanged(ConnectionControl::LinkState state, const QString &text);
    // The Read and Write buttons' enabled state.
    void transferEnabledChanged(bool enabled);
    // The ports, listed afresh, in the system's order (none chosen yet); the window's port
    // menu holds them as its rows.
    void portsListed(const QStringList &rows);
    // The row of the chosen port; -1 for none.
    void portChosen(int row);

private:
    enum class Request { None, Connect };

    // The steps shared by the menu choice and ReConnect.
    void connectChosenPort();
    // Connecting state shown, transfers off, events once.
    void beginAttempt();
    // Opens name and, with sweep, looks for the device; the exchange mark is ours.
    Attempt attach(const QString &name, bool sweep);
    // Sweep on the open port and show what it found.
    Attempt sense();
    void setTransferEnabled(bool enabled);
    void listPorts(const QStringList &names, int selected);
    // The system's ports into the menu, each once, the chosen one still chosen where it is
    // still listed; the menu is left alone when the list has not changed.
    void relistPorts();
    void onPortLost(const QString &reason);
    void reportLoss(const QString &name, const QString &reason);
    void onExchangeEnded();
    void runPending();

    QString m_PortName;
    qint32 m_Port = 0;
    bool m_Startup = false;
    bool m_Quitting = false;

    SerialPort &m_port;
    DeviceLink &m_link;
    Clock &m_clock;
    Dialogs &m_dialogs;

    LinkState m_state = LinkState::NotConnected;
    QString m_linkText = QStringLiteral("Not Connected");
    QStringList m_listedPorts;
    int m_chosenRow = -1;
    bool m_filling = false; // the program is filling the menu
    Request m_pending = Request::None;
    bool m_lossPending = false;  // a lost port waits to be reported
    bool m_lossReported = false; // the loss of this open was told by someone else
    QString m_lostName;
    QString m_lostReason;
    bool m_runQueued = false;
};
