#pragma once

#include "platform/Clock.h"

#include <functional>
#include <map>

class VirtualTimeline;

// Virtual time for tests: time moves only when the code sleeps or yields, so a sweep of
// several seconds runs in milliseconds. Actions scheduled with at() run when virtual time
// reaches them during a yield (a click or a close "in the middle of" an exchange).
//
// A clock serves one thread. Made on a VirtualTimeline, it shares its time with the other
// clocks there, one per thread (see VirtualTimeline.h for what their threads must do).
class FakeClock : public Clock
{
public:
    // A clock of its own, starting at 0.
    FakeClock() = default;
    // A clock on the timeline, starting at its present time.
    explicit FakeClock(VirtualTimeline &timeline);
    ~FakeClock() override;
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    // Takes the clock off its timeline, if any, so that it holds no other clock back. It
    // goes on alone from its time.
    void leave();

    qint64 ticks() const override { return m_ms * 60 / 1000; }
    qint64 msecs() const override { return m_ms; }
    void sleep(int ms) override;
    void yieldOnce() override;
    void yieldFor(int ms, SerialPort *wakeOn = nullptr) override;

    // Moves time on by ms without running anything.
    void advance(int ms) { moveTo(m_ms + qMax(0, ms)); }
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
    // Every move of the time comes here, and through the timeline when on one.
    void moveTo(qint64 ms);

    qint64 m_ms = 0;
    VirtualTimeline *m_timeline = nullptr;
    quint64 m_member = 0; // the clock's key on m_timeline
    std::multimap<qint64, std::function<void()>> m_actions;
};
