#pragma once

#include "link/ConnectionControl.h"
#include "link/DeviceLink.h"
#include "transfer/ProtocolTrace.h"
#include "transfer/ReadTransaction.h"
#include "transfer/WriteTransaction.h"

#include <QObject>

#include <functional>

class Clock;
class Dialogs;
class MessageBook;
class SerialPort;

// One attached device, as both front ends use it: the port it is on, the link to it (probe
// and speed sweep), the connection's state and the two transfers, with their trace. It holds
// nothing beyond what it is given, so two of them on two ports share no state. The window
// binds its parts' signals to its controls; the command line prints them.
//
// Its waits let events run, and anything may happen meanwhile but one thing: it is never
// destroyed while one of its exchanges runs (busy()). Its owner puts the destruction off
// instead (the window keeps its close waiting behind the shut-down window until the port
// is free; the command line's device lives until its command has returned), so none of its
// parts checks after a wait that it still exists. Destroying it while busy is a fault of the
// program, and ends it at once with that said, rather than letting the wait return into
// freed memory.
class DeviceExchange : public QObject
{
    Q_OBJECT
public:
    DeviceExchange(SerialPort &port, Clock &clock, Dialogs &dialogs, QObject *parent = nullptr);
    ~DeviceExchange() override;

    // The port is in use: a sweep, a connection attempt or a transfer runs.
    bool busy() const { return m_link.sensingStatus() || m_link.exchangeRunning(); }

    // Opens the named port (a listed name, or a device path) and, with sweep, looks for the
    // device there.
    ConnectionControl::Attempt connectTo(const QString &port, bool sweep = true);
    // Sweeps try speed alone (38400, 19200, 9600 or 4800); 0, every speed.
    void setSweepSpeed(double speed) { m_link.setSweepSpeed(speed); }

    // The read: the device found again, its twenty rows read (rows(), and rowsRead() of the
    // reader).
    ReadTransaction::Outcome read() { return m_reader.run(); }
    const QList<Protocol::Row> &rows() const { return m_reader.rows(); }

    // The write of book's shown group, or of all its groups, as scope says.
    WriteTransaction::Outcome write(const MessageBook &book, WriteTransaction::Scope scope)
    {
        return m_writer.run(book, scope);
    }
    // The same, after confirm() (which may change the book) and with the scope chosen once the
    // device has been found.
    WriteTransaction::Outcome write(const MessageBook &book, const std::function<bool()> &confirm,
                                    const std::function<WriteTransaction::Scope()> &scopeOnceFound)
    {
        return m_writer.run(book, confirm, scopeOnceFound);
    }

    // Every exchange ends at its next safe point, for good (see DeviceLink::requestStop()).
    void requestStop() { m_link.requestStop(); }

    DeviceLink &link() { return m_link; }
    ConnectionControl &connection() { return m_connection; }
    ProtocolTrace &trace() { return m_trace; }
    ReadTransaction &reader() { return m_reader; }
    WriteTransaction &writer() { return m_writer; }

private:
    DeviceLink m_link;
    ConnectionControl m_connection;
    ProtocolTrace m_trace;
    ReadTransaction m_reader;
    WriteTransaction m_writer;
};
