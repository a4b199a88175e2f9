#pragma once

#include "transfer/Protocol.h"
#include "transfer/Transaction.h"

#include <QList>

// The read: re-finds the device, sends the read command, collects the answer up to
// its end marker (two seconds from the command, longer only for an answer still arriving
// then, as a full memory at a slow line speed does) and splits it into twenty rows, which
// rowsRead() hands over where the transfer's steps place them. It keeps nothing itself.
class ReadTransaction : public Transaction
{
    Q_OBJECT
public:
    enum class Outcome {
        Busy,     // another exchange runs on the port: nothing done
        NoDevice, // no device answered the probe
        Read,     // the rows were read, and handed over by rowsRead()
        Failed,   // no complete answer ("Error Reading Messages!")
        Stopped   // a stop was asked of the link: nothing kept, nothing told
    };

    ReadTransaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link, ConnectionControl &connection,
                    ProtocolTrace &trace, QObject *parent = nullptr);

    Outcome run();
    // The rows of the last successful read, as the device sent them (before the book's rules
    // had their say).
    const QList<Protocol::Row> &rows() const { return m_rows; }

signals:
    // A read's twenty rows, as the device sent them: the window puts them into the editor's
    // rows, the last step of a successful read.
    void rowsRead(const QList<Protocol::Row> &rows);

private:
    // The steps after begin().
    Outcome read();

    QList<Protocol::Row> m_rows;
};
