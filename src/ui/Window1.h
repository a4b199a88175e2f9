#pragma once

#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "widgets/PortMenu.h"
#include "widgets/ShutdownWindow.h"

#include <QMainWindow>
#include <QPointer>

#include <array>

class BevelButton;
class Clock;
class ConnectionControl;
class DeviceExchange;
class DeviceLink;
class WindowDialogs;
class GroupEditor;
class Lamp;
class Preferences;
class TraceOutput;
class ProgressWheel;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class SerialPort;

// The main window: the port and link state along the top, the ten group buttons, the
// current group's name with the command buttons, and twenty message rows. It owns the
// controls, the message book, the link and the timers; the behaviour lives in the parts
// (the group editor, the link, the settings store) and the handlers here are thin.
//
// Controls carry their names as objectName; members of a control array are named
// "<name>_<index>" (e.g. "MessageName_3") and also carry the index in the property "index".
class Window1 : public QMainWindow
{
    Q_OBJECT
public:
    Window1(SerialPort &serial, Clock &clock, WindowDialogs &dialogs, Preferences &prefs, QWidget *parent = nullptr);
    ~Window1() override;

    // The open step: settings, editor, title, then on screen: ports, first probe. m_Startup
    // is set while the program fills the window, up to the probe.
    void Event_Open();
    // The close question: true keeps the window open (cancelled, or deferred behind a
    // running exchange on the port: a probe, a connection attempt or a transfer).
    bool Event_CancelClose();
    // The close step: position, port name and message book into the settings tree.
    void Event_Close();

    // Position, port name and message book from the settings (with their defaults).
    void initializePreferences();
    // The message book into the editor: group names, snapshots, group 0.
    void initializeUI();

    // Binds the About command of the menu bar to this window.
    void AddMenuHandlers(QAction *helpAbout);
    // Shows the one About window and returns at once.
    void _HelpAbout_Action();
    // The Write control's menu rows.
    void WriteButton_Open();
    // The read and the write; the write takes the Write button's menu choice.
    void ReadButton_Action();
    void WriteButton_Action();
    // Hides the status field, two seconds after a transfer.
    void StatusTimer_Action();
    // Every 10 ms during a deferred quit: quits once no exchange runs on the port.
    void ShutdownTimer_Action();

    MessageBook &book() { return m_book; }
    GroupEditor &editor() { return *m_editor; }
    DeviceLink &link();
    ConnectionControl &connection();
    // The trace as the window shows it.
    TraceOutput &trace() { return *m_traceOutput; }
    ShutdownWindow *shutdownWindow() const { return m_shutdownWin; }

    // Controls, by the names the rest of the program knows them by.
    QLabel *SerialPortLabel;
    PortMenu *SerialPortMenu;
    Lamp *ConnectedIndicator;
    QLabel *ConnectedText;
    QPushButton *ReConnectButton;
    std::array<QPushButton *, BookRules::kGroupCount> GroupButton{};
    QLabel *StatusField;
    ProgressWheel *ProgressWheel1;
    QLabel *Label4;
    QLineEdit *GroupName;
    QLineEdit *DummyField;
    QCheckBox *Trace;
    QPushButton *SaveButton;
    QPushButton *ReadButton;
    BevelButton *WriteButton;
    QLabel *Label2;
    QLabel *Label3;
    std::array<QLabel *, BookRules::kMessageCount> Label1{};
    std::array<QLineEdit *, BookRules::kMessageCount> MessageName{};
    std::array<QLineEdit *, BookRules::kMessageCount> Message{};
    std::array<QLabel *, BookRules::kMessageCount> Counter{};
    QTimer *StatusTimer;
    QTimer *ShutdownTimer;
    SerialPort &Serial1;

signals:
    // The deferred quit wants the program to quit now (the application asks every window).
    void quitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    // Accessible names for a screen reader.
    void nameControls();
    // m_Startup, for the parts that the window's own filling concerns.
    void setStartup(bool on);
    void setFocusOrder();
    void centreOnScreen();
    // The port part of the opening: port list, stored port found and opened, its row
    // selected (run before the editor is shown the second time).
    void openPortsAtOpen();
    // The first probe of the opening, when the stored port was found.
    void connectAtOpen();
    // A probe, a connection attempt or a transfer is using the port.
    bool portBusy() const;
    // The write's first step: unsaved edits of the shown group saved, or not, as the user
    // answers; false when the user cancelled the write.
    bool askToSaveBeforeWriting();

    Clock &m_clock;
    WindowDialogs &m_dialogs;
    Preferences &m_prefs;
    MessageBook m_book;
    GroupEditor *m_editor = nullptr;
    DeviceExchange *m_exchange = nullptr; // the device on Serial1
    TraceOutput *m_traceOutput = nullptr;
    QPointer<ShutdownWindow> m_shutdownWin;
    bool m_closeQuestionOpen = false;
    bool m_quitRunning = false;
};
