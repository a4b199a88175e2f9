/*
 * Rewrites a file through its own handle, never a new file: on Linux room for the new length is
 * reserved first, then the bytes go from offset 0, the file is cut to their length and, on Unix,
 * synced.
 */
#include "plist/InPlaceWrite.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool writeInPlace(const QString &path, const QByteArray &bytes, QString &reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
#ifdef Q_OS_LINUX
    if (!bytes.isEmpty()) {
        const int error = posix_fallocate(file.handle(), 0, off_t(bytes.size()));
        // These two codes are passed by, so the write goes on without the reservation.
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
            reason = QString::fromLocal8Bit(std::strerror(error));
            return false;
        }
    }
#endif
    // A shorter write leaves the old tail, which the resize cuts off.
    if (file.write(bytes) != bytes.size() || !file.resize(bytes.size())) {
        reason = file.errorString();
        return false;
    }
#ifdef Q_OS_UNIX
    if (fsync(file.handle()) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    return true;
}
