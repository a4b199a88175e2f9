#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Makes files and folders unwritable for this process for as long as it lives: by their mode
// where that stops this process, else by read-only bind mounts (root, where permission bits
// stop nothing), which need enterPrivateMounts() first. Linux only; elsewhere add() fails.
class ReadOnlyPaths
{
public:
    ReadOnlyPaths() = default;
    ~ReadOnlyPaths(); // undoes everything, the last first
    ReadOnlyPaths(const ReadOnlyPaths &) = delete;
    ReadOnlyPaths &operator=(const ReadOnlyPaths &) = delete;

    // Called first thing in main(), before any thread: mounts made afterwards are this
    // process's alone and go with it. True when this process may mount.
    static bool enterPrivateMounts();

    // Makes path (a file or a folder) unwritable; the files in keepWritable (inside that
    // folder) stay writable. False when it cannot be done here.
    bool add(const QString &path, const QStringList &keepWritable = {});
    // How the last add() did it: "mode" or "read-only bind mount".
    QString how() const { return m_how; }

private:
    struct Undo
    {
        QString path;
        bool mounted = false;
        unsigned mode = 0;
    };
    std::vector<Undo> m_undo;
    QString m_how;
};
