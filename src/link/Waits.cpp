#include "link/Waits.h"

#include "platform/Clock.h"
#include "platform/SerialPort.h"

#include <QPointer>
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

bool acknowledgement(SerialPort &port, Clock &clock, QStringDecoder &utf8, QString &answer, int limitTicks,
                     const QObject *owner)
{
    // Ends at the first text received, not at a complete answer; the rest stays in the port.
    const QPointer<const QObject> guard(owner);
    const qint64 start = clock.ticks();
    do {
        clock.yieldFor(kPollMs, &port);
        if (!guard)
            return false;
        answer += utf8.decode(port.readAll());
    } while (answer.isEmpty() && port.isOpen() && clock.ticks() - start <= limitTicks);
    return true;
}

bool answerUntil(SerialPort &port, Clock &clock, QStringDecoder &utf8, QString &answer, QChar endMarker,
                 qint64 startTicks, int limitTicks, const QObject *owner)
{
    const QPointer<const QObject> guard(owner);
    bool lost = false;
    do {
        clock.yieldFor(kPollMs, &port);
        if (!guard)
            return false;
        answer += utf8.decode(port.readAll());
        lost = !port.isOpen();
    } while (!answer.endsWith(endMarker) && !lost && clock.ticks() - startTicks <= limitTicks);
    return true;
}

bool yieldOnce(Clock &clock, const QObject *owner)
{
    const QPointer<const QObject> guard(owner);
    clock.yieldOnce();
    return !guard.isNull();
}

bool yieldFor(Clock &clock, int ms, const QObject *owner)
{
    const QPointer<const QObject> guard(owner);
    clock.yieldFor(ms);
    return !guard.isNull();
}

} // namespace Waits
