#pragma once

#include <QByteArray>
#include <QString>

// Overwrites the file at path with bytes, in place, for a file whose folder takes no new
// file. Room for all of them is taken before the first byte is written, so a disk too full
// for them leaves the old file as it was, and the bytes are on the disk before it returns.
// False with the system's reason when anything fails. The one place of the library that
// calls the operating system itself: a port to another system changes this file.
bool writeInPlace(const QString &path, const QByteArray &bytes, QString &reason);
