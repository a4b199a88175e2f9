#pragma once

#include "platform/qt/SystemSerialPort.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

// The real serial port, whose "wait until sent" takes the bytes' wire time (ten bits a byte at
// the line speed) as a real line's does. On a pseudo-terminal the system's own wait returns at
// once, so a transfer against the simulator would start waiting for its answer while the
// simulator still plays the frame's bytes on its line. Header only: the benchmarks use it too.
class LinePacedPort : public SystemSerialPort
{
public:
    LinePacedPort() { m_timer.start(); }

    void write(const QByteArray &bytes) override
    {
        SystemSerialPort::write(bytes);
        if (!isOpen() || bytes.isEmpty())
            return;
        const qint64 now = m_timer.nsecsElapsed();
        const qint64 wireNs = qint64(bytes.size()) * 10 * 1000000000LL / std::max(1, baudRate());
        m_lineFreeNs = std::max(now, m_lineFreeNs) + wireNs;
    }

    void xmitWait() override
    {
        SystemSerialPort::xmitWait();
        // Blocking, as the system's wait is: no events run meanwhile.
        const qint64 leftNs = m_lineFreeNs - m_timer.nsecsElapsed();
        if (isOpen() && leftNs > 0)
            QThread::usleep(static_cast<unsigned long>((leftNs + 999) / 1000));
    }

private:
    QElapsedTimer m_timer;
    qint64 m_lineFreeNs = 0; // when the last byte written has left the line
};
