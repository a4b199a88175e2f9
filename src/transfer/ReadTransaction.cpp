#include "transfer/ReadTransaction.h"

#include "book/GroupEditor.h"
#include "link/DeviceLink.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "transfer/Protocol.h"
#include "transfer/ProtocolTrace.h"
#include "transfer/TraceText.h"

#include <QAbstractButton>
#include <QStringDecoder>

namespace {
constexpr int kPollMs = 5;
}

ReadTransaction::ReadTransaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link,
                                 ProtocolTrace &trace, GroupEditor &editor, const TransferControls &controls,
                                 QObject *parent)
    : Transaction(port, clock, dialogs, link, trace, controls, parent), m_editor(editor)
{
    connect(m_controls.readButton, &QAbstractButton::clicked, this, &ReadTransaction::ReadButton_Action);
}

void ReadTransaction::ReadButton_Action()
{
    if (!begin())
        return;
    if (read())
        finish();
}

bool ReadTransaction::read()
{
    const QPointer<ReadTransaction> self(this);
    const Opening opening = open(QStringLiteral("Reading Messages..."));
    if (opening != Opening::Ready)
        return opening == Opening::NoDevice; // false: this object is gone

    // What the port already holds starts the answer, byte for byte; what follows is UTF-8,
    // decoded by one decoder for the whole read so a character split between two reads
    // arrives whole.
    QString answer = QString::fromLatin1(m_port.readAll());
    QStringDecoder utf8(QStringDecoder::Utf8);
    m_trace.add(QStringLiteral("WRITE: <0x05>"));
    m_port.write(QByteArray(1, Protocol::kReadCommand));

    // The limit counts from the command: the answer has two seconds. One still arriving then
    // is read on, for at a slow line speed a full memory takes longer than that; a line quiet
    // for a while, or bytes for longer than the longest answer takes, end it all the same.
    const qint64 startTicks = m_clock.ticks();
    const qint64 startMs = m_clock.msecs();
    const double baud = m_link.m_BaudRate;
    qint64 lastBytesMs = -1;
    for (;;) {
        m_clock.yieldFor(kPollMs, &m_port);
        if (!self)
            return false;
        const QByteArray bytes = m_port.readAll();
        const qint64 now = m_clock.msecs();
        if (!bytes.isEmpty()) {
            lastBytesMs = now;
            answer += utf8.decode(bytes);
        }
        if (answer.endsWith(QLatin1Char(Protocol::kEnd)) || !m_port.isOpen())
            break;
        if (m_clock.ticks() - startTicks > Protocol::kReadLimitTicks
            && !Protocol::readGoesOnPastLimit(now - startMs, lastBytesMs < 0 ? -1 : now - lastBytesMs, baud))
            break;
    }

    if (!answer.endsWith(QLatin1Char(Protocol::kEnd))) {
        if (!tellFailure(QStringLiteral("Error Reading Messages!")))
            return false;
        m_trace.add(QStringLiteral("Error Reading Messages!"));
        return true;
    }

    setTransferButtons(true);
    setStatus(QStringLiteral("Read Successful!"));
    m_trace.add(QStringLiteral("RESPONSE: ") + TraceText::escaped(answer));
    m_trace.add(QStringLiteral("Read Successful!"));
    const QList<Protocol::Row> rows = Protocol::parseReadAnswer(answer);
    for (int r = 0; r < rows.size(); ++r)
        m_editor.fillRow(r, rows.at(r).name, rows.at(r).text);
    return true;
}
