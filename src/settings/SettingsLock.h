#pragma once

#include <QLockFile>
#include <QString>

// The lock on the settings file. The window keeps the message book in memory and writes
// it when it quits, over anything saved meanwhile, so it holds the lock for its whole run; a
// command that changes the settings takes it for the change and refuses while the window
// holds it. Commands that only read take no lock. A lock left by a program that died is
// taken over, and so is a lock file that names no holder once it is old enough.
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
    // Who holds the lock on settingsFile now, looked at without taking it; None when no
    // running program does.
    static Holder heldBy(const QString &settingsFile);

    // QLockFile names its holder in one short write right after making the lock file, so a
    // lock file that still names none after this long was left by no program at work (one
    // that died in between, a full disk, a file made by hand): it is taken over. A holder
    // stalled in between keeps it all the same: QLockFile takes a stale file away only when
    // it gets the system lock that the holder has held on it from the start.
    static constexpr int kNamelessLockAgeMs = 5000;

    // For the window's run. A command's change in progress, or a lock file that names no
    // holder yet, is waited for, up to waitMs; a lock held by another window is left to it.
    // True when held.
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
    // Why the last attempt failed when no holder was found: the settings path is no plain
    // file, a lock file naming no holder is in the way, or the lock file cannot be made.
    QString errorString() const;

private:
    enum class Failure { None, Held, NotAFile, NamelessLockFile, CannotMake };

    // One attempt, without waiting.
    bool attempt();
    // Reads the lock file's holder into m_holder and m_holderPid; false when it names none.
    bool readHolder();

    QString m_file;
    QString m_lockFile;
    QLockFile m_lock;
    Failure m_failure = Failure::None;
    QString m_notAFile; // why the settings path is refused, for Failure::NotAFile
    Holder m_holder = Holder::None;
    qint64 m_holderPid = 0;
};
