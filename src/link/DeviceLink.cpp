/*
 * Finds the device by sending the byte 07 and mapping the reply to a DeviceKind. probe() makes one
 * attempt at one speed and, on an accepted answer, records the kind, the status text and the
 * speed. sweep() repeats probes until one answers, the passes run out or a stop is requested.
 * SenseStatus brackets a sweep with an exchange mark.
 */
#include "link/DeviceLink.h"

#include "link/Waits.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace {
// The identification answers, in the order in which they decide the kind.
const QByteArray kAnswerRun("\x07\x01\x02\x03\x04", 5);
// 30 ticks of 1/60 s, so a probe waits about half a second.
constexpr int kProbeLimitTicks = 30;
constexpr int kEventsBetweenPassesMs = 30;
}

DeviceLink::DeviceLink(SerialPort &port, Clock &clock, QObject *parent) : QObject(parent), m_port(port), m_clock(clock)
{
}

std::optional<DeviceKind> DeviceLink::deviceKindOf(const QByteArray &answer)
{
    // The answer must be an unbroken piece of the run, so the first run byte it holds is its own
    // first byte: "\x02\x03" gives Lumetta, and "\x03\x02" is refused.
    if (answer.isEmpty() || !kAnswerRun.contains(answer))
        return std::nullopt;
    for (int kind = 0; kind < kAnswerRun.size(); ++kind) {
        if (answer.contains(kAnswerRun.at(kind)))
            return DeviceKind(kind);
    }
    return std::nullopt;
}

QString DeviceLink::connectStringFor(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::RQuill: return QStringLiteral("Connected to R-Quill at ");
    case DeviceKind::Lumetta: return QStringLiteral("Connected to Lumetta at ");
    case DeviceKind::Qxl: return QStringLiteral("Connected to QXL at ");
    case DeviceKind::Qxl2: return QStringLiteral("Connected to QXL2 at ");
    case DeviceKind::Generic: break;
    }
    return QStringLiteral("Connected at ");
}

QString DeviceLink::connectedText() const
{
    return m_ConnectString + QString::number(qRound64(m_BaudRate)) + QLatin1Char('.');
}

bool DeviceLink::TestBaudRate(double speed)
{
    return probe(speed) == Probe::Answered;
}

DeviceLink::Probe DeviceLink::probe(double speed)
{
    // Discards stale bytes first, so an earlier reply can't be taken as this probe's answer.
    m_port.flush();
    // The speed only takes effect at reset(), so the speed must be set before it.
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

    const QByteArray answer = Waits::probeAnswer(m_port, m_clock, kProbeLimitTicks);
    // Drops whatever arrives after the first read, so it can't reach the next probe.
    m_port.flush();
    emit probed(speed, answer);
    // Lets slots connected to probed run before the result is used.
    m_clock.yieldOnce();

    const std::optional<DeviceKind> kind = deviceKindOf(answer);
    if (!kind)
        return Probe::NoAnswer;
    m_Device = qint32(*kind);
    m_ConnectString = connectStringFor(*kind);
    m_BaudRate = speed;
    emit kindFound(m_Device);
    return Probe::Answered;
}

bool DeviceLink::isSweepSpeed(double speed)
{
    return std::find(std::begin(kSweepSpeeds), std::end(kSweepSpeeds), speed) != std::end(kSweepSpeeds);
}

void DeviceLink::setSweepSpeed(double speed)
{
    if (speed == 0 || isSweepSpeed(speed))
        m_sweepSpeed = speed;
}

void DeviceLink::sweep(int passes)
{
    const std::span<const double> speeds
        = m_sweepSpeed != 0 ? std::span<const double>(&m_sweepSpeed, 1) : std::span<const double>(kSweepSpeeds);
    // A probe sets the speed only on success, so clearing it here leaves 0 when the sweep finds
    // nothing.
    m_BaudRate = 0;
    for (;;) {
        for (double speed : speeds) {
            switch (probe(speed)) {
            case Probe::Answered: return;
            case Probe::NoAnswer: break;
            }
            if (m_stopRequested)
                return;
        }
        m_clock.yieldFor(kEventsBetweenPassesMs);
        // The first pass always runs: passes of 0 still makes one pass, and 2 makes up to eight
        // probes over four speeds.
        if (--passes <= 0 || m_stopRequested)
            return;
    }
}

void DeviceLink::SenseBaudRate(int passes)
{
    sweep(passes);
}

bool DeviceLink::SenseStatus(int passes)
{
    beginExchange();
    m_SensingStatus = true;
    emit sensingChanged(true);
    sweep(passes);
    m_SensingStatus = false;
    emit sensingChanged(false);
    endExchange();
    // A sweep only keeps a speed when some probe answered, so this tells whether a device was
    // found.
    return m_BaudRate != 0;
}

void DeviceLink::endExchange()
{
    // The count never goes below zero, and only the outermost end emits.
    if (m_exchanges > 0 && --m_exchanges == 0)
        emit exchangeEnded();
}
