#include "settings/SettingsLock.h"

#include <QDir>
#include <QFileInfo>

SettingsLock::SettingsLock(const QString &settingsFile) : m_file(settingsFile), m_lock(lockFileOf(settingsFile))
{
    // Held for as long as the window runs: only a holder that has died makes a lock stale.
    m_lock.setStaleLockTime(0);
}

SettingsLock::~SettingsLock() = default;

QString SettingsLock::lockFileOf(const QString &settingsFile)
{
    return settingsFile + QStringLiteral(".lock");
}

QString SettingsLock::commandName()
{
    return QStringLiteral("wmmu");
}

bool SettingsLock::tryLock(int waitMs)
{
    m_holder = Holder::None;
    m_holderPid = 0;
    // The user's settings folder may not be there before the first save.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    if (m_lock.tryLock(waitMs))
        return true;
    if (m_lock.error() != QLockFile::LockFailedError)
        return false;
    QString hostName;
    QString appName;
    if (!m_lock.getLockInfo(&m_holderPid, &hostName, &appName)) {
        // Let go between the attempt and the look: whoever it was has finished.
        if (m_lock.tryLock(0))
            return true;
        if (!m_lock.getLockInfo(&m_holderPid, &hostName, &appName))
            return false;
    }
    m_holder = appName == commandName() ? Holder::Command : Holder::Window;
    return false;
}

bool SettingsLock::lockForWindow(int waitMs)
{
    if (tryLock(0))
        return true;
    return m_holder == Holder::Command && tryLock(waitMs);
}

bool SettingsLock::lockForChange()
{
    return tryLock(0);
}

void SettingsLock::unlock()
{
    if (m_lock.isLocked())
        m_lock.unlock();
}

QString SettingsLock::errorString() const
{
    switch (m_lock.error()) {
    case QLockFile::NoError:
    case QLockFile::LockFailedError: return {};
    case QLockFile::PermissionError:
        return QStringLiteral("The lock file \"%1\" cannot be made: permission denied.")
            .arg(QDir::toNativeSeparators(lockFileOf(m_file)));
    case QLockFile::UnknownError: break;
    }
    return QStringLiteral("The lock file \"%1\" cannot be made.").arg(QDir::toNativeSeparators(lockFileOf(m_file)));
}
