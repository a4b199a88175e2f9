#pragma once

#include "transfer/TransferControls.h"

#include <QObject>
#include <QPointer>
#include <QString>

class Clock;
class DeviceLink;
class Dialogs;
class ProtocolTrace;
class SerialPort;

// What the read and the write share: the one-exchange-at-a-time rule, the opening steps
// (status, focus, probe, link state) and the closing ones (wheel, status timer).
//
// Every wait lets events run, so a transaction checks after each one that it still exists:
// should the window (and so this object) go away meanwhile, it returns at once and touches
// nothing more.
class Transaction : public QObject
{
    Q_OBJECT
protected:
    Transaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link, ProtocolTrace &trace,
                const TransferControls &controls, QObject *parent);

    // Marks the exchange as running; false (and nothing done) when another one already is.
    bool begin();
    // Ends the exchange: wheel hidden, status timer started, the exchange mark released.
    void finish();

    enum class Opening { Gone, NoDevice, Ready };
    // The opening steps: wheel and "Checking Connection..." shown, both transfer buttons
    // off until the end, focus to the dummy field, events once; then the device re-found
    // and the link state shown. Ready: `status` and the trace window are shown, the
    // transfer proper can start. NoDevice: both transfer buttons are off and the status
    // says "Connection Failed!". Gone: this object went away meanwhile.
    Opening open(const QString &status);

    void setStatus(const QString &text);
    void setTransferButtons(bool enabled);
    // The transfer's error box. When the port went away under the transfer, the link shows
    // the failed state with both transfer buttons off, and the box carries the system's
    // reason as its detail, so that it is the only report of the loss; otherwise both
    // transfer buttons are on again. False when this object went away while the box was up.
    bool tellFailure(const QString &message);
    // Lets events run once; false when this object went away.
    bool yieldOnce();
    // A message box; false when this object went away while it was up.
    bool tell(const QString &message, const QString &detail = {});

    SerialPort &m_port;
    Clock &m_clock;
    Dialogs &m_dialogs;
    DeviceLink &m_link;
    ProtocolTrace &m_trace;
    TransferControls m_controls;
};
