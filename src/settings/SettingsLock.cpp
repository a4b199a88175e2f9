#include "settings/SettingsLock.h"

#include "settings/Preferences.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

#include <algorithm>

SettingsLock::SettingsLock(const QString &settingsFile)
    : m_file(settingsFile), m_lockFile(lockFileOf(settingsFile)), m_lock(m_lockFile)
{
    // Held for as long as the window runs: only a holder that has died makes a lock stale.
    m_lock.setStaleLockTime(0);
}

SettingsLock::~SettingsLock() = default;

QString SettingsLock::canonicalPath(const QString &settingsFile)
{
    QFileInfo info(QFileInfo(settingsFile).absoluteFilePath());
    // A link to a file not made yet: the first save makes the file it leads to.
    for (int links = 0; links < 40 && info.isSymLink() && !info.exists(); ++links)
        info.setFile(info.symLinkTarget());
    if (info.exists())
        return info.canonicalFilePath();
    QString rest = info.fileName();
    QFileInfo folder(info.absolutePath());
    while (!folder.exists()) {
        const QString up = folder.absolutePath();
        if (up == folder.absoluteFilePath())
            break;
        rest = folder.fileName() + u'/' + rest;
        folder.setFile(up);
    }
    return QDir::cleanPath((folder.exists() ? folder.canonicalFilePath() : folder.absoluteFilePath()) + u'/' + rest);
}

QString SettingsLock::lockFileOf(const QString &settingsFile)
{
    const QString file = canonicalPath(settingsFile);
    const QFileInfo folder(QFileInfo(file).absolutePath());
    // A folder not made yet is made for the lock, as it is for the first save.
    if (!folder.exists() || folder.isWritable())
        return file + QStringLiteral(".lock");
    // Every program of the utility works this name out alike, so they all meet there.
    const QByteArray hash = QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(Preferences::userConfigDir())
        .filePath(QStringLiteral("%1-%2.lock").arg(QFileInfo(file).fileName(), QString::fromLatin1(hash)));
}

QString SettingsLock::commandName()
{
    return QStringLiteral("wmmu");
}

SettingsLock::Holder SettingsLock::heldBy(const QString &settingsFile)
{
    const QLockFile lock(lockFileOf(settingsFile));
    qint64 pid = 0;
    QString hostName;
    QString appName;
    if (!lock.getLockInfo(&pid, &hostName, &appName) || pid <= 0)
        return Holder::None;
#ifdef Q_OS_UNIX
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return Holder::None; // left by a program that has ended
#endif
    return appName == commandName() ? Holder::Command : Holder::Window;
}

bool SettingsLock::readHolder()
{
    QString hostName;
    QString appName;
    qint64 pid = 0;
    if (!m_lock.getLockInfo(&pid, &hostName, &appName))
        return false;
    m_failure = Failure::Held;
    m_holderPid = pid;
    m_holder = appName == commandName() ? Holder::Command : Holder::Window;
    return true;
}

bool SettingsLock::attempt()
{
    m_failure = Failure::None;
    m_holder = Holder::None;
    m_holderPid = 0;
    // Before a lock file is made beside it: a folder or a device is no settings file.
    m_notAFile = Preferences::notAFileReason(m_file);
    if (!m_notAFile.isEmpty()) {
        m_failure = Failure::NotAFile;
        return false;
    }
    // The user's settings folder may not be there before the first save.
    QDir().mkpath(QFileInfo(m_lockFile).absolutePath());
    if (m_lock.tryLock(0))
        return true;
    if (m_lock.error() != QLockFile::LockFailedError) {
        m_failure = Failure::CannotMake;
        return false;
    }
    if (readHolder())
        return false;
    // No holder named: it let go between the attempt and the look, or the lock file names
    // none. With a stale time set, QLockFile takes such a file over once it is that old (and
    // no process holds it open locked); a holder it can read is judged by its process as ever,
    // since it has just written its name and its file is young.
    m_lock.setStaleLockTime(kNamelessLockAgeMs);
    const bool taken = m_lock.tryLock(0);
    m_lock.setStaleLockTime(0);
    if (taken)
        return true;
    if (m_lock.error() != QLockFile::LockFailedError) {
        m_failure = Failure::CannotMake;
        return false;
    }
    if (!readHolder())
        m_failure = Failure::NamelessLockFile;
    return false;
}

bool SettingsLock::lockForWindow(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (attempt())
            return true;
        // A command's change ends in moments; a lock file naming no holder names one soon,
        // or is taken over.
        const bool passing = m_holder == Holder::Command || m_failure == Failure::NamelessLockFile;
        if (!passing || deadline.hasExpired())
            return false;
        QThread::msleep(deadline.isForever() ? 50 : std::clamp<qint64>(deadline.remainingTime(), 1, 50));
    }
}

bool SettingsLock::lockForChange()
{
    return attempt();
}

void SettingsLock::unlock()
{
    if (m_lock.isLocked())
        m_lock.unlock();
}

QString SettingsLock::errorString() const
{
    const QString lockFile = QDir::toNativeSeparators(m_lockFile);
    switch (m_failure) {
    case Failure::None:
    case Failure::Held: return {};
    case Failure::NotAFile: return m_notAFile;
    case Failure::NamelessLockFile:
        return QStringLiteral("A lock file is in the way: \"%1\" names no program that holds the settings. "
                              "Such a file is taken over once it is %2 seconds old, unless a program still has it "
                              "locked; try again in a moment.")
            .arg(lockFile)
            .arg(kNamelessLockAgeMs / 1000);
    case Failure::CannotMake: break;
    }
    if (m_lock.error() == QLockFile::PermissionError)
        return QStringLiteral("The lock file \"%1\" cannot be made: permission denied.").arg(lockFile);
    return QStringLiteral("The lock file \"%1\" cannot be made.").arg(lockFile);
}
