#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>

class Clock;
class DeviceLink;
class Dialogs;
class QComboBox;
class QLabel;
class QTimer;
class QWidget;
class SerialPort;

// The connection controls of the main window: the port menu, ReConnect, the lamp and its
// text, and the status field's timer. It opens the chosen port, runs the sweep and shows the
// link state. One exchange at a time: a port choice or ReConnect that comes while another
// exchange runs waits for its end (only the latest counts), and a port that goes away is
// reported once, after any running exchange.
class ConnectionControl : public QObject
{
    Q_OBJECT
public:
    enum class LinkState { NotConnected, Connecting, Connected, Failed };

    // The window's controls this part drives.
    struct Controls
    {
        QComboBox *portMenu = nullptr;
        QWidget *lamp = nullptr;
        std::function<void(const QColor &)> setLampColor;
        QLabel *connectedText = nullptr;
        QWidget *readButton = nullptr;
        QWidget *writeButton = nullptr;
        QWidget *reconnectButton = nullptr; // a QAbstractButton
        QLabel *statusField = nullptr;
        QTimer *statusTimer = nullptr;
    };
    // The window state this part reads and writes.
    struct WindowState
    {
        QString &portName;    // m_PortName
        qint32 &port;         // m_Port
        const bool &startup;  // m_Startup
        const bool &quitting; // m_Quitting
    };

    ConnectionControl(SerialPort &port, DeviceLink &link, Clock &clock, Dialogs &dialogs, const Controls &controls,
                      const WindowState &state, QWidget *dialogParent, QObject *parent = nullptr);

    // The port part of the window's opening: the menu filled, the stored port found, opened
    // and selected.
    void openPorts();
    // The first connection attempt of the opening, when the stored port was found.
    void connectAtOpen();

    // The user picked a row of the port menu (also fired by the program's own selection,
    // which is ignored during the opening).
    void SerialPortMenu_Change();
    void ReConnectButton_Action();
    // A key in the port menu: the menu is listed again; the key goes on (false).
    bool SerialPortMenu_KeyDown();
    // The port menu is about to open: the menu is listed again, so that a port plugged in
    // since shows up. Neither of the two chooses or opens a port.
    void SerialPortMenu_Open();
    // Hides the status field, two seconds after a transfer.
    void StatusTimer_Action();

    // The loss of the open port has been told to the user already, in the error box of the
    // transfer it broke off: no box of our own for it.
    void portLossReported();

    // Lamp and text for a link state (the connected text from the link); redrawn at once.
    void showLinkState(LinkState state);
    LinkState linkState() const { return m_state; }

    // Lamp colours.
    static QColor colorOf(LinkState state);

    // Message shown when the open port goes away; the reason goes in the detail line.
    static QString lostPortMessage(const QString &name);
    // The detail line for a port that would not open: the system's reason, with a hint
    // where it helps.
    static QString openFailureDetail(const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Request { None, Connect };

    // The steps shared by the menu choice and ReConnect.
    void connectChosenPort();
    // Sweep on the open port and show what it found.
    void sense();
    void setTransferEnabled(bool enabled);
    void fillMenu(const QStringList &names);
    // The system's ports into the menu, each once, the chosen one still chosen where it is
    // still listed; the menu is left alone when the list has not changed.
    void relistPorts();
    void onPortLost(const QString &reason);
    void reportLoss(const QString &name, const QString &reason);
    void onExchangeEnded();
    void runPending();

    SerialPort &m_port;
    DeviceLink &m_link;
    Clock &m_clock;
    Dialogs &m_dialogs;
    Controls m_controls;
    WindowState m_window;
    QWidget *m_dialogParent;

    LinkState m_state = LinkState::NotConnected;
    bool m_filling = false; // the program is filling or selecting the menu
    Request m_pending = Request::None;
    bool m_lossPending = false;  // a lost port waits to be reported
    bool m_lossReported = false; // the loss of this open was told by someone else
    QString m_lostName;
    QString m_lostReason;
    bool m_runQueued = false;
};
