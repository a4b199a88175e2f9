#include "transfer/WriteTransaction.h"

#include "book/GroupEditor.h"
#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "link/DeviceLink.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "transfer/Protocol.h"
#include "transfer/ProtocolTrace.h"
#include "widgets/BevelButton.h"

#include <QAbstractButton>

namespace {
constexpr int kAnswerLimitTicks = 30;
constexpr int kPollMs = 5;
constexpr int kFailuresPerGroup = 6;

// "WRITE: <0x1D>01Name<0x03>": the frame's inner bytes as they are, start and end byte in hex.
QString commandEntry(const QByteArray &frame)
{
    const QString start
        = frame.at(0) == Protocol::kGroupNameStart ? QStringLiteral("<0x1D>") : QStringLiteral("<0x02>");
    return QStringLiteral("WRITE: ") + start + QString::fromUtf8(frame.mid(1, frame.size() - 2))
        + QStringLiteral("<0x03>");
}
}

WriteTransaction::WriteTransaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link,
                                   ProtocolTrace &trace, GroupEditor &editor, MessageBook &book,
                                   const TransferControls &controls, QObject *parent)
    : Transaction(port, clock, dialogs, link, trace, controls, parent), m_editor(editor), m_book(book)
{
    BevelButton *button = m_controls.writeButton;
    // A press on the face means the first row; the arrow opens the menu without a press.
    connect(button, &QAbstractButton::pressed, this, [button] { button->setMenuValue(0); });
    connect(button, &BevelButton::activated, this, &WriteTransaction::WriteButton_Action);
}

void WriteTransaction::WriteButton_Action()
{
    if (!begin())
        return;
    const QPointer<WriteTransaction> self(this);
    if (!askToSave()) {
        if (self)
            m_link.endExchange(); // cancelled: nothing else changes
        return;
    }
    if (self && write())
        finish();
}

bool WriteTransaction::askToSave()
{
    if (!m_controls.saveButton->isEnabled())
        return true;
    const QPointer<WriteTransaction> self(this);
    const Dialogs::SaveAnswer answer = m_dialogs.askSave(
        m_controls.window, QStringLiteral("Do you want to save changes to this group before writing?"));
    if (!self)
        return false;
    switch (answer) {
    case Dialogs::SaveAnswer::Save: m_editor.SaveButton_Action(); return true;
    case Dialogs::SaveAnswer::DontSave:
        // The edits stay in the fields; the book's last saved messages are what goes out.
        m_controls.saveButton->setEnabled(false);
        return true;
    case Dialogs::SaveAnswer::Cancel: break;
    }
    return false;
}

QList<int> WriteTransaction::groupsToWrite() const
{
    const BevelButton *button = m_controls.writeButton;
    const bool shownGroupOnly = button->HasMenu() && button->MenuValue() == 0;
    if (m_link.m_Device == 1 && !shownGroupOnly) {
        QList<int> all;
        for (int g = 0; g < GroupRecord::kGroupCount; ++g)
            all.append(g);
        return all;
    }
    return {int(m_book.m_CurrentGroup)};
}

bool WriteTransaction::write()
{
    const Opening opening = open(QStringLiteral("Writing Messages..."));
    if (opening != Opening::Ready)
        return opening == Opening::NoDevice; // false: this object is gone

    const int kind = m_link.m_Device;
    const QList<int> groups = groupsToWrite();
    m_port.readAll(); // whatever came before belongs to no command of ours
    m_utf8 = QStringDecoder(QStringDecoder::Utf8);

    Result result = Result::Written;
    for (int group : groups) {
        result = writeGroup(kind, group);
        if (result != Result::Written)
            break;
    }

    switch (result) {
    case Result::Gone: return false;
    case Result::GroupNameFailed: return tellFailure(QStringLiteral("Error Writing Group Name!"));
    case Result::MessagesFailed:
        if (!tellFailure(QStringLiteral("Error Writing Messages!")))
            return false;
        m_trace.add(QStringLiteral("Error Writing Messages!"), true);
        return true;
    case Result::Written: break;
    }
    setTransferButtons(true);
    setStatus(QStringLiteral("Write Successful!"));
    m_trace.add(QStringLiteral("Write Successful!"), true);
    return true;
}

WriteTransaction::Result WriteTransaction::writeGroup(int kind, int group)
{
    const QPointer<WriteTransaction> self(this);
    int failures = 0;
    QString answer;

    if (Protocol::hasGroupNameCommand(kind)) {
        const QByteArray frame = Protocol::groupNameFrame(kind, group, m_book.GroupNames.value(group));
        // The answer is not cleared between attempts: a late "A" for an earlier attempt counts.
        for (;;) {
            if (!exchange(frame, answer, false))
                return Result::Gone;
            if (Protocol::isAcknowledged(answer))
                break;
            // A vanished port answers nothing more; its remaining attempts would only wait.
            if (++failures >= kFailuresPerGroup || !m_port.isOpen())
                return Result::GroupNameFailed;
        }
    }

    const GroupRecord record = decodeGroupRecord(m_book.GroupMessages.value(group));
    int message = 0;
    while (message < GroupRecord::kMessageCount && failures < kFailuresPerGroup) {
        answer.clear();
        const QByteArray frame
            = Protocol::messageFrame(kind, group, message, record.names.at(message), record.texts.at(message));
        if (!exchange(frame, answer, true))
            return Result::Gone;
        m_clock.yieldOnce();
        if (!self)
            return Result::Gone;
        if (Protocol::isAcknowledged(answer))
            ++message;
        else if (++failures < kFailuresPerGroup && !m_port.isOpen())
            failures = kFailuresPerGroup; // gone: no use in the remaining attempts
    }
    return failures >= kFailuresPerGroup ? Result::MessagesFailed : Result::Written;
}

bool WriteTransaction::exchange(const QByteArray &frame, QString &answer, bool waitUntilSent)
{
    const QPointer<WriteTransaction> self(this);
    m_trace.add(commandEntry(frame));
    m_port.write(frame);
    if (waitUntilSent)
        m_port.xmitWait();

    // Each round lets events run for the whole 5 ms before it looks, so an answer whose bytes
    // come a little apart is read whole; waking at its first byte would judge a piece of it.
    // The wait ends with the first round that found text; what comes later stays in the port.
    const qint64 start = m_clock.ticks();
    do {
        m_clock.yieldFor(kPollMs);
        if (!self)
            return false;
        answer += m_utf8.decode(m_port.readAll());
    } while (answer.isEmpty() && m_port.isOpen() && m_clock.ticks() - start <= kAnswerLimitTicks);

    m_trace.add(QStringLiteral("RESPONSE: ") + answer, true);
    return true;
}
