#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstddef>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Where virtual ports live, the links to terminals that the device simulator publishes:
// "wendmoor-ports" in the user's runtime folder ($XDG_RUNTIME_DIR); where that is not set, in
// "runtime-<user>" of the temporary folder, the runtime folder Qt itself falls back to. The
// simulator and the utility share this one rule. It is worked out here rather than asked of
// QStandardPaths, which prints a warning on the terminal whenever the variable is unset.
namespace VirtualPortFolder {

// The user's runtime folder; empty when the fallback folder belongs to someone else, whose
// links nobody should follow.
inline QString runtimeFolder()
{
    const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!given.isEmpty())
        return QDir::cleanPath(given);
    const uid_t uid = ::getuid();
    // The reentrant form: devices on several threads ask at once.
    passwd entry = {};
    passwd *user = nullptr;
    char buffer[4096];
    const bool found = ::getpwuid_r(uid, &entry, buffer, sizeof buffer, &user) == 0 && user && user->pw_name;
    const QString name = found ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + name;
    struct stat status = {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) == 0
        && (!S_ISDIR(status.st_mode) || status.st_uid != uid))
        return {};
    return folder;
}

// The folder of virtual ports; empty when there is none to be had.
inline QString path()
{
    const QString runtime = runtimeFolder();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/wendmoor-ports");
}

} // namespace VirtualPortFolder
