#pragma once

#include <QObject>

#include <atomic>

// A request from outside to stop the running command: on a terminal, Ctrl-C. A command that
// talks to the device stops its exchange at the next safe point and says where it stood; the
// program then ends as the signal would have ended it. Commands that only touch files do not
// listen: their writes are whole or not at all, and the signal ends them at once.
class Interruption : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts listening; the default does nothing more, for a test that requests by hand.
    virtual void arm() {}
    // The signal that asked for the stop; 0 while none has. Devices on other threads look
    // at it too.
    int signal() const { return m_signal.load(); }
    // Asks for the stop; only the first request counts.
    void request(int signal)
    {
        int none = 0;
        if (!m_signal.compare_exchange_strong(none, signal))
            return;
        emit requested();
    }

signals:
    void requested();

private:
    std::atomic<int> m_signal{0};
};
