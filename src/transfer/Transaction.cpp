/*
 * A transfer runs these steps in order: begin() claims the link's exchange mark, open() probes the
 * device and reports the result, the subclass does its work, then finish() releases the mark.
 * Window effects go out as signals, while the link state and message boxes go through the
 * connection and dialogs objects held by reference. If begin() returns false, finish() must not be
 * called, since the mark belongs to another exchange.
 */
#include "transfer/Transaction.h"

#include "link/ConnectionControl.h"
#include "link/DeviceLink.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "transfer/ProtocolTrace.h"


Transaction::Transaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link,
                         ConnectionControl &connection, ProtocolTrace &trace, QObject *parent)
    : QObject(parent), m_port(port), m_clock(clock), m_dialogs(dialogs), m_link(link), m_connection(connection),
      m_trace(trace)
{
}

bool Transaction::begin()
{
    if (m_link.exchangeRunning())
        return false;
    m_link.beginExchange();
    return true;
}

void Transaction::finish()
{
    // finished() goes out before the mark is released, so a handler connected to it still finds
    // the exchange running.
    emit finished();
    m_link.endExchange();
}

Transaction::Opening Transaction::open(const QString &status)
{
    emit started();
    // Off while the exchange runs: a click then would have to wait or be lost anyway.
    setTransferButtons(false);
    setStatus(QStringLiteral("Checking Connection..."));
    // One round of events lets the status and the disabled buttons show before the probe runs.
    m_clock.yieldOnce();

    const bool found = m_link.SenseStatus(2);
    // The stop is checked after the probe, so a stop asked during it leaves the link state
    // unshown.
    if (m_link.stopRequested())
        return Opening::Stopped;
    m_connection.showLinkState(found ? ConnectionControl::LinkState::Connected : ConnectionControl::LinkState::Failed);
    if (!found) {
        setTransferButtons(false);
        setStatus(QStringLiteral("Connection Failed!"));
        return Opening::NoDevice;
    }
    setStatus(status);
    m_trace.show();
    return Opening::Ready;
}

void Transaction::setStatus(const QString &text)
{
    emit statusChanged(text);
}

void Transaction::setTransferButtons(bool enabled)
{
    emit transferEnabledChanged(enabled);
}

void Transaction::tellFailure(const QString &message)
{
    // An open port means the device, not the port, failed: the buttons come back on and the box
    // has no detail.
    if (m_port.isOpen()) {
        setTransferButtons(true);
        tell(message);
        return;
    }
    m_connection.showLinkState(ConnectionControl::LinkState::Failed);
    setTransferButtons(false);
    // Claimed before the box is up: the loss may be announced while it is.
    m_connection.portLossReported();
    tell(message, m_port.errorString());
}

void Transaction::tell(const QString &message, const QString &detail)
{
    m_dialogs.message(message, detail);
}
