#include "link/Waits.h"

#include "platform/Clock.h"
#include "platform/SerialPort.h"

#include <QStringDecoder>

namespace Waits {

QByteArray probeAnswer(SerialPort &port, Clock &clock, int limitTicks)
{
    // Each poll sleeps its full 5 ms without running events: waking at the first byte would
    // split an answer of several bytes, and whether the device answered one byte or several
    // is part of what the probe checks.
    QByteArray answer;
    const qint64 start = clock.ticks();
    for (;;) {
        clock.sleep(kPollMs);
        answer += port.readAll();
        if (!answer.isEmpty() || clock.ticks() - start > limitTicks)
            return answer;
    }
}

void acknowledgement(SerialPort &port, Clock &clock, QStringDecoder &utf8, QString &answer, int limitTicks)
{
    // Each round lets events run for the whole 5 ms before it looks, so an answer whose bytes
    // come a little apart is read whole; waking at its first byte would judge a piece of it.
    // The wait ends with the first round that found text; what comes later stays in the port.
    const qint64 start = clock.ticks();
    do {
        clock.yieldFor(kPollMs);
        answer += utf8.decode(port.readAll());
    } while (answer.isEmpty() && port.isOpen() && clock.ticks() - start <= limitTicks);
}

void answerUntil(SerialPort &port, Clock &clock, QStringDecoder &utf8, QString &answer, QChar endMarker, int limitTicks,
                 const std::function<bool(qint64, qint64)> &goOnPastLimit, const std::function<bool()> &stop)
{
    const qint64 startTicks = clock.ticks();
    const qint64 startMs = clock.msecs();
    qint64 lastBytesMs = -1;
    for (;;) {
        clock.yieldFor(kPollMs, &port);
        const QByteArray bytes = port.readAll();
        const qint64 now = clock.msecs();
        if (!bytes.isEmpty()) {
            lastBytesMs = now;
            answer += utf8.decode(bytes);
        }
        if (answer.endsWith(endMarker) || !port.isOpen() || stop())
            return;
        if (clock.ticks() - startTicks > limitTicks
            && !goOnPastLimit(now - startMs, lastBytesMs < 0 ? -1 : now - lastBytesMs))
            return;
    }
}

} // namespace Waits
