#pragma once

#include <QtGlobal>

class SerialPort;

// Time and waiting. Every wait in the utility goes through here, so that tests can run on
// virtual time and the real clock never spins the CPU.
class Clock
{
public:
    virtual ~Clock() = default;

    // Ticks of 1/60 s since an arbitrary origin.
    virtual qint64 ticks() const = 0;
    // Milliseconds since the same origin.
    virtual qint64 msecs() const = 0;
    // Blocks the thread for ms without running events.
    virtual void sleep(int ms) = 0;
    // Lets the pending user-interface events run once.
    virtual void yieldOnce() = 0;
    // Lets events run for ms. When wakeOn is given, returns early as soon as it has bytes
    // waiting (at once when it already has some); without it, always for the whole ms, so
    // that bytes arriving meanwhile are all there when the caller looks.
    virtual void yieldFor(int ms, SerialPort *wakeOn = nullptr) = 0;
};
