#pragma once

#include "transfer/Transaction.h"

class GroupEditor;

// The Read button: re-finds the device, sends the read command, collects the answer up to
// its end marker (two seconds from the command, longer only for an answer still arriving
// then, as a full memory at a slow line speed does) and fills the editor's twenty rows with
// it. The message book itself is not touched; what was read counts as unsaved edits.
class ReadTransaction : public Transaction
{
    Q_OBJECT
public:
    ReadTransaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link, ProtocolTrace &trace,
                    GroupEditor &editor, const TransferControls &controls, QObject *parent = nullptr);

    // The read. Ignored while another exchange runs on the port.
    void ReadButton_Action();

private:
    // The steps after begin(); false when this object went away on the way.
    bool read();

    GroupEditor &m_editor;
};
