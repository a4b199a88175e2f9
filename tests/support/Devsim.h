#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <functional>

// Real-time runs against wendmoor-devsim on a pseudo-terminal: its memory file and its start.
namespace Devsim {

// A memory file as the simulator keeps it: groups named groupName, each message made by
// message(group, index) as it came in a frame ("name:text", "text" or empty).
inline bool writeMemory(const QString &file, int kind, int groups, const QString &groupName,
                        const std::function<QString(int group, int message)> &message)
{
    QJsonArray all;
    for (int g = 0; g < groups; ++g) {
        QJsonArray messages;
        for (int m = 0; m < 20; ++m)
            messages.append(message(g, m));
        all.append(QJsonObject{{"name", groupName}, {"messages", messages}});
    }
    QFile f(file);
    return f.open(QIODevice::WriteOnly)
        && f.write(QJsonDocument(QJsonObject{{"kind", kind}, {"current", 0}, {"groups", all}}).toJson()) > 0;
}

// Starts the simulator (from the build's bin/) with args; true once it has published its
// port under name. On false the reason is in sim's standard error.
inline bool start(QProcess &sim, const QStringList &args, const QByteArray &name)
{
    sim.start(qEnvironmentVariable("WMMU_BINARY_DIR") + QStringLiteral("/bin/wendmoor-devsim"), args);
    return sim.waitForReadyRead(10000) && sim.readLine().trimmed() == name;
}

} // namespace Devsim
