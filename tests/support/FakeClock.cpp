/*
 * Moves virtual time only forward, and only through moveTo(), which first passes the move through
 * the shared timeline when the clock is on one. Actions queued with at() wait in time order, and
 * each yield runs the ones that are due before processing Qt events.
 */
#include "FakeClock.h"

#include "VirtualTimeline.h"
#include "platform/SerialPort.h"

#include <QCoreApplication>

FakeClock::FakeClock(VirtualTimeline &timeline) : m_timeline(&timeline)
{
    m_member = timeline.join(m_ms);
}

FakeClock::~FakeClock()
{
    leave();
}

void FakeClock::leave()
{
    if (m_timeline)
        m_timeline->leave(m_member);
    m_timeline = nullptr;
}

void FakeClock::moveTo(qint64 ms)
{
    // Time never goes back: a move to the present or earlier does nothing and does not touch the
    // timeline.
    if (ms <= m_ms)
        return;
    if (m_timeline)
        m_timeline->move(m_member, ms);
    m_ms = ms;
}

void FakeClock::sleep(int ms)
{
    moveTo(m_ms + qMax(0, ms));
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
        // Each pass steps one millisecond, so an action at 105 runs on the pass after time reaches
        // 105, and bytes waiting on wakeOn end the wait early.
        if ((wakeOn && wakeOn->bytesAvailable() > 0) || m_ms >= end)
            return;
        moveTo(m_ms + 1);
    }
}

void FakeClock::at(qint64 atMs, std::function<void()> action)
{
    m_actions.emplace(atMs, std::move(action));
}

void FakeClock::runDue()
{
    while (!m_actions.empty() && m_actions.begin()->first <= m_ms) {
        // The action is taken out before it runs, so it can call at() or yield again safely;
        // actions at equal times run in the order they were added.
        auto action = std::move(m_actions.begin()->second);
        m_actions.erase(m_actions.begin());
        action();
    }
}
