#pragma once

#include "platform/SerialPort.h"

#include <memory>
#include <vector>

class DeviceModel;
class FakeClock;

// The serial port on simulated devices and virtual time: a list of named ports, each with a
// DeviceModel on it or with nothing attached, one of which may refuse to open. The device's
// bytes become readable at the virtual times their wire time gives; waitForData() and
// xmitWait() move the FakeClock on, as the real ones take real time. A port can vanish while
// open, and a device's line-drop fault makes it vanish; either is reported once through
// portLost() when events next run, as with the real port.
class SimulatedPort : public SerialPort
{
    Q_OBJECT
public:
    // emptyPorts: ports listed from the start, with nothing on them.
    explicit SimulatedPort(FakeClock &clock, const QStringList &emptyPorts = {}, QObject *parent = nullptr);
    ~SimulatedPort() override;

    // A port with a device of kind at its own speed baud; returns the device for faults and checks.
    DeviceModel &addDevice(const QString &name, int kind, int baud);
    // A port with nothing on it.
    void addPort(const QString &name);
    // Takes a port off the list (an open one vanishes).
    void removePort(const QString &name);
    // open() of this port fails with reason as errorString().
    void setOpenError(const QString &name, const QString &reason);
    // The open port goes away, as an unplugged adapter does.
    void vanish(const QString &reason = QStringLiteral("Input/output error"));
    DeviceModel *device(const QString &name) const;

    // Everything written while a port was open, in order.
    QByteArray written() const { return m_written; }
    void clearWritten() { m_written.clear(); }
    // Speed of the line in bit/s.
    int lineSpeed() const { return m_lineSpeed; }
    bool requestToSend() const { return m_requestToSend; }
    // Name of the port that is open, empty when none.
    QString openPortName() const { return isOpen() ? m_openName : QString(); }
    int openCount() const { return m_openCount; }

    QStringList availablePorts() override;
    void setRequestToSend(bool on) override { m_requestToSend = on; }
    void setPortName(const QString &name) override { m_name = name; }
    QString portName() const override { return m_name; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return !m_openName.isEmpty() && !m_lost; }
    QString errorString() const override { return m_error; }
    void setBaud(int speedCode) override;
    void reset() override;
    void flush() override;
    void write(const QByteArray &bytes) override;
    void xmitWait() override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override;
    bool waitForData(int ms) override;

private:
    struct Port
    {
        QString name;
        std::unique_ptr<DeviceModel> device;
        QString openError;
    };
    Port *find(const QString &name) const;
    DeviceModel *openDevice() const;
    // Takes in the bytes that have arrived by now.
    void pull() const;
    void lose(const QString &reason) const;

    FakeClock &m_clock;
    std::vector<std::unique_ptr<Port>> m_ports;
    QString m_name;
    QString m_openName;
    QString m_error;
    bool m_requestToSend = true;
    int m_lineSpeed = 9600;
    int m_pendingSpeed = 0;
    qint64 m_txFreeMs = 0;
    int m_openCount = 0;
    quint64 m_generation = 0;
    QByteArray m_written;
    mutable QByteArray m_input;
    mutable bool m_lost = false;
};
