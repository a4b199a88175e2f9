/*
 * Keeps a list of named ports, each owning an optional DeviceModel, and passes the open port's
 * writes to that device stamped with the clock's time. Reads go through pull(), which collects the
 * device's output that is due by now and notices a dropped line. Waits advance the FakeClock
 * instead of blocking: xmitWait() moves it to when the last written byte has left the line, and
 * waitForData() moves it to the device's next output or the deadline. A lost port stops counting
 * as open at once, and portLost() follows from the event loop, at most once per open.
 */
#include "SimulatedPort.h"

#include "DeviceModel.h"
#include "FakeClock.h"

#include <algorithm>

SimulatedPort::SimulatedPort(FakeClock &clock, const QStringList &emptyPorts, QObject *parent)
    : SerialPort(parent), m_clock(clock)
{
    for (const QString &name : emptyPorts)
        addPort(name);
}

SimulatedPort::~SimulatedPort() = default;

// For an existing name the port stays and only its device is replaced.
DeviceModel &SimulatedPort::addDevice(const QString &name, int kind, int baud)
{
    addPort(name);
    Port *port = find(name);
    port->device = std::make_unique<DeviceModel>(kind, baud);
    return *port->device;
}

void SimulatedPort::addPort(const QString &name)
{
    if (find(name))
        return;
    auto port = std::make_unique<Port>();
    port->name = name;
    m_ports.push_back(std::move(port));
}

void SimulatedPort::removePort(const QString &name)
{
    // An open port is lost first, so its queued portLost still fires; the name is cleared even
    // when the port was already lost.
    if (m_openName == name && isOpen())
        vanish(QStringLiteral("No such device"));
    if (m_openName == name)
        m_openName.clear();
    m_ports.erase(std::remove_if(m_ports.begin(), m_ports.end(), [&](const auto &p) { return p->name == name; }),
                  m_ports.end());
}

void SimulatedPort::setOpenError(const QString &name, const QString &reason)
{
    if (Port *port = find(name))
        port->openError = reason;
}

void SimulatedPort::vanish(const QString &reason)
{
    if (isOpen())
        lose(reason);
}

DeviceModel *SimulatedPort::device(const QString &name) const
{
    Port *port = find(name);
    return port ? port->device.get() : nullptr;
}

SimulatedPort::Port *SimulatedPort::find(const QString &name) const
{
    for (const auto &port : m_ports) {
        if (port->name == name)
            return port.get();
    }
    return nullptr;
}

DeviceModel *SimulatedPort::openDevice() const
{
    if (!isOpen())
        return nullptr;
    Port *port = find(m_openName);
    return port ? port->device.get() : nullptr;
}

QStringList SimulatedPort::availablePorts()
{
    QStringList names;
    for (const auto &port : m_ports)
        names.append(port->name);
    return names;
}

bool SimulatedPort::open()
{
    // Each attempt starts from closed and bumps the generation, so a loss queued from an earlier
    // open is dropped when it arrives.
    close();
    ++m_generation;
    m_error.clear();
    Port *port = find(m_name);
    if (!port) {
        m_error = QStringLiteral("No such file or directory");
        return false;
    }
    if (!port->openError.isEmpty()) {
        m_error = port->openError;
        return false;
    }
    m_openName = m_name;
    ++m_openCount;
    // Every open starts at 9600 bit/s whatever was set before, and the device is told, so both
    // ends agree until a speed change.
    m_lineSpeed = 9600;
    m_txFreeMs = m_clock.msecs();
    if (port->device)
        port->device->setLineSpeed(m_lineSpeed);
    return true;
}

void SimulatedPort::close()
{
    m_openName.clear();
    m_lost = false;
    m_pendingSpeed = 0;
    m_input.clear();
}

void SimulatedPort::setBaud(int speedCode)
{
    if (!isOpen())
        return;
    // Only these four codes set a pending speed, and none takes effect until reset().
    switch (speedCode) {
    case Baud38400: m_pendingSpeed = 38400; break;
    case Baud19200: m_pendingSpeed = 19200; break;
    case Baud9600: m_pendingSpeed = 9600; break;
    case Baud4800: m_pendingSpeed = 4800; break;
    default: break;
    }
}

void SimulatedPort::reset()
{
    if (!isOpen() || m_pendingSpeed == 0)
        return;
    m_lineSpeed = m_pendingSpeed;
    if (DeviceModel *device = openDevice())
        device->setLineSpeed(m_lineSpeed);
}

void SimulatedPort::flush()
{
    if (!isOpen())
        return;
    // pull() runs first, so bytes that have arrived by now are thrown away as well.
    pull();
    m_input.clear();
}

void SimulatedPort::write(const QByteArray &bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    m_written += bytes;
    const qint64 now = m_clock.msecs();
    if (DeviceModel *device = openDevice())
        device->receive(bytes, now);
    // Ten bits a byte; the line is busy until the last one is out.
    const qint64 wireUs = qint64(bytes.size()) * 10 * 1000000 / m_lineSpeed;
    // Example: 12 bytes at 9600 bit/s take 120 bits, which is 12500 µs, rounded up to 13 ms after
    // the later of now and the previous write's end.
    m_txFreeMs = std::max(now, m_txFreeMs) + (wireUs + 999) / 1000;
}

void SimulatedPort::xmitWait()
{
    if (!isOpen())
        return;
    const qint64 now = m_clock.msecs();
    if (m_txFreeMs > now)
        m_clock.advance(int(m_txFreeMs - now));
}

void SimulatedPort::pull() const
{
    DeviceModel *device = openDevice();
    if (!device)
        return;
    const qint64 now = m_clock.msecs();
    m_input += device->takeOutput(now);
    if (device->lineDropped(now))
        lose(QStringLiteral("Input/output error"));
}

QByteArray SimulatedPort::readAll()
{
    if (!isOpen())
        return {};
    // pull() can lose the port on a line drop, hence the second check.
    pull();
    if (!isOpen())
        return {};
    const QByteArray bytes = m_input;
    m_input.clear();
    return bytes;
}

qint64 SimulatedPort::bytesAvailable() const
{
    if (!isOpen())
        return 0;
    pull();
    return isOpen() ? m_input.size() : 0;
}

bool SimulatedPort::waitForData(int ms)
{
    const qint64 deadline = m_clock.msecs() + std::max(0, ms);
    for (;;) {
        if (bytesAvailable() > 0)
            return true;
        const qint64 now = m_clock.msecs();
        if (now >= deadline)
            return false;
        const DeviceModel *device = openDevice();
        const qint64 next = device ? device->nextOutputMs() : -1;
        // The clock jumps to the device's next output when that comes before the deadline, and
        // otherwise to the deadline, so the loop moves in large steps.
        const qint64 until = (next > now && next < deadline) ? next : deadline;
        m_clock.advance(int(until - now));
    }
}

void SimulatedPort::lose(const QString &reason) const
{
    if (m_lost)
        return;
    m_lost = true;
    m_input.clear();
    // Reads are const yet can lose the port, hence the cast to set the error.
    auto *self = const_cast<SimulatedPort *>(this);
    self->m_error = reason;
    const quint64 generation = m_generation;
    // Reported from the event loop, as the real port does.
    QMetaObject::invokeMethod(
        self,
        [self, generation, reason] {
            // A close clears m_lost and a new open changes the generation, so either one makes
            // this report stale.
            if (generation != self->m_generation || !self->m_lost)
                return;
            self->m_openName.clear();
            self->m_lost = false;
            emit self->portLost(reason);
        },
        Qt::QueuedConnection);
}
