#pragma once

#include <QLockFile>
#include <QString>

// The lock on the settings file. The window keeps the message book in memory and writes
// it when it quits, over anything saved meanwhile, so it holds the lock for its whole run; a
// command that changes the settings takes it for the change and refuses while the window
// holds it. Commands that only read take no lock. A lock left by a program that died is
// taken over.
class SettingsLock
{
public:
    enum class Holder { None, Window, Command };

    explicit SettingsLock(const QString &settingsFile);
    ~SettingsLock();
    SettingsLock(const SettingsLock &) = delete;
    SettingsLock &operator=(const SettingsLock &) = delete;

    // The lock file of a settings file, the same for every name of that file (links, "..").
    // "<file>.lock" beside the file the name leads to; where that folder takes no new file
    // (a writable file in a read-only folder, which is saved in place), "<name>-<hash of its
    // path>.lock" in Preferences::userConfigDir().
    static QString lockFileOf(const QString &settingsFile);
    // The file a settings path names, every link resolved: the canonical path of the file,
    // or, for a file not made yet, the canonical path of its nearest existing folder with the
    // rest of the path.
    static QString canonicalPath(const QString &settingsFile);
    // The name the command line runs under; a lock held by any other program is the window's.
    static QString commandName();

    // For the window's run. A command's change in progress is waited for, up to waitMs; a
    // lock held by another window is left to it. True when held.
    bool lockForWindow(int waitMs = 10000);
    // For a command's change: true when taken; false when the window or another command
    // holds it (holder() says which), or for another reason (errorString()).
    bool lockForChange();
    void unlock();
    bool isLocked() const { return m_lock.isLocked(); }

    // Who held the lock when the last attempt failed; None when it failed for another reason.
    Holder holder() const { return m_holder; }
    // The process that held it then.
    qint64 holderPid() const { return m_holderPid; }
    // Why the lock file could not be made, when that was the failure.
    QString errorString() const;

private:
    enum class Failure { None, Held, CannotMake };

    // One attempt, without waiting.
    bool attempt();
    // Reads the lock file's holder into m_holder and m_holderPid; false when it names none.
    bool readHolder();

    QString m_file;
    QString m_lockFile;
    QLockFile m_lock;
    Failure m_failure = Failure::None;
    Holder m_holder = Holder::None;
    qint64 m_holderPid = 0;
};
