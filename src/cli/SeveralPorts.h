#pragma once

#include "cli/CommandLine.h"
#include "cli/PortCommand.h"
#include "transfer/Protocol.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

namespace CommandLine {

class SeveralProgress;

// A device command on several ports at once. Each port gets its own line (serial port and
// clock, from the context), its own device and its own worker thread, whose event loop runs
// the device's waits; the ports share nothing. What each tells comes back to this thread and
// is written here, each line after its port's name ("devsimA: Write Successful!"); the
// trace, the messages and the progress as they come, the results as the job tells them.
class SeveralPorts : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        QString port;
        int code = Done;             // with an interruption's signal added
        QString reason;              // what went wrong, in the port's first message; empty when nothing did
        QList<Protocol::Row> rows;   // a read's rows
    };
    using Job = std::function<int(PortCommand &command, const QString &port)>;

    // progressBars: the write's progress as a bar for each port, redrawn in place (the error
    // output is a terminal), else as plain lines.
    SeveralPorts(const QStringList &ports, Context &context, const DeviceOptions &options, bool progressBars,
                 QObject *parent = nullptr);
    ~SeveralPorts() override;

    // Runs job on every port side by side and returns, in the order of the ports, how each
    // ended, once all have.
    QList<Outcome> run(const Job &job);

    // The highest exit code among the outcomes, with a summary of the ports that failed on
    // err (nothing when none did).
    static int summarise(const QList<Outcome> &outcomes, QTextStream &err);

    // One of the kinds of things a port tells, as they travel to this thread.
    enum class Told { Result, Message, Trace, Progress, GroupWritten, ProgressEnded };

private:
    void told(int port, int kind, const QString &text, int a, int b);
    void writeLines(QTextStream &stream, int port, const QString &text);

    QStringList m_ports;
    Context &m_ctx;
    DeviceOptions m_options;
    QList<Outcome> m_outcomes;
    SeveralProgress *m_progress = nullptr;
};

} // namespace CommandLine
