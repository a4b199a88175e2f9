#pragma once

#include "link/DeviceKind.h"
#include "transfer/Transaction.h"

#include <QList>
#include <QStringDecoder>

#include <functional>

class MessageBook;

// The write: lets the caller confirm (the window's save question), re-finds the device, and
// sends the book's shown group (for an R-Quill, on request, all ten groups): a group-name
// frame (not for the generic kind) and twenty message frames per group, each to be
// acknowledged with "A". A group fails after six unacknowledged frames, counted across its
// name and its messages.
class WriteTransaction : public Transaction
{
    Q_OBJECT
public:
    enum class Scope {
        ShownGroup,   // the group shown in the editor
        AllGroups,    // all groups for the kind that takes them, the shown group for the others
        AllGroupsOnly // all groups; refused, before anything is sent, for a kind that takes one
    };
    enum class Outcome {
        Busy,            // another exchange runs on the port: nothing done
        Cancelled,       // the confirmation was refused: nothing done
        NoDevice,        // no device answered the probe
        Written,         // every group in scope acknowledged
        GroupNameFailed, // "Error Writing Group Name!"
        MessagesFailed,  // "Error Writing Messages!"
        Refused,         // all groups asked of a kind that takes one; nothing sent
        Stopped          // a stop was asked of the link; see stoppedAt()
    };

    WriteTransaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link, ConnectionControl &connection,
                     ProtocolTrace &trace, QObject *parent = nullptr);

    // Writes book (its shown group is m_CurrentGroup) in scope.
    Outcome run(const MessageBook &book, Scope scope);
    // The same, with a confirmation first and the scope asked once the device has been
    // found. confirm() runs when the port is the write's and nothing has been sent: it may
    // ask the user and change the book (a save); false calls the write off. The window's
    // scope depends on the Write button's menu, which finding an R-Quill switches on.
    Outcome run(const MessageBook &book, const std::function<bool()> &confirm,
                const std::function<Scope()> &scopeOnceFound);

    // The groups a write of scope sends to a device of kind, in order, with shownGroup the
    // group shown; empty when refused.
    static QList<int> groupsToWrite(Scope scope, DeviceKind kind, int shownGroup);

    // Where a stopped write stood. A stop is taken between commands: after the answer wait of
    // the frame in flight has ended, never in the middle of a frame.
    struct StopPoint
    {
        QList<int> groupsWritten; // every command acknowledged, in the order written
        int group = -1;           // the group begun and not finished (0-9); -1 when none
        int commandsDone = 0;     // commands of that group acknowledged
        int commandsPerGroup = 0;
        QList<int> groupsLeft; // not begun
    };
    const StopPoint &stoppedAt() const { return m_stopPoint; }

signals:
    // Commands acknowledged so far, of all the write will send when every one is.
    void progressed(int commandsDone, int commandsTotal);
    // Every command of a group has been acknowledged.
    void groupWritten(int group);

private:
    enum class Result { Written, GroupNameFailed, MessagesFailed, Stopped };

    // The steps after the confirmation.
    Outcome write(const std::function<Scope()> &scopeOnceFound);
    Result writeGroup(DeviceKind kind, int group);
    // Sends frame and waits in rounds of 5 ms until a round ends with answer text, which is
    // added to answer (or until half a second has passed).
    void exchange(const QByteArray &frame, QString &answer, bool waitUntilSent);
    void acknowledged();

    const MessageBook *m_book = nullptr; // during a run
    QStringDecoder m_utf8;
    int m_done = 0;
    int m_total = 0;
    StopPoint m_stopPoint;
};
