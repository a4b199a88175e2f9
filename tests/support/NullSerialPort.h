/*
 * Stands in for a machine with no serial ports: each call does nothing, opening fails, nothing is
 * listed or read, and only the port name given is kept.
 */
#pragma once

#include "platform/SerialPort.h"

// A machine without serial ports: nothing to list, nothing opens, nothing arrives.
class NullSerialPort : public SerialPort
{
public:
    QStringList availablePorts() override { return {}; }
    void setRequestToSend(bool) override {}
    void setPortName(const QString &name) override { m_name = name; }
    QString portName() const override { return m_name; }
    bool open() override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
    // Open always fails, so this is the reason callers see; it is the same text SimulatedPort
    // gives for an unknown port name.
    QString errorString() const override { return QStringLiteral("No such file or directory"); }
    void setBaud(int) override {}
    void reset() override {}
    void flush() override {}
    void write(const QByteArray &) override {}
    void xmitWait() override {}
    QByteArray readAll() override { return {}; }
    qint64 bytesAvailable() const override { return 0; }
    bool waitForData(int) override { return false; }

private:
    QString m_name;
};
