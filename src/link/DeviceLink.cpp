#include "link/DeviceLink.h"

#include "platform/Clock.h"
#include "platform/SerialPort.h"

namespace {
// The identification answers, in the order in which they decide the kind.
const QByteArray kAnswerRun("\x07\x01\x02\x03\x04", 5);
constexpr int kProbeLimitTicks = 30;
constexpr int kPollMs = 5;
}

DeviceLink::DeviceLink(SerialPort &port, Clock &clock, QObject *parent) : QObject(parent), m_port(port), m_clock(clock)
{
}

int DeviceLink::deviceKindOf(const QByteArray &answer)
{
    if (answer.isEmpty() || !kAnswerRun.contains(answer))
        return -1;
    for (int kind = 0; kind < kAnswerRun.size(); ++kind) {
        if (answer.contains(kAnswerRun.at(kind)))
            return kind;
    }
    return -1;
}

QString DeviceLink::connectStringFor(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("Connected to R-Quill at ");
    case 2: return QStringLiteral("Connected to Lumetta at ");
    case 3: return QStringLiteral("Connected to QXL at ");
    case 4: return QStringLiteral("Connected to QXL2 at ");
    default: return QStringLiteral("Connected at ");
    }
}

QString DeviceLink::connectedText() const
{
    return m_ConnectString + QString::number(qRound64(m_BaudRate)) + QLatin1Char('.');
}

bool DeviceLink::TestBaudRate(double speed)
{
    m_port.flush();
    if (speed == 38400)
        m_port.setBaud(SerialPort::Baud38400);
    else if (speed == 19200)
        m_port.setBaud(SerialPort::Baud19200);
    else if (speed == 9600)
        m_port.setBaud(SerialPort::Baud9600);
    else if (speed == 4800)
        m_port.setBaud(SerialPort::Baud4800);
    m_port.reset();
    m_port.write(QByteArray(1, '\x07'));

    // The first non-empty read is the whole answer. Each poll sleeps its full 5 ms without
    // running events: waking at the first byte would split an answer of several bytes, and
    // whether the device answered one byte or several is part of what is checked below.
    QByteArray answer;
    const qint64 start = m_clock.ticks();
    for (;;) {
        m_clock.sleep(kPollMs);
        answer += m_port.readAll();
        if (!answer.isEmpty() || m_clock.ticks() - start > kProbeLimitTicks)
            break;
    }

    m_port.flush();
    m_clock.yieldOnce();

    const int kind = deviceKindOf(answer);
    if (kind < 0)
        return false;
    m_Device = kind;
    m_ConnectString = connectStringFor(kind);
    if (kind == 1)
        emit writeMenuWanted();
    m_BaudRate = speed;
    return true;
}

void DeviceLink::SenseBaudRate(int passes)
{
    static constexpr double kSpeeds[] = {38400, 19200, 9600, 4800};
    m_BaudRate = 0;
    for (;;) {
        for (double speed : kSpeeds) {
            if (TestBaudRate(speed))
                return;
        }
        m_clock.yieldFor(30);
        if (--passes <= 0)
            return;
    }
}

bool DeviceLink::SenseStatus(int passes)
{
    beginExchange();
    m_SensingStatus = true;
    emit sensingChanged(true);
    SenseBaudRate(passes);
    m_SensingStatus = false;
    emit sensingChanged(false);
    endExchange();
    return m_BaudRate != 0;
}

void DeviceLink::endExchange()
{
    if (m_exchanges > 0 && --m_exchanges == 0)
        emit exchangeEnded();
}
