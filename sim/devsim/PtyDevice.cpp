#include "PtyDevice.h"

#include "DeviceModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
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
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/wendmoor-ports");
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
    termios tio {};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(m_slave, TCSANOW, &tio);

    m_clock.start();
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyDevice::readHost);
    return true;
}

bool PtyDevice::publish(const QString &name, QString *error)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
        *error = QStringLiteral("\"%1\" cannot name a port").arg(name);
        return false;
    }
    const QString folder = portFolder();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    const QString link = folder + QLatin1Char('/') + name;
    const QFileInfo existing(link);
    if (existing.isSymLink()) {
        struct stat st {};
        const QByteArray target = QFile::encodeName(existing.symLinkTarget());
        if (::stat(target.constData(), &st) == 0 && S_ISCHR(st.st_mode)) {
            *error = QStringLiteral("a port named %1 already exists (%2); choose another --name or remove the link")
                         .arg(name, link);
            return false;
        }
        QFile::remove(link); // left behind by a simulator that was killed
    } else if (existing.exists()) {
        *error = QStringLiteral("%1 exists and is not a link").arg(link);
        return false;
    }
    if (::symlink(QFile::encodeName(m_slavePath).constData(), QFile::encodeName(link).constData()) != 0) {
        *error = QStringLiteral("cannot create %1: %2").arg(link, systemError());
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
}

int PtyDevice::lineSpeed() const
{
    // On Linux the master reports the terminal's settings, which the utility has set.
    termios tio {};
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
    const QByteArray due = m_model.takeOutput(t);
    if (!due.isEmpty() && m_master >= 0) {
        // A full input queue on the utility's side loses bytes, as a real line would.
        const ssize_t written = ::write(m_master, due.constData(), size_t(due.size()));
        Q_UNUSED(written);
    }
    if (m_model.lineDropped(t)) {
        unpublish();
        hangUp();
        emit lineDropped();
        return;
    }
    const qint64 next = m_model.nextOutputMs();
    if (next >= 0)
        m_sendTimer.start(int(qMax<qint64>(0, next - t)));
}

void PtyDevice::hangUp()
{
    m_sendTimer.stop();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
}
