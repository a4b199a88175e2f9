#pragma once

#include "link/DeviceKind.h"

#include <QObject>
#include <QString>

#include <optional>

class Clock;
class SerialPort;

// Finds the device on the open port: the one-byte probe at one speed (TestBaudRate), the
// sweep over the four speeds (SenseBaudRate), and the sweep marked as running
// (SenseStatus). Holds what the last accepted answer told about the device.
class DeviceLink : public QObject
{
    Q_OBJECT
public:
    DeviceLink(SerialPort &port, Clock &clock, QObject *parent = nullptr);

    // Probes at speed (bit/s). True when a device answered; then m_Device, m_ConnectString
    // and m_BaudRate are set. A speed other than the four leaves the port's speed as it is.
    bool TestBaudRate(double speed);
    // Tries 38400, 19200, 9600, 4800 in up to passes passes; m_BaudRate ends at the speed
    // found, or 0.
    void SenseBaudRate(int passes);
    // The sweep with m_SensingStatus set while it runs; true when a device was found.
    bool SenseStatus(int passes);

    // The speeds a sweep tries, fastest first.
    static constexpr double kSweepSpeeds[] = {38400, 19200, 9600, 4800};
    // Whether speed (bit/s) is one of them.
    static bool isSweepSpeed(double speed);
    // Sweeps from now on try speed alone (one probe a pass), for a device known to use it;
    // 0 brings back all four. Any other speed is ignored.
    void setSweepSpeed(double speed);

    // Asks every exchange on this link to end at its next safe point, for good: a sweep after
    // the probe in flight (as if nothing had answered), a transfer as it says. For a program
    // that is being interrupted.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }

    // m_ConnectString followed by the speed as a whole number and ".".
    QString connectedText() const;
    // The kind the last accepted answer told.
    DeviceKind deviceKind() const { return DeviceKind(m_Device); }

    // An exchange with the device is running: a sweep, a connection attempt, or a transfer
    // that marks itself. Nothing else may use the port meanwhile; requests wait for
    // exchangeEnded(). Marks nest.
    bool exchangeRunning() const { return m_exchanges > 0; }
    void beginExchange() { ++m_exchanges; }
    void endExchange();

    // What the last sweep and the last accepted answer found, for the rest of the program.
    double baudRate() const { return m_BaudRate; }
    bool sensingStatus() const { return m_SensingStatus; }

    // Start of the status line shown while the last kind found is connected.
    QString connectString() const { return m_ConnectString; }

    // The kind an answer tells; none when the answer is not accepted (it must be a
    // non-empty unbroken run of 07 01 02 03 04; the first of them present decides).
    static std::optional<DeviceKind> deviceKindOf(const QByteArray &answer);
    // m_ConnectString text for a device kind.
    static QString connectStringFor(DeviceKind kind);

signals:
    // A probe at speed got answer (empty when nothing came). The window's trace leaves the
    // probes out; the command line shows them on request.
    void probed(double speed, const QByteArray &answer);
    // A probe's answer was accepted: the device kind's code (0-4, as m_Device holds it). The
    // window gives the Write button its drop-down menu, for good, once an R-Quill answers.
    void kindFound(int kind);
    // m_SensingStatus changed.
    void sensingChanged(bool sensing);
    // The last running exchange has ended.
    void exchangeEnded();

private:
    enum class Probe { Answered, NoAnswer };
    Probe probe(double speed);
    void sweep(int passes);

    // Speed at which the last sweep found a device; 0 when it found none.
    double m_BaudRate = 0;
    // Device kind (0-4) of the last accepted answer.
    qint32 m_Device = 0;
    // Start of the status line shown while that kind is connected.
    QString m_ConnectString = QStringLiteral("Connected at");
    // True exactly while SenseStatus runs.
    bool m_SensingStatus = false;
    int m_exchanges = 0;
    double m_sweepSpeed = 0;
    bool m_stopRequested = false;
    SerialPort &m_port;
    Clock &m_clock;
};
