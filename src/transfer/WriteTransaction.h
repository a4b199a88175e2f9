#pragma once

#include "transfer/Transaction.h"

#include <QList>
#include <QStringDecoder>

class GroupEditor;
class MessageBook;

// The Write control: offers to save unsaved edits, re-finds the device, and sends the shown
// group (for an R-Quill, on request, all ten groups): a group-name frame (not for the generic
// kind) and twenty message frames per group, each to be acknowledged with "A". A group fails
// after six unacknowledged frames, counted across its name and its messages.
//
// With the drop-down menu on, a press on the button's face writes the shown group, as the
// first row does; the second row writes all groups.
class WriteTransaction : public Transaction
{
    Q_OBJECT
public:
    WriteTransaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link, ProtocolTrace &trace,
                     GroupEditor &editor, MessageBook &book, const TransferControls &controls,
                     QObject *parent = nullptr);

    // The write. Ignored while another exchange runs on the port.
    void WriteButton_Action();

private:
    enum class Result { Written, GroupNameFailed, MessagesFailed, Gone };

    // The steps after begin(); false when this object went away on the way.
    bool write();
    // The unsaved-edits question; false when the user cancelled.
    bool askToSave();
    // The groups this write sends, by the device kind and the menu's choice.
    QList<int> groupsToWrite() const;
    Result writeGroup(int kind, int group);
    // Sends frame and waits in rounds of 5 ms until a round ends with answer text, which is
    // added to answer (or until half a second has passed). Returns false when this object
    // went away.
    bool exchange(const QByteArray &frame, QString &answer, bool waitUntilSent);

    GroupEditor &m_editor;
    MessageBook &m_book;
    QStringDecoder m_utf8;
};
