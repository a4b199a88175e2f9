#include "link/ConnectionControl.h"

#include "link/DeviceLink.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"


ConnectionControl::ConnectionControl(SerialPort &port, DeviceLink &link, Clock &clock, Dialogs &dialogs,
                                     QObject *parent)
    : QObject(parent), m_port(port), m_link(link), m_clock(clock), m_dialogs(dialogs)
{
    connect(&m_port, &SerialPort::portLost, this, &ConnectionControl::onPortLost);
    connect(&m_link, &DeviceLink::exchangeEnded, this, &ConnectionControl::onExchangeEnded);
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
    switch (state) {
    case LinkState::NotConnected: m_linkText = QStringLiteral("Not Connected"); break;
    case LinkState::Connecting: m_linkText = QStringLiteral("Connecting... "); break;
    case LinkState::Connected: m_linkText = m_link.connectedText(); break;
    case LinkState::Failed: m_linkText = QStringLiteral("Connection Failed."); break;
    }
    emit linkStateChanged(state, m_linkText);
}

void ConnectionControl::setTransferEnabled(bool enabled)
{
    emit transferEnabledChanged(enabled);
}

void ConnectionControl::listPorts(const QStringList &names, int selected)
{
    // The program's own filling and selection are no choice of the user's.
    const bool wasFilling = m_filling;
    m_filling = true;
    m_listedPorts = names;
    m_chosenRow = names.isEmpty() ? -1 : 0;
    emit portsListed(names);
    m_chosenRow = selected;
    emit portChosen(selected);
    m_filling = wasFilling;
}

void ConnectionControl::openPorts()
{
    m_Port = -1;
    m_port.setRequestToSend(false);
    const QStringList names = m_port.availablePorts();
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(m_PortName, Qt::CaseInsensitive) == 0)
            m_Port = i;
    }
    listPorts(names, -1);

    if (names.isEmpty()) {
        m_dialogs.beep();
        m_dialogs.message(QStringLiteral("System has no serial ports!  No way to communicate with device!"));
    }
    if (m_Port >= 0) {
        m_port.setPortName(names.at(m_Port));
        m_lossReported = false;
        if (!m_port.open()) {
            m_dialogs.beep();
            m_dialogs.message(QStringLiteral("Error opening serial port"), openFailureDetail(m_port.errorString()));
        }
    }
    // Not as filling: the change handler sees it, and leaves the program's own selection
    // alone while m_Startup is set.
    m_chosenRow = m_Port;
    emit portChosen(m_Port);
}

void ConnectionControl::connectAtOpen()
{
    if (m_Port < 0)
        return; // "Not Connected" stays, the transfer buttons stay off
    m_link.beginExchange();
    showLinkState(LinkState::Connecting);
    m_clock.yieldOnce();
    sense();
    m_link.endExchange();
}

ConnectionControl::Attempt ConnectionControl::sense()
{
    const bool found = m_link.SenseStatus(2);
    if (found) {
        showLinkState(LinkState::Connected);
        setTransferEnabled(true);
        return Attempt::Connected;
    }
    showLinkState(LinkState::Failed);
    return Attempt::NoDevice;
}

void ConnectionControl::SerialPortMenu_Change(int row)
{
    if (m_filling)
        return;
    m_chosenRow = row;
    // A pick while another exchange uses the port runs once that has ended (this also holds
    // for a pick during the opening's sweep); the program's own selection during the opening
    // is not a pick.
    if (m_link.exchangeRunning()) {
        m_pending = Request::Connect;
        return;
    }
    if (m_Startup)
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

void ConnectionControl::beginAttempt()
{
    showLinkState(LinkState::Connecting);
    setTransferEnabled(false);
    m_clock.yieldOnce();
}

void ConnectionControl::connectChosenPort()
{
    m_link.beginExchange();
    beginAttempt();
    // The row's own port, looked up by the name it shows: the system's list may have changed
    // since the menu was filled, and a row must never open some other port.
    const int row = m_chosenRow;
    m_Port = row;
    const QString name = row >= 0 ? m_listedPorts.value(row) : QString();
    attach(name, true);
    m_link.endExchange();
}

ConnectionControl::Attempt ConnectionControl::connectTo(const QString &name, bool sweep)
{
    if (m_link.exchangeRunning())
        return Attempt::Waiting;
    m_link.beginExchange();
    beginAttempt();
    const Attempt attempt = attach(name, sweep);
    m_link.endExchange();
    return attempt;
}

ConnectionControl::Attempt ConnectionControl::attach(const QString &name, bool sweep)
{
    const QStringList names = m_port.availablePorts();
    const int index = name.isEmpty() ? -1 : int(names.indexOf(name));
    // A device path no listed port leads to (the command line's "-p /dev/pts/4") opens as it
    // is; the menu only ever gives listed names.
    const bool byPath = index < 0 && !name.isEmpty() && m_port.isDevicePath(name);
    if (index < 0 && !byPath) {
        if (!m_Quitting)
            m_dialogs.message(QStringLiteral("Serial Port is Invalid! Select a valid Serial Port."));
        showLinkState(LinkState::Failed);
        return Attempt::InvalidPort;
    }

    m_Port = index;
    m_PortName = name;     // kept even when the port will not open
    m_lossPending = false; // whatever the old port did is over
    m_lossReported = false;
    m_port.close();
    m_port.setPortName(name);
    if (!m_port.open()) {
        // Stays "Connecting... " on yellow until the next attempt.
        m_dialogs.message(QStringLiteral("Unable to open serial port ") + name,
                          openFailureDetail(m_port.errorString()));
        return Attempt::OpenFailed;
    }
    return sweep ? sense() : Attempt::Opened;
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
    const QStringList names = m_port.availablePorts();
    if (m_listedPorts == names)
        return;
    // Emptied before it is filled again, so no port is listed twice; the chosen port stays
    // selected while it is still there.
    const QString chosen = m_chosenRow >= 0 ? m_listedPorts.value(m_chosenRow) : QString();
    const int row = chosen.isEmpty() ? -1 : int(names.indexOf(chosen));
    listPorts(names, row);
    if (!chosen.isEmpty())
        m_Port = row;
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
    if (!m_Quitting)
        m_dialogs.message(lostPortMessage(name), reason);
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
    if (m_Quitting) {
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
