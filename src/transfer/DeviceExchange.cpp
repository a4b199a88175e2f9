#include "transfer/DeviceExchange.h"

DeviceExchange::DeviceExchange(SerialPort &port, Clock &clock, Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_link(port, clock), m_connection(port, m_link, clock, dialogs),
      m_reader(port, clock, dialogs, m_link, m_connection, m_trace),
      m_writer(port, clock, dialogs, m_link, m_connection, m_trace)
{
}

ConnectionControl::Attempt DeviceExchange::connectTo(const QString &port, bool sweep)
{
    return m_connection.connectTo(port, sweep);
}
