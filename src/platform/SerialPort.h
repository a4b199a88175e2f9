#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// The serial port as the link and the transfers use it: a chosen port, a line speed given
// as a speed code, and byte-level write/read. Reading never blocks; waiting is the Clock's
// job (it can wake early on dataArrived()). With no port open, flush(), reset(), setBaud()
// and write() do nothing and readAll() is empty.
class SerialPort : public QObject
{
    Q_OBJECT
public:
    // Speed codes of the line, taking effect at the next reset().
    enum SpeedCode { Baud38400 = 12, Baud19200 = 10, Baud9600 = 8, Baud4800 = 6 };

    using QObject::QObject;
    ~SerialPort() override = default;

    // The machine's ports by name, in the system's order (then the virtual ports).
    virtual QStringList availablePorts() = 0;
    // The listed port that a device path (links followed) leads to; empty when none does.
    virtual QString listedPortFor(const QString &path)
    {
        Q_UNUSED(path);
        return {};
    }
    // Whether path leads to a device that opens as a port under that path, listed or not.
    virtual bool isDevicePath(const QString &path)
    {
        Q_UNUSED(path);
        return false;
    }

    // Request-to-send line; the utility holds it off.
    virtual void setRequestToSend(bool on) = 0;
    // The port the next open() opens.
    virtual void setPortName(const QString &name) = 0;
    virtual QString portName() const = 0;
    // True when the port is open afterwards; errorString() tells why not.
    virtual bool open() = 0;
    // Harmless when the port is not open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Why the last open() failed, or why the port went away; empty when nothing failed.
    virtual QString errorString() const = 0;

    // Speed code (see SpeedCode); in force after the next reset(). Unknown codes are ignored.
    virtual void setBaud(int speedCode) = 0;
    virtual void reset() = 0;
    // Discards everything received and not read, and everything written and not yet sent.
    virtual void flush() = 0;
    // The bytes leave in order.
    virtual void write(const QByteArray &bytes) = 0;
    // Returns once every written byte has left the port.
    virtual void xmitWait() = 0;
    // Everything received and not yet read; empty when nothing arrived. Never waits.
    virtual QByteArray readAll() = 0;
    // Number of received bytes waiting to be read.
    virtual qint64 bytesAvailable() const = 0;
    // Blocks without running events for up to ms, returning early (true) once bytes are
    // waiting. Used where the utility sleeps between polls of the line.
    virtual bool waitForData(int ms) = 0;

signals:
    // Bytes arrived; wakes a Clock that is waiting with this port.
    void dataArrived();
    // The open port went away (adapter unplugged, device closed); reported once per open.
    void portLost(const QString &reason);
};
