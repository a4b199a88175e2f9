#pragma once

#include "cli/PortReport.h"
#include "transfer/DeviceExchange.h"

#include <QList>
#include <QString>

#include <optional>

class Clock;
class Interruption;
class MessageBook;
class SerialPort;

namespace CommandLine {

// The exit code of each way a port, a read and a write can end.
int exitCodeOf(ConnectionControl::Attempt attempt);
int exitCodeOf(ReadTransaction::Outcome outcome);
int exitCodeOf(WriteTransaction::Outcome outcome);

// How a device command runs its device: the sweep's speed (0: every speed) and whether the
// trace is told.
struct DeviceOptions
{
    double speed = 0;
    bool trace = false;
};

// detect, read and write on one port: the device on that port's own serial port and clock,
// telling everything through its report. The same whether the command has one port (on the
// main thread) or several (each on a worker thread of its own). Each step returns the exit
// code, or Interrupted (without the signal's number, which the caller adds) when a stop was
// asked of it.
class PortCommand
{
public:
    // interruption: where a stop is asked for (none: nothing asks); a stop asked already, or
    // later, stops the device's exchanges at their next safe point.
    PortCommand(SerialPort &port, Clock &clock, PortReport &report, const DeviceOptions &options,
                Interruption *interruption);

    // Finds the device on name (the sweep) and tells what it is.
    int detect(const QString &name);
    // Reads the device's rows (rows()); into: the book's group they are going to, for the
    // words of an interruption (the caller keeps them).
    int read(const QString &name, std::optional<int> into = std::nullopt);
    // Writes book's shown group, or all its groups, as scope says.
    int write(const QString &name, const MessageBook &book, WriteTransaction::Scope scope);

    const QList<Protocol::Row> &rows() const { return m_device.rows(); }
    DeviceExchange &device() { return m_device; }

    // "01 name: text", as a read shows its rows.
    static QStringList rowLines(const QList<Protocol::Row> &rows);

private:
    // A stop was asked: of the device, or (on a worker thread, before the request has reached
    // the device) of the program.
    bool stopped();
    int interrupted(const QString &message);
    // The port opened for a transfer; the exit code, told, when it does not open.
    std::optional<int> open(const QString &name);

    PortReport &m_report;
    ReportDialogs m_dialogs;
    Interruption *m_interruption;
    DeviceExchange m_device;
    bool m_trace;
};

} // namespace CommandLine
