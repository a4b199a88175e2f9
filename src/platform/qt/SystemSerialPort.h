#pragma once

#include "platform/SerialPort.h"

#include <QSerialPort>

// The serial port on QSerialPort: 8 data bits, no parity, one stop bit, no flow control,
// DTR off and RTS held off, 9600 bit/s until a speed code is applied at reset(). Writes go to
// the system at once and reads take what the system holds without waiting, so the link's
// polling loops work without an event loop. A port that goes away (adapter unplugged, far end
// of a pseudo-terminal closed) is closed and reported once through portLost().
class SystemSerialPort : public SerialPort
{
    Q_OBJECT
public:
    explicit SystemSerialPort(QObject *parent = nullptr);
    ~SystemSerialPort() override;

    QStringList availablePorts() override;
    QString listedPortFor(const QString &path) override;
    bool isDevicePath(const QString &path) override;
    void setRequestToSend(bool on) override;
    void setPortName(const QString &name) override;
    QString portName() const override { return m_name; }
    bool open() override;
    void close() override;
    bool isOpen() const override;
    QString errorString() const override { return m_error; }

    void setBaud(int speedCode) override;
    void reset() override;
    void flush() override;
    void write(const QByteArray &bytes) override;
    void xmitWait() override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override;
    bool waitForData(int ms) override;

    // The line speed in force, in bit/s.
    qint32 baudRate() const { return m_port.baudRate(); }

private:
    void onError(QSerialPort::SerialPortError error);
    // Takes in what the system has received, without waiting.
    void pull();
    // DTR off, RTS as asked.
    void setModemLine(bool requestToSend);

    QSerialPort m_port;
    QString m_name;
    QString m_location; // the device file opened
    QString m_error;
    bool m_requestToSend = false;
    qint32 m_pendingBaud = 0; // set by setBaud(), applied by reset()
    bool m_lost = false;      // the line went away; the port acts closed until close()
    bool m_settingLines = false;
    quint64 m_generation = 0; // which open a deferred loss report belongs to
};
