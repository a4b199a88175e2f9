#include "platform/qt/SystemSerialPort.h"

#include "platform/qt/PortSystemCalls.h"
#include "platform/qt/QtPortList.h"

#include <QFileInfo>
#include <QLockFile>
#include <QSerialPortInfo>
#include <QThread>


namespace {
// Qt SerialPort keeps a lock file for each port it has open: "LCK.." and the device's name
// under /dev with "/" as "_", in the first of these folders it can use.
const char *const kLockFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                    "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

// Another program holding the port shows as Qt's "Permission error while locking the device"
// (or, where the program took the terminal for itself, as the system's "busy"), which sends
// the user looking at access rights. What the lock file says of its holder names it; a plain
// refusal of access (the user not in the port's group) stays the system's reason.
QString inUseReason(const QString &device, const QString &reason)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *folder : kLockFolders) {
        const QString path = QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
        if (!QFileInfo::exists(path))
            continue;
        qint64 pid = 0;
        QString host;
        QString program;
        // A lock left by a program that has ended holds nothing.
        if (!QLockFile(path).getLockInfo(&pid, &host, &program) || !PortSystemCalls::processRunning(pid))
            continue;
        const QString who = program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                              : QStringLiteral("%1, process %2").arg(program).arg(pid);
        return QStringLiteral("The port is in use by another program (%1).").arg(who);
    }
    if (reason.contains(QLatin1String("locking"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("busy"), Qt::CaseInsensitive))
        return QStringLiteral("The port is in use by another program.");
    return reason;
}

// Longest we wait for Qt's own write buffer to reach the system in xmitWait(); at the slowest
// speed a frame takes well under a second.
constexpr int kWriteBufferWaitMs = 5000;
}

SystemSerialPort::SystemSerialPort(QObject *parent) : SerialPort(parent)
{
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPort::dataArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SystemSerialPort::onError);
}

SystemSerialPort::~SystemSerialPort()
{
    // Closing here, not in QSerialPort's destructor, so no error reaches a half-destroyed object.
    disconnect(&m_port, nullptr, this, nullptr);
    m_port.close();
}

QStringList SystemSerialPort::availablePorts()
{
    return QtPortList::names();
}

QString SystemSerialPort::listedPortFor(const QString &path)
{
    if (!path.contains(QLatin1Char('/')))
        return {};
    const QString device = QFileInfo(path).canonicalFilePath();
    if (device.isEmpty())
        return {};
    for (const QString &name : QtPortList::names()) {
        const QString location = QtPortList::deviceOf(name);
        if (!location.isEmpty() && QFileInfo(location).canonicalFilePath() == device)
            return name;
    }
    return {};
}

bool SystemSerialPort::isDevicePath(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) && QtPortList::isTerminalDevice(path);
}

void SystemSerialPort::setRequestToSend(bool on)
{
    m_requestToSend = on;
    if (isOpen())
        setModemLine(on);
}

void SystemSerialPort::setModemLine(bool requestToSend)
{
    // A pseudo-terminal has no modem lines; its refusal is not a failing line.
    m_settingLines = true;
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(requestToSend);
    m_settingLines = false;
}

void SystemSerialPort::setPortName(const QString &name)
{
    m_name = name;
}

bool SystemSerialPort::open()
{
    close();
    m_error.clear();
    ++m_generation;

    // A virtual port opens the terminal its link leads to; a system port of the same name wins.
    QString location = m_name;
    const QString target = QtPortList::virtualTarget(m_name);
    if (!target.isEmpty() && QSerialPortInfo(m_name).isNull())
        location = target;
    m_location = location.startsWith(QLatin1Char('/')) ? location : QStringLiteral("/dev/") + location;
    m_port.setPortName(location);
    m_port.setBaudRate(QSerialPort::Baud9600);

    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = m_port.errorString();
        if (m_port.error() == QSerialPort::PermissionError || m_error.contains(QLatin1String("busy")))
            m_error = inUseReason(m_location, m_error);
        if (m_error.isEmpty())
            m_error = tr("The port could not be opened.");
        return false;
    }
    setModemLine(m_requestToSend);
    return true;
}

void SystemSerialPort::close()
{
    m_pendingBaud = 0;
    m_lost = false;
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

bool SystemSerialPort::isOpen() const
{
    return m_port.isOpen() && !m_lost;
}

void SystemSerialPort::setBaud(int speedCode)
{
    if (!isOpen())
        return;
    switch (speedCode) {
    case Baud38400: m_pendingBaud = QSerialPort::Baud38400; break;
    case Baud19200: m_pendingBaud = QSerialPort::Baud19200; break;
    case Baud9600: m_pendingBaud = QSerialPort::Baud9600; break;
    case Baud4800: m_pendingBaud = QSerialPort::Baud4800; break;
    default: break;
    }
}

void SystemSerialPort::reset()
{
    if (!isOpen() || m_pendingBaud == 0)
        return;
    if (m_port.baudRate() != m_pendingBaud)
        m_port.setBaudRate(m_pendingBaud);
}

void SystemSerialPort::flush()
{
    if (!isOpen())
        return;
    m_port.clear(QSerialPort::AllDirections);
}

void SystemSerialPort::write(const QByteArray &bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    m_port.write(bytes);
    // Hand the bytes to the system now: the callers poll without running the event loop.
    m_port.flush();
}

void SystemSerialPort::xmitWait()
{
    if (!isOpen())
        return;
    if (m_port.bytesToWrite() > 0)
        m_port.waitForBytesWritten(kWriteBufferWaitMs);
    if (isOpen())
        PortSystemCalls::drain(m_port.handle());
}

void SystemSerialPort::pull()
{
    // With zero time this only takes what the system already holds.
    if (isOpen())
        m_port.waitForReadyRead(0);
}

QByteArray SystemSerialPort::readAll()
{
    if (!isOpen())
        return {};
    pull();
    return isOpen() ? m_port.readAll() : QByteArray();
}

qint64 SystemSerialPort::bytesAvailable() const
{
    return isOpen() ? m_port.bytesAvailable() : 0;
}

bool SystemSerialPort::waitForData(int ms)
{
    if (!isOpen()) {
        // Nothing can arrive; still take the time, so a polling caller does not spin.
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
        return false;
    }
    if (m_port.bytesAvailable() > 0)
        return true;
    m_port.waitForReadyRead(qMax(0, ms));
    return bytesAvailable() > 0;
}

void SystemSerialPort::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::NotOpenError:
    case QSerialPort::UnsupportedOperationError:
    case QSerialPort::OpenError: return;
    default: break;
    }
    // Errors while opening are open()'s to report; only a loss of an open line counts here.
    if (!m_port.isOpen() || m_lost || m_settingLines)
        return;
    m_lost = true;
    if (!QFileInfo::exists(m_location))
        m_error = tr("The device is no longer there.");
    else if (error == QSerialPort::ReadError)
        m_error = tr("The line was hung up."); // an empty read; the system error text would be stale
    else
        m_error = m_port.errorString();
    if (m_error.isEmpty())
        m_error = tr("The serial line went away.");
    // Closing inside QSerialPort's own signal is not safe; finish from the event loop, where the
    // link's waits let events run.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_generation || !m_lost)
                return; // closed or reopened since
            const QString reason = m_error;
            m_port.close();
            m_port.clearError();
            emit portLost(reason);
        },
        Qt::QueuedConnection);
}
