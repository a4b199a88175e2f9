/*
 * Builds one device's link, connection, trace and two transfers on a shared port and clock, and
 * passes connection attempts to the connection control.
 */
#include "transfer/DeviceExchange.h"

// Members are built in declaration order, so the link, connection and trace exist before the
// reader and writer take them.
DeviceExchange::DeviceExchange(SerialPort &port, Clock &clock, Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_link(port, clock), m_connection(port, m_link, clock, dialogs),
      m_reader(port, clock, dialogs, m_link, m_connection, m_trace),
      m_writer(port, clock, dialogs, m_link, m_connection, m_trace)
{
}

DeviceExchange::~DeviceExchange()
{
    if (busy())
        qFatal("A device was destroyed while one of its exchanges was running");
}

ConnectionControl::Attempt DeviceExchange::connectTo(const QString &port, bool sweep)
{
    return m_connection.connectTo(port, sweep);
}
