#include "platform/qt/QtPortList.h"

#include "platform/VirtualPortFolder.h"
#include "platform/qt/PortSystemCalls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <future>
#include <mutex>
#include <system_error>

namespace {
QStringList systemPortNames()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names.append(info.portName());
    return names;
}

std::mutex prefetchMutex;
std::future<QStringList> prefetched;

// The search started by prefetch(), if one is pending; it is the caller's from then on.
std::future<QStringList> takePrefetch()
{
    const std::lock_guard<std::mutex> lock(prefetchMutex);
    return std::move(prefetched);
}

// The prefetched system ports when a search was started, else a search now.
QStringList takeSystemPortNames()
{
    std::future<QStringList> pending = takePrefetch();
    return pending.valid() ? pending.get() : systemPortNames();
}
}

QString QtPortList::virtualPortFolder()
{
    return VirtualPortFolder::path();
}

QStringList QtPortList::virtualNames()
{
    QStringList names;
    if (virtualPortFolder().isEmpty())
        return names;
    const QDir folder(virtualPortFolder());
    const QFileInfoList entries = folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() && PortSystemCalls::isCharacterDevice(entry.absoluteFilePath()))
            names.append(entry.fileName());
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

void QtPortList::prefetch()
{
    const std::lock_guard<std::mutex> lock(prefetchMutex);
    if (prefetched.valid())
        return;
    try {
        prefetched = std::async(std::launch::async, systemPortNames);
    } catch (const std::system_error &) {
        return; // no thread to be had: names() searches itself
    }
    // A program that ends before it asked for the list waits for the search while Qt
    // still stands, not when the globals are torn down.
    qAddPostRoutine([] {
        if (const std::future<QStringList> pending = takePrefetch(); pending.valid())
            pending.wait();
    });
}

QStringList QtPortList::names()
{
    QStringList names = takeSystemPortNames();
    for (const QString &name : virtualNames()) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

bool QtPortList::isTerminalDevice(const QString &path)
{
    return PortSystemCalls::isCharacterDevice(path);
}

QString QtPortList::deviceOf(const QString &name)
{
    // As the port opens it: a system port of the same name comes before a virtual one.
    const QSerialPortInfo info(name);
    if (!info.isNull())
        return info.systemLocation();
    return virtualTarget(name);
}

QString QtPortList::virtualTarget(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")
        || virtualPortFolder().isEmpty())
        return {};
    const QFileInfo link(virtualPortFolder() + QLatin1Char('/') + name);
    if (!link.isSymLink())
        return {};
    const QString target = link.canonicalFilePath();
    return PortSystemCalls::isCharacterDevice(target) ? target : QString();
}
