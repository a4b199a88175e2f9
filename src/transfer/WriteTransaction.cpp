/*
 * Writes one or more groups of a message book to the device, one acknowledged frame at a time.
 * run() claims the exchange and asks confirm(); write() opens the link, picks the groups, resets
 * the decoder and counters, then calls writeGroup() for each group, which sends the name frame and
 * the message frames through exchange(). acknowledged() advances the stop point and the progress
 * count together, and write() updates m_stopPoint before and after each group, so stoppedAt()
 * matches wherever the loop leaves. m_book points at the caller's book only while write() runs.
 */
#include "transfer/WriteTransaction.h"

#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "link/DeviceLink.h"
#include "link/Waits.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "transfer/Protocol.h"
#include "transfer/ProtocolTrace.h"


namespace {
// Ticks of 1/60 s, as for the read limit.
constexpr int kAnswerLimitTicks = 30;
constexpr int kFailuresPerGroup = 6;

// "WRITE: <0x1D>01Name<0x03>": the frame's inner bytes as they are, start and end byte in hex.
QString commandEntry(const QByteArray &frame)
{
    // A write frame starts with one of two bytes, so anything not 0x1D is logged as 0x02.
    const QString start
        = frame.at(0) == Protocol::kGroupNameStart ? QStringLiteral("<0x1D>") : QStringLiteral("<0x02>");
    // mid(1, size - 2) drops the start and end bytes: for "\x1D01Ab\x03" (6 bytes) it gives
    // "01Ab".
    return QStringLiteral("WRITE: ") + start + QString::fromUtf8(frame.mid(1, frame.size() - 2))
        + QStringLiteral("<0x03>");
}
}

WriteTransaction::WriteTransaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link,
                                   ConnectionControl &connection, ProtocolTrace &trace, QObject *parent)
    : Transaction(port, clock, dialogs, link, connection, trace, parent)
{
}

WriteTransaction::Outcome WriteTransaction::run(const MessageBook &book, Scope scope)
{
    // Confirms at once and fixes the scope in advance.
    return run(
        book, [] { return true; }, [scope] { return scope; });
}

WriteTransaction::Outcome WriteTransaction::run(const MessageBook &book, const std::function<bool()> &confirm,
                                                const std::function<Scope()> &scopeOnceFound)
{
    if (!begin())
        return Outcome::Busy;
    if (!confirm()) {
        // finish() is skipped, so no finished() goes out for a write that never started.
        m_link.endExchange(); // called off: nothing else changes
        return Outcome::Cancelled;
    }
    m_book = &book;
    const Outcome outcome = write(scopeOnceFound);
    // Cleared so no pointer to the caller's book outlives the run.
    m_book = nullptr;
    finish();
    return outcome;
}

QList<int> WriteTransaction::groupsToWrite(Scope scope, DeviceKind kind, int shownGroup)
{
    // AllGroups with a kind that takes all groups gives 0..kGroupCount-1, with another kind
    // {shownGroup}; AllGroupsOnly with another kind gives nothing.
    if (scope != Scope::ShownGroup && takesAllGroups(kind)) {
        QList<int> all;
        for (int g = 0; g < BookRules::kGroupCount; ++g)
            all.append(g);
        return all;
    }
    if (scope == Scope::AllGroupsOnly)
        return {};
    return {shownGroup};
}

WriteTransaction::Outcome WriteTransaction::write(const std::function<Scope()> &scopeOnceFound)
{
    switch (open(QStringLiteral("Writing Messages..."))) {
    case Opening::NoDevice: return Outcome::NoDevice;
    case Opening::Stopped: return Outcome::Stopped;
    case Opening::Ready: break;
    }

    const DeviceKind kind = m_link.deviceKind();
    const QList<int> groups = groupsToWrite(scopeOnceFound(), kind, int(m_book->currentGroup()));
    if (groups.isEmpty()) {
        // The buttons open() turned off come back on; nothing was sent.
        setTransferButtons(true);
        return Outcome::Refused;
    }
    m_port.readAll(); // whatever came before belongs to no command of ours
    // A fresh decoder, so no partial character from an earlier write is carried in.
    m_utf8 = QStringDecoder(QStringDecoder::Utf8);
    m_done = 0;
    // Two groups of a kind with a group-name command give 2 × 21 = 42 commands.
    m_total = int(groups.size()) * Protocol::commandsPerGroup(kind);
    m_stopPoint = StopPoint{{}, -1, 0, Protocol::commandsPerGroup(kind), groups};
    emit progressed(m_done, m_total);

    Result result = Result::Written;
    for (int group : groups) {
        // Removed before writing, so a group that fails or stops appears as group, not among those
        // left.
        m_stopPoint.groupsLeft.removeFirst();
        m_stopPoint.group = group;
        m_stopPoint.commandsDone = 0;
        result = writeGroup(kind, group);
        if (result != Result::Written)
            break;
        m_stopPoint.group = -1;
        m_stopPoint.groupsWritten.append(group);
        emit groupWritten(group);
        // A stop after the last group is ignored: all was written, so the outcome stays Written.
        if (m_link.stopRequested() && !m_stopPoint.groupsLeft.isEmpty()) {
            result = Result::Stopped;
            break;
        }
    }

    switch (result) {
    case Result::Stopped: return Outcome::Stopped;
    case Result::GroupNameFailed:
        tellFailure(QStringLiteral("Error Writing Group Name!"));
        return Outcome::GroupNameFailed;
    case Result::MessagesFailed:
        tellFailure(QStringLiteral("Error Writing Messages!"));
        m_trace.add(QStringLiteral("Error Writing Messages!"), true);
        return Outcome::MessagesFailed;
    case Result::Written: break;
    }
    setTransferButtons(true);
    setStatus(QStringLiteral("Write Successful!"));
    m_trace.add(QStringLiteral("Write Successful!"), true);
    return Outcome::Written;
}

void WriteTransaction::acknowledged()
{
    ++m_stopPoint.commandsDone;
    ++m_done;
    emit progressed(m_done, m_total);
}

WriteTransaction::Result WriteTransaction::writeGroup(DeviceKind kind, int group)
{
    int failures = 0;
    QString answer;

    if (Protocol::hasGroupNameCommand(kind)) {
        const QByteArray frame = Protocol::groupNameFrame(kind, group, m_book->groupNames().value(group));
        // The answer is not cleared between attempts: a late "A" for an earlier attempt counts.
        for (;;) {
            // The name frame is not waited out before its answer wait; message frames are.
            exchange(frame, answer, false);
            if (Protocol::isAcknowledged(answer))
                break;
            if (m_link.stopRequested())
                return Result::Stopped;
            // A vanished port answers nothing more; its remaining attempts would only wait.
            if (++failures >= kFailuresPerGroup || !m_port.isOpen())
                return Result::GroupNameFailed;
        }
        // The group name counts as one command of the group, for progress and the stop point
        // alike.
        acknowledged();
        if (m_link.stopRequested())
            return Result::Stopped;
    }

    // failures carries over from the name loop: three failed name attempts leave three for the
    // messages.
    const GroupRecord record = decodeGroupRecord(m_book->groupMessages().value(group));
    int message = 0;
    while (message < BookRules::kMessageCount && failures < kFailuresPerGroup) {
        // Each message attempt starts with an empty answer, so an acknowledgement left from an
        // earlier attempt cannot count here.
        answer.clear();
        const QByteArray frame
            = Protocol::messageFrame(kind, group, message, record.names.at(message), record.texts.at(message));
        exchange(frame, answer, true);
        m_clock.yieldOnce();
        if (Protocol::isAcknowledged(answer)) {
            ++message;
            acknowledged();
        } else if (++failures < kFailuresPerGroup && !m_port.isOpen()) {
            failures = kFailuresPerGroup; // gone: no use in the remaining attempts
        }
        // After the last message a stop is left to write(), which still counts the group as
        // written.
        if (m_link.stopRequested() && message < BookRules::kMessageCount)
            return Result::Stopped;
    }
    return failures >= kFailuresPerGroup ? Result::MessagesFailed : Result::Written;
}

void WriteTransaction::exchange(const QByteArray &frame, QString &answer, bool waitUntilSent)
{
    m_trace.add(commandEntry(frame));
    m_port.write(frame);
    if (waitUntilSent)
        m_port.xmitWait();
    // The decoder lasts for the whole write, so a character split between two answers decodes
    // whole.
    Waits::acknowledgement(m_port, m_clock, m_utf8, answer, kAnswerLimitTicks);
    m_trace.add(QStringLiteral("RESPONSE: ") + answer, true);
}
