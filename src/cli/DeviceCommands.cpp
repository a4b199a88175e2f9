#include "book/BookRules.h"
#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "cli/BookJson.h"
#include "cli/Command.h"
#include "cli/Interruption.h"
#include "cli/WriteProgress.h"
#include "platform/SerialPort.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

// The commands that talk to the device: ports, detect, read and write.
namespace CommandLine {

namespace {
// One port alone: told on the terminal as it comes, without the port's name.
class DirectReport : public PortReport
{
public:
    DirectReport(Context &ctx, bool progressBar) : m_ctx(ctx), m_progress(ctx.err, progressBar) {}

    void result(const QString &line) override { m_ctx.out << line << '\n'; }
    void message(const QString &text) override
    {
        m_progress.end();
        m_ctx.err << text << '\n';
        m_ctx.err.flush();
    }
    void trace(const QString &entry) override
    {
        m_ctx.err << entry << '\n';
        m_ctx.err.flush();
    }
    void progressed(int done, int total) override { m_progress.progressed(done, total); }
    void groupWritten(int group) override { m_progress.groupWritten(group); }
    void progressEnded() override { m_progress.end(); }

private:
    Context &m_ctx;
    WriteProgress m_progress;
};

// A read's rows as the device sent them, and as the book keeps them.
struct ReadRows
{
    QStringList names;
    QStringList texts;
    QStringList keptNames;
    QStringList keptTexts;
};

ReadRows readRows(const QList<Protocol::Row> &rows)
{
    ReadRows read;
    for (const Protocol::Row &row : rows) {
        read.names.append(row.name);
        read.texts.append(row.text);
        const BookRules::KeptRow kept = BookRules::keptRow(row.name, row.text);
        read.keptNames.append(kept.name);
        read.keptTexts.append(kept.text);
    }
    return read;
}
} // namespace

DeviceOptions Command::deviceOptions() const
{
    return DeviceOptions{m_speed, isSet(Option::Trace)};
}

void Command::listenForStops()
{
    if (m_ctx.interruption)
        m_ctx.interruption->arm();
}

int Command::withSignal(int code) const
{
    return code == Interrupted && m_ctx.interruption ? Interrupted + m_ctx.interruption->signal() : code;
}

QList<SeveralPorts::Outcome> Command::onEachPort(const QStringList &names, const SeveralPorts::Job &job)
{
    // A bar redrawn in place would run through the trace's lines: with --trace, plain lines.
    SeveralPorts several(names, m_ctx, deviceOptions(), m_ctx.errIsTerminal && !isSet(Option::Trace));
    return several.run(job);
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
    QStringList names;
    if (const std::optional<int> failed = takePorts(names))
        return *failed;
    listenForStops();
    if (names.size() > 1) {
        return SeveralPorts::summarise(
            onEachPort(names, [](PortCommand &command, const QString &port) { return command.detect(port); }),
            m_ctx.err);
    }
    DirectReport report(m_ctx, false);
    PortCommand command(m_ctx.port, m_ctx.clock, report, deviceOptions(), m_ctx.interruption);
    return withSignal(command.detect(names.first()));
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
    QStringList names;
    if (const std::optional<int> failed = givenPorts(names))
        return *failed;
    if (into && names.size() > 1)
        return usage(QStringLiteral("--into takes the rows of one port, not of several"));
    // Refused before the device is touched: the window would lose this change.
    if (into && (!lockSettings() || !loadSettings()))
        return SettingsProblem;
    if (const std::optional<int> failed = takePorts(names))
        return *failed;
    if (names.size() > 1)
        return readSeveral(names);
    listenForStops();
    DirectReport report(m_ctx, false);
    PortCommand command(m_ctx.port, m_ctx.clock, report, deviceOptions(), m_ctx.interruption);
    const int code = command.read(names.first(), into);
    if (code != Done)
        return withSignal(code);

    // Shown as the device sent them; kept by the book's own rules, as the window's read and
    // Save keep them.
    const ReadRows rows = readRows(command.rows());
    // The group keeps its name. The rows are shown even when the save fails: they are the
    // only copy.
    bool saved = true;
    if (into) {
        QStringList book = m_prefs->groupMessages();
        book[*into - 1]
            = encodeGroupRecord(decodeGroupRecord(book.value(*into - 1)).groupName, rows.keptNames, rows.keptTexts);
        saved = saveSettings(book);
    }
    if (isSet(Option::Json)) {
        m_ctx.out << QJsonDocument(BookJson::messagesObject(rows.names, rows.texts)).toJson(QJsonDocument::Indented);
    } else {
        for (const QString &line : PortCommand::rowLines(command.rows()))
            m_ctx.out << line << '\n';
    }
    return saved ? Done : SettingsProblem;
}

int Command::readSeveral(const QStringList &names)
{
    listenForStops();
    const QList<SeveralPorts::Outcome> outcomes
        = onEachPort(names, [](PortCommand &command, const QString &port) { return command.read(port); });
    // The rows once every port has ended, in the order the ports were given; a port that
    // failed says why instead.
    if (isSet(Option::Json)) {
        QJsonArray ports;
        for (const SeveralPorts::Outcome &outcome : outcomes) {
            QJsonObject port{{QStringLiteral("port"), outcome.port}};
            if (outcome.code == Done) {
                const ReadRows rows = readRows(outcome.rows);
                port.insert(QStringLiteral("messages"),
                            BookJson::messagesObject(rows.names, rows.texts).value(QStringLiteral("messages")));
            } else {
                port.insert(QStringLiteral("error"), outcome.reason);
            }
            ports.append(port);
        }
        m_ctx.out << QJsonDocument(QJsonObject{{QStringLiteral("ports"), ports}}).toJson(QJsonDocument::Indented);
    } else {
        for (const SeveralPorts::Outcome &outcome : outcomes) {
            if (outcome.code != Done)
                continue;
            for (const QString &line : PortCommand::rowLines(outcome.rows))
                m_ctx.out << outcome.port << ": " << line << '\n';
        }
    }
    return SeveralPorts::summarise(outcomes, m_ctx.err);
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
    QStringList names;
    if (const std::optional<int> failed = takePorts(names))
        return *failed;

    MessageBook book;
    book.setGroupMessages(m_prefs->groupMessages());
    book.takeAllGroupNames();
    book.setCurrentGroup(quint8(group ? *group - 1 : 0));
    const WriteTransaction::Scope scope = all ? WriteTransaction::Scope::AllGroupsOnly : WriteTransaction::Scope::ShownGroup;
    listenForStops();
    if (names.size() > 1) {
        // Each port writes a book of its own: the same one, shared with no other thread.
        return SeveralPorts::summarise(onEachPort(names,
                                                  [book, scope](PortCommand &command, const QString &port) {
                                                      const MessageBook own = book;
                                                      return command.write(port, own, scope);
                                                  }),
                                       m_ctx.err);
    }
    // A bar redrawn in place would run through the trace's lines: with --trace, plain lines.
    DirectReport report(m_ctx, m_ctx.errIsTerminal && !isSet(Option::Trace));
    PortCommand command(m_ctx.port, m_ctx.clock, report, deviceOptions(), m_ctx.interruption);
    return withSignal(command.write(names.first(), book, scope));
}

} // namespace CommandLine
