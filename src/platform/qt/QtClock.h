#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>

// The real clock: a monotonic timer, a blocking sleep, and nested event loops (ended by a
// timer, or early by the port's data when asked), so no wait ever spins.
class QtClock : public Clock
{
public:
    QtClock();

    qint64 ticks() const override;
    qint64 msecs() const override;
    void sleep(int ms) override;
    void yieldOnce() override;
    void yieldFor(int ms, SerialPort *wakeOn = nullptr) override;

private:
    QElapsedTimer m_timer;
};
