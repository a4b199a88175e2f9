#include "PtyDevice.h"

#include "DeviceModel.h"
#include "platform/VirtualPortFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Bytes kept for a terminal that is full: room for the largest burst and then some. Beyond
// it bytes are lost, as on a line whose receiver has stopped reading.
constexpr qsizetype kMaxUnwritten = 2 * DeviceModel::kMaxBurst;
// A terminal that has taken nothing for this long has nobody reading it (the port is closed
// or the utility hangs): an endless answer stops there instead of piling up.
constexpr qint64 kReaderGoneMs = 2000;
constexpr qint64 kFillerBatchMs = 10;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
}

PtyDevice::PtyDevice(DeviceModel &model, QObject *parent) : QObject(parent), m_model(model)
{
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sendTimer, &QTimer::timeout, this, &PtyDevice::sendDue);
}

PtyDevice::~PtyDevice()
{
    unpublish();
    hangUp();
}

QString PtyDevice::portFolder()
{
    return VirtualPortFolder::path();
}

bool PtyDevice::open(QString *error)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        *error = QStringLiteral("cannot create a pseudo-terminal: ") + systemError();
        hangUp();
        return false;
    }
    const char *name = ptsname(m_master);
    m_slavePath = QString::fromLocal8Bit(name ? name : "");
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(m_slavePath, systemError());
        hangUp();
        return false;
    }
    // Raw until the utility sets its own mode: no echo, no line editing, no CR/LF games.
    termios tio{};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(m_slave, TCSANOW, &tio);

    m_clock.start();
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyDevice::readHost);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyDevice::writeWaiting);
    return true;
}

bool PtyDevice::publish(const QString &name, QString *error)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
        *error = QStringLiteral("\"%1\" cannot name a port").arg(name);
        return false;
    }
    const QString runtime = VirtualPortFolder::runtimeFolder();
    const QString folder = portFolder();
    if (runtime.isEmpty()) {
        *error = QStringLiteral("no runtime folder of this user's to publish the port in (set XDG_RUNTIME_DIR)");
        return false;
    }
    // The fallback runtime folder is made private, as the system makes the real one.
    if (!QFileInfo::exists(runtime) && ::mkdir(QFile::encodeName(runtime).constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2").arg(runtime, systemError());
        return false;
    }
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    const QString link = folder + QLatin1Char('/') + name;
    // The name's lock tells a live simulator's link from one a killed simulator left behind,
    // whose terminal the system may since have given to some other program.
    m_lock = std::make_unique<QLockFile>(link + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString program;
        m_lock->getLockInfo(&pid, &host, &program);
        *error = m_lock->error() == QLockFile::LockFailedError
            ? QStringLiteral("a port named %1 is published by a running simulator (process %2); choose another "
                             "--name")
                  .arg(name)
                  .arg(pid)
            : QStringLiteral("cannot lock %1").arg(m_lock->fileName());
        m_lock.reset();
        return false;
    }
    const QFileInfo existing(link);
    if (existing.isSymLink()) {
        QFile::remove(link); // left behind by a simulator that was killed
    } else if (existing.exists()) {
        *error = QStringLiteral("%1 exists and is not a link").arg(link);
        m_lock.reset();
        return false;
    }
    if (::symlink(QFile::encodeName(m_slavePath).constData(), QFile::encodeName(link).constData()) != 0) {
        *error = QStringLiteral("cannot create %1: %2").arg(link, systemError());
        m_lock.reset();
        return false;
    }
    m_linkPath = link;
    return true;
}

void PtyDevice::unpublish()
{
    if (m_linkPath.isEmpty())
        return;
    // Another simulator may have taken the name since; only our own link goes.
    if (QFileInfo(m_linkPath).symLinkTarget() == m_slavePath)
        QFile::remove(m_linkPath);
    m_linkPath.clear();
    m_lock.reset(); // unlocks, and removes the lock file
}

int PtyDevice::lineSpeed() const
{
    // On Linux the master reports the terminal's settings, which the utility has set.
    termios tio{};
    if (tcgetattr(m_master, &tio) != 0 && tcgetattr(m_slave, &tio) != 0)
        return 0;
    switch (cfgetospeed(&tio)) {
    case B38400: return 38400;
    case B19200: return 19200;
    case B9600: return 9600;
    case B4800: return 4800;
    case B2400: return 2400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 1; // some other speed: never the device's own
    }
}

void PtyDevice::readHost()
{
    char buffer[1024];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0)
        return; // EAGAIN, or nobody on the other side yet
    m_model.setLineSpeed(lineSpeed());
    m_model.receive(QByteArray(buffer, int(n)), now());
    sendDue();
}

void PtyDevice::sendDue()
{
    const qint64 t = now();
    writeHost(m_model.takeOutput(t));
    if (m_model.streaming() && m_blockedSinceMs >= 0 && t - m_blockedSinceMs >= kReaderGoneMs)
        m_model.stopStreaming(t);
    if (m_model.lineDropped(t)) {
        unpublish();
        hangUp();
        emit lineDropped();
        return;
    }
    const qint64 next = m_model.nextOutputMs();
    if (next >= 0) {
        // Filler that never ends goes out in small batches rather than waking up every
        // millisecond; on average it still runs at line speed.
        const qint64 least = m_model.streaming() ? kFillerBatchMs : 0;
        // Wake as the next byte's millisecond begins, counted from the exact time rather than
        // the whole milliseconds of now(): a byte is then at most a millisecond late, and the
        // pieces of an answer keep their spacing.
        const qint64 untilUs = next * 1000 - m_clock.nsecsElapsed() / 1000;
        m_sendTimer.start(int(qMax<qint64>(least, (untilUs + 999) / 1000)));
    }
}

void PtyDevice::writeHost(const QByteArray &bytes)
{
    if (m_master < 0)
        return;
    // A burst may be more than the terminal holds; the rest goes as the utility reads.
    m_unwritten += bytes.left(kMaxUnwritten - m_unwritten.size());
    writeWaiting();
}

void PtyDevice::writeWaiting()
{
    bool took = false;
    while (!m_unwritten.isEmpty()) {
        const ssize_t n = ::write(m_master, m_unwritten.constData(), size_t(m_unwritten.size()));
        if (n > 0) {
            m_unwritten.remove(0, n);
            took = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN)
                m_unwritten.clear(); // the terminal is gone; nothing will take these
            break;
        }
    }
    const bool blocked = !m_unwritten.isEmpty();
    if (!blocked)
        m_blockedSinceMs = -1;
    else if (took || m_blockedSinceMs < 0)
        m_blockedSinceMs = now();
    m_writeNotifier->setEnabled(blocked);
}

void PtyDevice::hangUp()
{
    m_sendTimer.stop();
    delete m_notifier;
    m_notifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_unwritten.clear();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
}
