/*
 * Real-time Clock: elapsed time from a monotonic timer, and waits that block or run a nested event
 * loop.
 */
#include "platform/qt/QtClock.h"

#include "platform/SerialPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

QtClock::QtClock()
{
    m_timer.start();
}

qint64 QtClock::ticks() const
{
    // Integer scaling of ms to 1/60 s: 1000 ms gives 60 ticks, and 16 ms gives 0.
    return m_timer.elapsed() * 60 / 1000;
}

qint64 QtClock::msecs() const
{
    return m_timer.elapsed();
}

void QtClock::sleep(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void QtClock::yieldOnce()
{
    QCoreApplication::processEvents();
}

void QtClock::yieldFor(int ms, SerialPort *wakeOn)
{
    // Bytes already waiting would never fire dataArrived, so it runs events once and returns.
    if (wakeOn && wakeOn->bytesAvailable() > 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (wakeOn)
        QObject::connect(wakeOn, &SerialPort::dataArrived, &loop, &QEventLoop::quit);
    timer.start(qMax(0, ms));
    loop.exec();
}
