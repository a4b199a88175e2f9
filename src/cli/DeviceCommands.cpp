#include "book/BookRules.h"
#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "cli/BookJson.h"
#include "cli/Command.h"
#include "cli/Interruption.h"
#include "cli/WriteProgress.h"
#include "link/DeviceLink.h"
#include "platform/SerialPort.h"
#include "transfer/DeviceExchange.h"
#include "transfer/TraceText.h"

#include <QJsonDocument>

// The commands that talk to the device: ports, detect, read and write.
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

void Command::buildDevice()
{
    m_device = std::make_unique<DeviceExchange>(m_ctx.port, m_ctx.clock, m_dialogs);
    m_device->setSweepSpeed(m_speed);
    if (isSet(Option::Trace)) {
        m_device->trace().setOn(true);
        QObject::connect(&m_device->trace(), &ProtocolTrace::entryAdded, [this](const QString &entry) {
            m_ctx.err << entry << '\n';
            m_ctx.err.flush();
        });
    }
    // A stop asked from outside stops the device's exchanges from then on.
    if (Interruption *interruption = m_ctx.interruption) {
        interruption->arm();
        DeviceExchange *device = m_device.get();
        QObject::connect(interruption, &Interruption::requested, device, [device] { device->requestStop(); });
        if (interruption->signal() != 0)
            device->requestStop();
    }
}

std::optional<int> Command::openDevice()
{
    QString name;
    if (const std::optional<int> failed = takePort(name))
        return failed;
    buildDevice();
    // The window's texts for a port that is not there or will not open come through the
    // dialogs; the system's reason with them.
    const int code = exitCodeOf(m_device->connectTo(name, false));
    return code == Done ? std::nullopt : std::optional<int>(code);
}

bool Command::interrupted() const
{
    return m_ctx.interruption && m_ctx.interruption->signal() != 0;
}

int Command::stopped(const QString &message)
{
    m_ctx.err << message << '\n';
    return Interrupted + m_ctx.interruption->signal();
}

int Command::ports()
{
    if (!m_rest.isEmpty())
        return usage(QStringLiteral("ports takes no arguments"));
    for (const QString &name : m_ctx.port.availablePorts())
        m_ctx.out << name << '\n';
    return Done;
}

int Command::detect()
{
    if (!m_rest.isEmpty())
        return usage(QStringLiteral("detect takes no arguments"));
    if (const std::optional<int> failed = takeBaud())
        return *failed;
    QString name;
    if (const std::optional<int> failed = takePort(name))
        return *failed;
    buildDevice();
    if (isSet(Option::Trace)) {
        // The window's trace leaves the probes out; here they are what there is to see.
        QObject::connect(&m_device->link(), &DeviceLink::probed, [this](double speed, const QByteArray &answer) {
            m_ctx.err << QStringLiteral("PROBE %1: WRITE: <0x07>\n").arg(qRound(speed)) << QStringLiteral("RESPONSE: ")
                      << TraceText::escaped(QString::fromLatin1(answer)) << '\n';
            m_ctx.err.flush();
        });
    }
    const ConnectionControl::Attempt attempt = m_device->connectTo(name, true);
    if (interrupted() && attempt != ConnectionControl::Attempt::Connected)
        return stopped(QStringLiteral("Interrupted before a device was found."));
    // The window's texts for a port that is not there or will not open came through the
    // dialogs, with the system's reason.
    if (attempt == ConnectionControl::Attempt::Connected)
        m_ctx.out << m_device->connection().linkText() << '\n';
    else if (attempt == ConnectionControl::Attempt::NoDevice)
        m_ctx.err << m_device->connection().linkText() << '\n';
    return exitCodeOf(attempt);
}

int Command::read()
{
    if (!m_rest.isEmpty())
        return usage(QStringLiteral("read takes no arguments"));
    std::optional<int> into;
    if (const std::optional<int> failed = takeGroup(Option::Into, into))
        return *failed;
    if (const std::optional<int> failed = takeBaud())
        return *failed;
    // Refused before the device is touched: the window would lose this change.
    if (into && (!lockSettings() || !loadSettings()))
        return SettingsProblem;
    if (const std::optional<int> failed = openDevice())
        return *failed;
    const ReadTransaction::Outcome outcome = m_device->read();
    // Interrupted, the read keeps nothing: not even rows that had come whole, which a script
    // would otherwise take from a command that did not end as asked.
    if (interrupted())
        return stopped(
            into ? QStringLiteral("Interrupted: nothing was read; group %1 of the book is as it was.").arg(*into)
                 : QStringLiteral("Interrupted: nothing was read."));
    if (outcome == ReadTransaction::Outcome::NoDevice)
        m_ctx.err << m_device->connection().linkText() << '\n';
    if (outcome != ReadTransaction::Outcome::Read)
        return exitCodeOf(outcome);

    // Shown as the device sent them; kept by the book's own rules, as the window's read and
    // Save keep them.
    QStringList names;
    QStringList texts;
    QStringList keptNames;
    QStringList keptTexts;
    for (const Protocol::Row &row : m_device->rows()) {
        names.append(row.name);
        texts.append(row.text);
        const BookRules::KeptRow kept = BookRules::keptRow(row.name, row.text);
        keptNames.append(kept.name);
        keptTexts.append(kept.text);
    }
    // The group keeps its name. The rows are shown even when the save fails: they are the
    // only copy.
    bool saved = true;
    if (into) {
        QStringList book = m_prefs->groupMessages();
        book[*into - 1] = encodeGroupRecord(decodeGroupRecord(book.value(*into - 1)).groupName, keptNames, keptTexts);
        saved = saveSettings(book);
    }
    if (isSet(Option::Json)) {
        m_ctx.out << QJsonDocument(BookJson::messagesObject(names, texts)).toJson(QJsonDocument::Indented);
    } else {
        for (int r = 0; r < names.size(); ++r)
            m_ctx.out
                << QStringLiteral("%1 %2: %3\n").arg(r + 1, 2, 10, QLatin1Char('0')).arg(names.at(r), texts.at(r));
    }
    return saved ? Done : SettingsProblem;
}

int Command::write()
{
    if (!m_rest.isEmpty())
        return usage(QStringLiteral("write takes no arguments"));
    const bool all = isSet(Option::All);
    if (all == isSet(Option::Group))
        return usage(QStringLiteral("write takes either --group GROUP or --all"));
    std::optional<int> group;
    if (const std::optional<int> failed = takeGroup(Option::Group, group))
        return *failed;
    if (const std::optional<int> failed = takeBaud())
        return *failed;
    if (!loadSettings())
        return SettingsProblem;
    if (const std::optional<int> failed = openDevice())
        return *failed;

    // A bar redrawn in place would run through the trace's lines: with --trace, plain lines.
    WriteProgress progress(m_ctx.err, m_ctx.errIsTerminal && !isSet(Option::Trace));
    m_dialogs.beforeMessage = [&progress] { progress.end(); };
    QObject::connect(&m_device->writer(), &WriteTransaction::progressed, &progress, &WriteProgress::progressed);
    QObject::connect(&m_device->writer(), &WriteTransaction::groupWritten, &progress, &WriteProgress::groupWritten);
    MessageBook book;
    book.setGroupMessages(m_prefs->groupMessages());
    book.takeAllGroupNames();
    book.setCurrentGroup(quint8(group ? *group - 1 : 0));
    const WriteTransaction::Outcome outcome
        = m_device->write(book, all ? WriteTransaction::Scope::AllGroupsOnly : WriteTransaction::Scope::ShownGroup);
    progress.end();
    m_dialogs.beforeMessage = nullptr;
    if (outcome == WriteTransaction::Outcome::Stopped)
        return stopped(stoppedWriteText(m_device->writer().stoppedAt()));
    switch (outcome) {
    case WriteTransaction::Outcome::Written:
        m_ctx.out << QStringLiteral("Write Successful!\n");
        // A stop asked as the last command was answered: all of it is there, and the
        // program still ends as it was asked to.
        if (interrupted())
            return Interrupted + m_ctx.interruption->signal();
        break;
    case WriteTransaction::Outcome::NoDevice: m_ctx.err << m_device->connection().linkText() << '\n'; break;
    case WriteTransaction::Outcome::Refused:
        m_ctx.err << QStringLiteral("%1 The device keeps one group, not all ten: write one with --group GROUP. "
                                    "Nothing was written.\n")
                         .arg(m_device->connection().linkText());
        break;
    case WriteTransaction::Outcome::GroupNameFailed:
    case WriteTransaction::Outcome::MessagesFailed:
    case WriteTransaction::Outcome::Busy:
    case WriteTransaction::Outcome::Cancelled:
    case WriteTransaction::Outcome::Stopped: break; // told in the window's words, through the dialogs
    }
    return exitCodeOf(outcome);
}

} // namespace CommandLine
