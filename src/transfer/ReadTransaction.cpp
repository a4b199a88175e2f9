#include "transfer/ReadTransaction.h"

#include "link/DeviceLink.h"
#include "link/Waits.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "transfer/ProtocolTrace.h"
#include "transfer/TraceText.h"

#include <QStringDecoder>

ReadTransaction::ReadTransaction(SerialPort &port, Clock &clock, Dialogs &dialogs, DeviceLink &link,
                                 ConnectionControl &connection, ProtocolTrace &trace, QObject *parent)
    : Transaction(port, clock, dialogs, link, connection, trace, parent)
{
}

ReadTransaction::Outcome ReadTransaction::run()
{
    if (!begin())
        return Outcome::Busy;
    const Outcome outcome = read();
    finish();
    return outcome;
}

ReadTransaction::Outcome ReadTransaction::read()
{
    switch (open(QStringLiteral("Reading Messages..."))) {
    case Opening::NoDevice: return Outcome::NoDevice;
    case Opening::Stopped: return Outcome::Stopped;
    case Opening::Ready: break;
    }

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
    const double baud = m_link.baudRate();
    const auto stillArriving = [baud](qint64 sinceCommandMs, qint64 sinceLastBytesMs) {
        return Protocol::readGoesOnPastLimit(sinceCommandMs, sinceLastBytesMs, baud);
    };
    const auto stop = [this] { return m_link.stopRequested(); };
    Waits::answerUntil(m_port, m_clock, utf8, answer, QLatin1Char(Protocol::kEnd), Protocol::kReadLimitTicks,
                       stillArriving, stop);
    if (stop() && !answer.endsWith(QLatin1Char(Protocol::kEnd)))
        return Outcome::Stopped; // whatever came is dropped, as a failed read's is

    if (!answer.endsWith(QLatin1Char(Protocol::kEnd))) {
        tellFailure(QStringLiteral("Error Reading Messages!"));
        m_trace.add(QStringLiteral("Error Reading Messages!"));
        return Outcome::Failed;
    }

    setTransferButtons(true);
    setStatus(QStringLiteral("Read Successful!"));
    m_trace.add(QStringLiteral("RESPONSE: ") + TraceText::escaped(answer));
    m_trace.add(QStringLiteral("Read Successful!"));
    m_rows = Protocol::parseReadAnswer(answer);
    emit rowsRead(m_rows);
    return Outcome::Read;
}
