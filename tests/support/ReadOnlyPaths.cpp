/*
 * On Linux, add() first clears every write bit with chmod and keeps that change when access() then
 * reports the path unwritable. Otherwise, inside a private mount namespace, it bind-mounts each
 * kept file, binds the path recursively and remounts it read-only. Each change is recorded in
 * m_undo, and the destructor reverses them newest first: mounts are detached and modes are set
 * back.
 */
#include "ReadOnlyPaths.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool g_privateMounts = false;

bool writable(const QByteArray &path)
{
    return access(path.constData(), W_OK) == 0;
}
}

bool ReadOnlyPaths::enterPrivateMounts()
{
    // Making the whole tree private keeps later mounts from spreading to the namespace the process
    // came from; add() uses mounts only when both steps succeeded.
    g_privateMounts = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return g_privateMounts;
}

ReadOnlyPaths::~ReadOnlyPaths()
{
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
        const QByteArray path = QFile::encodeName(it->path);
        if (it->mounted)
            umount2(path.constData(), MNT_DETACH);
        else
            chmod(path.constData(), it->mode);
    }
}

bool ReadOnlyPaths::add(const QString &path, const QStringList &keepWritable)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    if (stat(native.constData(), &st) != 0)
        return false;
    const mode_t mode = st.st_mode & 07777;
    // Clearing 0222 turns 0755 into 0555; root still passes access(W_OK), so the old mode is put
    // back and mounts are tried instead.
    if (chmod(native.constData(), mode & ~mode_t(0222)) == 0) {
        if (!writable(native)) {
            m_undo.push_back({path, false, mode});
            m_how = QStringLiteral("mode");
            return true; // files inside keep their own modes
        }
        chmod(native.constData(), mode);
    }
    if (!g_privateMounts)
        return false;
    // A bind mount copies the read-only flag of the mount it is taken from: the files that
    // stay writable get their own mounts first, and the folder's recursive bind takes them in.
    for (const QString &keep : keepWritable) {
        const QByteArray file = QFile::encodeName(keep);
        if (mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_undo.push_back({keep, true, 0});
    }
    // The path's own mount is recorded before the remount, so the destructor detaches it even when
    // the remount fails.
    if (mount(native.constData(), native.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return false;
    m_undo.push_back({path, true, 0});
    if (mount(nullptr, native.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return false;
    m_how = QStringLiteral("read-only bind mount");
    return !writable(native);
}

#else

bool ReadOnlyPaths::enterPrivateMounts()
{
    return false;
}

ReadOnlyPaths::~ReadOnlyPaths() = default;

bool ReadOnlyPaths::add(const QString &, const QStringList &)
{
    return false;
}

#endif
