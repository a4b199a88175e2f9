#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz targets: the checks live in tests/reliability (FuzzChecks), so the
// tests replay kept inputs through the same code. A broken property aborts, which
// libFuzzer reports as a crash and keeps the input.

inline QByteArray fuzzInput(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A folder of this process's own for the files a check writes; in memory when it can be.
inline QString fuzzWorkDir()
{
    static QTemporaryDir dir(
        QDir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
            .filePath(QStringLiteral("wmmu-fuzz-XXXXXX")));
    return dir.path();
}

inline int fuzzVerdict(const QString &problem)
{
    if (problem.isEmpty())
        return 0;
    std::fprintf(stderr, "\n*** check failed: %s\n", qUtf8Printable(problem));
    std::abort();
}
