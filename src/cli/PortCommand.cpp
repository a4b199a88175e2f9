#include "cli/PortCommand.h"

#include "book/MessageBook.h"
#include "cli/CommandLine.h"
#include "cli/Interruption.h"
#include "transfer/TraceText.h"

namespace CommandLine {

namespace {
// "group 4", "groups 1 to 3": groups (0-9, in order, without gaps) as the user counts them.
QString groupsText(const QList<int> &groups)
{
    if (groups.size() == 1)
        return QStringLiteral("group %1").arg(groups.first() + 1);
    return QStringLiteral("groups %1 to %2").arg(groups.first() + 1).arg(groups.last() + 1);
}

// Where an interrupted write left the device, as its last line says it.
QString stoppedWriteText(const WriteTransaction::StopPoint &at)
{
    if (at.group >= 0) {
        QString text;
        if (!at.groupsWritten.isEmpty()) {
            text = groupsText(at.groupsWritten);
            text[0] = text.at(0).toUpper();
            text += at.groupsWritten.size() == 1 ? QStringLiteral(" was written whole.\n")
                                                 : QStringLiteral(" were written whole.\n");
        }
        return text
            + QStringLiteral(
                  "Interrupted: group %1, %2 of %3 commands written; the device may now hold part of the old "
                  "group.")
                  .arg(at.group + 1)
                  .arg(at.commandsDone)
                  .arg(at.commandsPerGroup);
    }
    if (at.groupsWritten.isEmpty())
        return QStringLiteral("Interrupted before anything was written; the device is as it was.");
    return QStringLiteral("Interrupted after %1: %2 written whole, %3 not written; the device holds each group "
                          "whole, old or new.")
        .arg(groupsText({at.groupsWritten.last()}), groupsText(at.groupsWritten), groupsText(at.groupsLeft));
}
} // namespace

PortCommand::PortCommand(SerialPort &port, Clock &clock, PortReport &report, const DeviceOptions &options,
                         Interruption *interruption)
    : m_report(report), m_dialogs(report), m_interruption(interruption), m_device(port, clock, m_dialogs),
      m_trace(options.trace)
{
    m_device.setSweepSpeed(options.speed);
    if (m_trace) {
        QObject::connect(&m_device.trace(), &ProtocolTrace::entryAdded, &m_device.trace(),
                         [this](const QString &entry) { m_report.trace(entry); });
        m_device.trace().setOn(true);
    }
    QObject::connect(&m_device.writer(), &WriteTransaction::progressed, &m_device,
                     [this](int done, int total) { m_report.progressed(done, total); });
    QObject::connect(&m_device.writer(), &WriteTransaction::groupWritten, &m_device,
                     [this](int group) { m_report.groupWritten(group); });
    // A stop asked from outside stops the device's exchanges from then on. The device may
    // live on another thread than the request: the call then waits for the device's next
    // wait, which lets events run.
    if (interruption) {
        DeviceExchange *device = &m_device;
        QObject::connect(interruption, &Interruption::requested, device, [device] { device->requestStop(); });
        if (interruption->signal() != 0)
            device->requestStop();
    }
}

bool PortCommand::stopped()
{
    return m_device.link().stopRequested() || (m_interruption && m_interruption->signal() != 0);
}

int PortCommand::interrupted(const QString &message)
{
    m_report.message(message);
    return Interrupted;
}

std::optional<int> PortCommand::open(const QString &name)
{
    // The window's texts for a port that is not there or will not open come through the
    // dialogs; the system's reason with them.
    const int code = exitCodeOf(m_device.connectTo(name, false));
    return code == Done ? std::nullopt : std::optional<int>(code);
}

int PortCommand::detect(const QString &name)
{
    if (m_trace) {
        // The window's trace leaves the probes out; here they are what there is to see.
        QObject::connect(&m_device.link(), &DeviceLink::probed, &m_device,
                         [this](double speed, const QByteArray &answer) {
                             m_report.trace(QStringLiteral("PROBE %1: WRITE: <0x07>\nRESPONSE: %2")
                                                .arg(qRound(speed))
                                                .arg(TraceText::escaped(QString::fromLatin1(answer))));
                         });
    }
    const ConnectionControl::Attempt attempt = m_device.connectTo(name, true);
    if (stopped() && attempt != ConnectionControl::Attempt::Connected)
        return interrupted(QStringLiteral("Interrupted before a device was found."));
    // The window's texts for a port that is not there or will not open came through the
    // dialogs, with the system's reason.
    if (attempt == ConnectionControl::Attempt::Connected)
        m_report.result(m_device.connection().linkText());
    else if (attempt == ConnectionControl::Attempt::NoDevice)
        m_report.message(m_device.connection().linkText());
    return exitCodeOf(attempt);
}

int PortCommand::read(const QString &name, std::optional<int> into)
{
    if (const std::optional<int> failed = open(name))
        return *failed;
    const ReadTransaction::Outcome outcome = m_device.read();
    // Interrupted, the read keeps nothing: not even rows that had come whole, which a script
    // would otherwise take from a command that did not end as asked.
    if (stopped())
        return interrupted(
            into ? QStringLiteral("Interrupted: nothing was read; group %1 of the book is as it was.").arg(*into)
                 : QStringLiteral("Interrupted: nothing was read."));
    if (outcome == ReadTransaction::Outcome::NoDevice)
        m_report.message(m_device.connection().linkText());
    return exitCodeOf(outcome);
}

QStringList PortCommand::rowLines(const QList<Protocol::Row> &rows)
{
    QStringList lines;
    for (qsizetype r = 0; r < rows.size(); ++r)
        lines.append(
            QStringLiteral("%1 %2: %3").arg(r + 1, 2, 10, QLatin1Char('0')).arg(rows.at(r).name, rows.at(r).text));
    return lines;
}

int PortCommand::write(const QString &name, const MessageBook &book, WriteTransaction::Scope scope)
{
    if (const std::optional<int> failed = open(name))
        return *failed;
    const WriteTransaction::Outcome outcome = m_device.write(book, scope);
    m_report.progressEnded();
    switch (outcome) {
    case WriteTransaction::Outcome::Stopped: return interrupted(stoppedWriteText(m_device.writer().stoppedAt()));
    case WriteTransaction::Outcome::Written:
        m_report.result(QStringLiteral("Write Successful!"));
        // A stop asked as the last command was answered: all of it is there, and the
        // program still ends as it was asked to.
        if (stopped())
            return Interrupted;
        break;
    case WriteTransaction::Outcome::NoDevice: m_report.message(m_device.connection().linkText()); break;
    case WriteTransaction::Outcome::Refused:
        m_report.message(QStringLiteral("%1 The device keeps one group, not all ten: write one with --group GROUP. "
                                        "Nothing was written.")
                             .arg(m_device.connection().linkText()));
        break;
    case WriteTransaction::Outcome::GroupNameFailed:
    case WriteTransaction::Outcome::MessagesFailed:
    case WriteTransaction::Outcome::Busy:
    case WriteTransaction::Outcome::Cancelled: break; // told in the window's words, through the dialogs
    }
    return exitCodeOf(outcome);
}

} // namespace CommandLine
