#include "link/ConnectionControl.h"

#include "link/DeviceLink.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QTimer>

ConnectionControl::ConnectionControl(SerialPort &port, DeviceLink &link, Clock &clock, Dialogs &dialogs,
                                     const Controls &controls, const WindowState &state, QWidget *dialogParent,
                                     QObject *parent)
    : QObject(parent), m_port(port), m_link(link), m_clock(clock), m_dialogs(dialogs), m_controls(controls),
      m_window(state), m_dialogParent(dialogParent)
{
    connect(m_controls.portMenu, &QComboBox::currentIndexChanged, this, &ConnectionControl::SerialPortMenu_Change);
    m_controls.portMenu->installEventFilter(this);
    if (auto *button = qobject_cast<QAbstractButton *>(m_controls.reconnectButton))
        connect(button, &QAbstractButton::clicked, this, &ConnectionControl::ReConnectButton_Action);
    if (m_controls.statusTimer)
        connect(m_controls.statusTimer, &QTimer::timeout, this, &ConnectionControl::StatusTimer_Action);
    connect(&m_port, &SerialPort::portLost, this, &ConnectionControl::onPortLost);
    connect(&m_link, &DeviceLink::exchangeEnded, this, &ConnectionControl::onExchangeEnded);
}

QColor ConnectionControl::colorOf(LinkState state)
{
    switch (state) {
    case LinkState::Connecting: return QColor(0xFF, 0xFF, 0x00);
    case LinkState::Connected: return QColor(0x00, 0xFF, 0x00);
    case LinkState::Failed: return QColor(0xFF, 0x00, 0x00);
    case LinkState::NotConnected: break;
    }
    return QColor(0xB3, 0xB3, 0xB3);
}

QString ConnectionControl::lostPortMessage(const QString &name)
{
    return QStringLiteral("Serial port %1 is no longer available.").arg(name);
}

QString ConnectionControl::openFailureDetail(const QString &reason)
{
#ifdef Q_OS_LINUX
    if (reason.contains(QLatin1String("permission denied"), Qt::CaseInsensitive))
        return reason
            + QStringLiteral("\nOn Linux your user must be a member of the group that owns the port, "
                             "usually dialout.");
#endif
    return reason;
}

void ConnectionControl::showLinkState(LinkState state)
{
    m_state = state;
    QString text;
    switch (state) {
    case LinkState::NotConnected: text = QStringLiteral("Not Connected"); break;
    case LinkState::Connecting: text = QStringLiteral("Connecting... "); break;
    case LinkState::Connected: text = m_link.connectedText(); break;
    case LinkState::Failed: text = QStringLiteral("Connection Failed."); break;
    }
    if (m_controls.setLampColor)
        m_controls.setLampColor(colorOf(state));
    m_controls.connectedText->setText(text);
    // Shown before a sweep blocks the window.
    if (m_controls.lamp)
        m_controls.lamp->repaint();
    m_controls.connectedText->repaint();
}

void ConnectionControl::setTransferEnabled(bool enabled)
{
    for (QWidget *button : {m_controls.writeButton, m_controls.readButton}) {
        if (button) {
            button->setEnabled(enabled);
            button->repaint();
        }
    }
}

void ConnectionControl::fillMenu(const QStringList &names)
{
    m_controls.portMenu->clear();
    for (const QString &name : names)
        m_controls.portMenu->addItem(name);
}

void ConnectionControl::openPorts()
{
    m_window.port = -1;
    m_port.setRequestToSend(false);
    const QStringList names = m_port.availablePorts();
    m_filling = true;
    m_controls.portMenu->clear();
    for (int i = 0; i < names.size(); ++i) {
        m_controls.portMenu->addItem(names.at(i));
        if (names.at(i).compare(m_window.portName, Qt::CaseInsensitive) == 0)
            m_window.port = i;
    }
    m_filling = false;

    if (names.isEmpty()) {
        m_dialogs.beep();
        m_dialogs.message(m_dialogParent,
                          QStringLiteral("System has no serial ports!  No way to communicate with device!"));
    }
    if (m_window.port >= 0) {
        m_port.setPortName(names.at(m_window.port));
        m_lossReported = false;
        if (!m_port.open()) {
            m_dialogs.beep();
            m_dialogs.message(m_dialogParent, QStringLiteral("Error opening serial port"),
                              openFailureDetail(m_port.errorString()));
        }
    }
    // Fires the change handler, which leaves the program's own selection alone.
    m_controls.portMenu->setCurrentIndex(m_window.port);
}

void ConnectionControl::connectAtOpen()
{
    if (m_window.port < 0)
        return; // "Not Connected" stays, the transfer buttons stay off
    m_link.beginExchange();
    showLinkState(LinkState::Connecting);
    m_clock.yieldOnce();
    sense();
    m_link.endExchange();
}

void ConnectionControl::sense()
{
    if (m_link.SenseStatus(2)) {
        showLinkState(LinkState::Connected);
        setTransferEnabled(true);
    } else {
        showLinkState(LinkState::Failed);
    }
}

void ConnectionControl::SerialPortMenu_Change()
{
    if (m_filling)
        return;
    // A pick while another exchange uses the port runs once that has ended (this also holds
    // for a pick during the opening's sweep); the program's own selection during the opening
    // is not a pick.
    if (m_link.exchangeRunning()) {
        m_pending = Request::Connect;
        return;
    }
    if (m_window.startup)
        return;
    connectChosenPort();
}

void ConnectionControl::ReConnectButton_Action()
{
    if (m_link.exchangeRunning()) {
        m_pending = Request::Connect;
        return;
    }
    connectChosenPort();
}

void ConnectionControl::connectChosenPort()
{
    m_link.beginExchange();
    showLinkState(LinkState::Connecting);
    setTransferEnabled(false);
    m_clock.yieldOnce();

    const int row = m_controls.portMenu->currentIndex();
    m_window.port = row;
    // The row's own port, looked up by the name it shows: the system's list may have changed
    // since the menu was filled, and a row must never open some other port.
    const QStringList names = m_port.availablePorts();
    const QString name = row >= 0 ? m_controls.portMenu->itemText(row) : QString();
    const int index = name.isEmpty() ? -1 : int(names.indexOf(name));
    if (index < 0) {
        if (!m_window.quitting)
            m_dialogs.message(m_dialogParent, QStringLiteral("Serial Port is Invalid! Select a valid Serial Port."));
        showLinkState(LinkState::Failed);
        m_link.endExchange();
        return;
    }

    m_window.port = index;
    m_window.portName = name; // kept even when the port will not open
    m_lossPending = false;    // whatever the old port did is over
    m_lossReported = false;
    m_port.close();
    m_port.setPortName(name);
    if (m_port.open()) {
        sense();
    } else {
        // Stays "Connecting... " on yellow until the next attempt.
        m_dialogs.message(m_dialogParent, QStringLiteral("Unable to open serial port ") + name,
                          openFailureDetail(m_port.errorString()));
    }
    m_link.endExchange();
}

bool ConnectionControl::SerialPortMenu_KeyDown()
{
    relistPorts();
    return false;
}

void ConnectionControl::SerialPortMenu_Open()
{
    relistPorts();
}

void ConnectionControl::relistPorts()
{
    QComboBox *menu = m_controls.portMenu;
    const QStringList names = m_port.availablePorts();
    QStringList shown;
    for (int i = 0; i < menu->count(); ++i)
        shown.append(menu->itemText(i));
    if (shown == names)
        return;
    // Emptied before it is filled again, so no port is listed twice; the chosen port stays
    // selected while it is still there.
    const QString chosen = menu->currentIndex() >= 0 ? menu->currentText() : QString();
    m_filling = true;
    fillMenu(names);
    const int row = chosen.isEmpty() ? -1 : int(names.indexOf(chosen));
    menu->setCurrentIndex(row);
    m_filling = false;
    if (!chosen.isEmpty())
        m_window.port = row;
}

void ConnectionControl::StatusTimer_Action()
{
    if (m_controls.statusField)
        m_controls.statusField->hide();
}

bool ConnectionControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_controls.portMenu && event->type() == QEvent::KeyPress)
        return SerialPortMenu_KeyDown();
    return QObject::eventFilter(watched, event);
}

void ConnectionControl::portLossReported()
{
    m_lossReported = true;
    m_lossPending = false;
}

void ConnectionControl::onPortLost(const QString &reason)
{
    // The port is reported lost as soon as the loss is seen, but announced from the event
    // loop, so a transfer may have told the user before this comes, or while its box is up.
    if (m_lossReported)
        return;
    const QString name = m_port.portName();
    if (m_link.exchangeRunning()) {
        // Not in the middle of someone else's exchange: once it has ended.
        m_lossPending = true;
        m_lostName = name;
        m_lostReason = reason;
        return;
    }
    reportLoss(name, reason);
}

void ConnectionControl::reportLoss(const QString &name, const QString &reason)
{
    setTransferEnabled(false);
    showLinkState(LinkState::Failed);
    if (!m_window.quitting)
        m_dialogs.message(m_dialogParent, lostPortMessage(name), reason);
}

void ConnectionControl::onExchangeEnded()
{
    if ((m_lossPending || m_pending != Request::None) && !m_runQueued) {
        // After the handler that ran the exchange has shown its own result.
        m_runQueued = true;
        QMetaObject::invokeMethod(this, &ConnectionControl::runPending, Qt::QueuedConnection);
    }
}

void ConnectionControl::runPending()
{
    m_runQueued = false;
    if (m_link.exchangeRunning())
        return; // comes round again when that one ends
    if (m_window.quitting) {
        m_pending = Request::None;
        m_lossPending = false;
        return;
    }
    if (m_lossPending) {
        m_lossPending = false;
        reportLoss(m_lostName, m_lostReason);
    }
    if (m_pending == Request::Connect) {
        m_pending = Request::None;
        connectChosenPort();
    }
}
