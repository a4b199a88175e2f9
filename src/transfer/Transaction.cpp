#include "transfer/Transaction.h"

#include "link/DeviceLink.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "transfer/ProtocolTrace.h"
#include "widgets/BevelButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

Transaction::Transaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link, ProtocolTrace &trace,
                         const TransferControls &controls, QObject *parent)
    : QObject(parent), m_port(port), m_clock(clock), m_dialogs(dialogs), m_link(link), m_trace(trace),
      m_controls(controls)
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
    m_controls.progressWheel->hide();
    m_controls.statusTimer->start();
    m_link.endExchange();
}

Transaction::Opening Transaction::open(const QString &status)
{
    m_controls.progressWheel->show();
    // Off while the exchange runs: a click then would have to wait or be lost anyway.
    setTransferButtons(false);
    // A timer left running by the last transfer must not hide this one's status.
    m_controls.statusTimer->stop();
    setStatus(QStringLiteral("Checking Connection..."));
    m_controls.statusField->show();
    m_controls.dummyField->setFocus();
    if (!yieldOnce())
        return Opening::Gone;

    const QPointer<Transaction> self(this);
    const bool found = m_link.SenseStatus(2);
    if (!self)
        return Opening::Gone;
    m_controls.showLink(found);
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
    m_controls.statusField->setText(text);
}

void Transaction::setTransferButtons(bool enabled)
{
    m_controls.readButton->setEnabled(enabled);
    m_controls.writeButton->setEnabled(enabled);
}

bool Transaction::tellFailure(const QString &message)
{
    if (m_port.isOpen()) {
        setTransferButtons(true);
        return tell(message);
    }
    m_controls.showLink(false);
    setTransferButtons(false);
    // Claimed before the box is up: the loss may be announced while it is.
    if (m_controls.portLossReported)
        m_controls.portLossReported();
    return tell(message, m_port.errorString());
}

bool Transaction::yieldOnce()
{
    const QPointer<Transaction> self(this);
    m_clock.yieldOnce();
    return !self.isNull();
}

bool Transaction::tell(const QString &message, const QString &detail)
{
    const QPointer<Transaction> self(this);
    m_dialogs.message(message, detail);
    return !self.isNull();
}
