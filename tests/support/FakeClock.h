#pragma once

#include "platform/Clock.h"

#include <functional>
#include <map>

// Virtual time for tests: time moves only when the code sleeps or yields, so a sweep of
// several seconds runs in milliseconds. Actions scheduled with at() run when virtual time
// reaches them during a yield (a click or a close "in the middle of" an exchange).
class FakeClock : public Clock
{
public:
    qint64 ticks() const override { return m_ms * 60 / 1000; }
    qint64 msecs() const override { return m_ms; }
    void sleep(int ms) override;
    void yieldOnce() override;
    void yieldFor(int ms, SerialPort *wakeOn = nullptr) override;

    // Moves time on by ms without running anything.
    void advance(int ms) { m_ms += qMax(0, ms); }
    // Runs action during the first yield at or after virtual time atMs.
    void at(qint64 atMs, std::function<void()> action);
    // Runs action during the next yield.
    void soon(std::function<void()> action) { at(m_ms, std::move(action)); }

    // Counters for tests that check how the code waits.
    int yieldOnceCount = 0;
    int yieldForCount = 0;
    qint64 sleptMs = 0;

private:
    void runDue();

    qint64 m_ms = 0;
    std::multimap<qint64, std::function<void()>> m_actions;
};
