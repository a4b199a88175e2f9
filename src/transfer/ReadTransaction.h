#pragma once

#include "transfer/Protocol.h"
#include "transfer/Transaction.h"

#include <QList>

class GroupEditor;

// The read: re-finds the device, sends the read command, collects the answer up to
// its end marker (two seconds from the command, longer only for an answer still arriving
// then, as a full memory at a slow line speed does) and fills the editor's twenty rows with
// it. The message book itself is not touched; what was read counts as unsaved edits.
class ReadTransaction : public Transaction
{
    Q_OBJECT
public:
    enum class Outcome {
        Busy,     // another exchange runs on the port: nothing done
        NoDevice, // no device answered the probe
        Read,     // the rows were read and put into the editor
        Failed,   // no complete answer ("Error Reading Messages!")
        Stopped,  // a stop was asked of the link: nothing kept, nothing told
        Gone      // this object went away meanwhile
    };

    ReadTransaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link, ConnectionControl &connection,
                    ProtocolTrace &trace, GroupEditor &editor, QObject *parent = nullptr);

    Outcome run();
    // The rows of the last successful read, as the device sent them (before the editor's
    // row budget had its say).
    const QList<Protocol::Row> &rows() const { return m_rows; }

private:
    // The steps after begin().
    Outcome read();

    GroupEditor &m_editor;
    QList<Protocol::Row> m_rows;
};
