#pragma once

#include <QObject>
#include <QString>

class Clock;
class ConnectionControl;
class DeviceLink;
class Dialogs;
class ProtocolTrace;
class SerialPort;

// What the read and the write share: the one-exchange-at-a-time rule, the opening steps
// (status, probe, link state) and the closing ones. It tells through signals what the window
// shows (the busy wheel, the status text, the transfer buttons); the link state goes to the
// connection, the boxes to the dialogs.
//
// Every wait lets events run; the transaction's owner keeps it (and the rest of the
// device) in place until it has returned, so nothing here checks that it still exists.
class Transaction : public QObject
{
    Q_OBJECT
signals:
    // The transfer has begun: the busy wheel shows, the status field shows (and nothing left
    // over from the last transfer hides it), the keyboard focus leaves the editing fields.
    void started();
    void statusChanged(const QString &text);
    // The Read and Write buttons' enabled state.
    void transferEnabledChanged(bool enabled);
    // The transfer has ended: the busy wheel goes, and the status field two seconds later.
    void finished();

protected:
    Transaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link, ConnectionControl &connection,
                ProtocolTrace &trace, QObject *parent);

    // Marks the exchange as running; false (and nothing done) when another one already is.
    bool begin();
    // Ends the exchange: finished() told, the exchange mark released.
    void finish();

    enum class Opening { NoDevice, Stopped, Ready };
    // The opening steps: started(), both transfer buttons off until the end, "Checking
    // Connection...", events once; then the device re-found and the link state shown.
    // Ready: `status` is shown and the trace, the transfer proper can start. NoDevice: both
    // transfer buttons are off and the status says "Connection Failed!". Stopped: a stop was
    // asked of the link; nothing more is done.
    Opening open(const QString &status);

    void setStatus(const QString &text);
    void setTransferButtons(bool enabled);
    // The transfer's error box. When the port went away under the transfer, the link shows
    // the failed state with both transfer buttons off, and the box carries the system's
    // reason as its detail, so that it is the only report of the loss; otherwise both
    // transfer buttons are on again.
    void tellFailure(const QString &message);
    // A message box.
    void tell(const QString &message, const QString &detail = {});

    SerialPort &m_port;
    Clock &m_clock;
    Dialogs &m_dialogs;
    DeviceLink &m_link;
    ConnectionControl &m_connection;
    ProtocolTrace &m_trace;
};
