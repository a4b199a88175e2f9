#include "FakeClock.h"

#include "platform/SerialPort.h"

#include <QCoreApplication>

void FakeClock::sleep(int ms)
{
    m_ms += qMax(0, ms);
    sleptMs += qMax(0, ms);
}

void FakeClock::yieldOnce()
{
    ++yieldOnceCount;
    runDue();
    QCoreApplication::processEvents();
}

void FakeClock::yieldFor(int ms, SerialPort *wakeOn)
{
    ++yieldForCount;
    const qint64 end = m_ms + qMax(0, ms);
    for (;;) {
        runDue();
        QCoreApplication::processEvents();
        if ((wakeOn && wakeOn->bytesAvailable() > 0) || m_ms >= end)
            return;
        ++m_ms;
    }
}

void FakeClock::at(qint64 atMs, std::function<void()> action)
{
    m_actions.emplace(atMs, std::move(action));
}

void FakeClock::runDue()
{
    while (!m_actions.empty() && m_actions.begin()->first <= m_ms) {
        auto action = std::move(m_actions.begin()->second);
        m_actions.erase(m_actions.begin());
        action();
    }
}
