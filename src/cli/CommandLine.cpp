#include "cli/CommandLine.h"

#include "book/BookRules.h"
#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "cli/BookJson.h"
#include "cli/Interruption.h"
#include "cli/WriteProgress.h"
#include "link/ConnectionControl.h"
#include "link/DeviceLink.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "settings/Preferences.h"
#include "settings/SettingsLock.h"
#include "transfer/ProtocolTrace.h"
#include "transfer/ReadTransaction.h"
#include "transfer/TraceText.h"
#include "transfer/WriteTransaction.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace CommandLine {

namespace {

const QString kProgram = QStringLiteral("wmmu");

// Messages go to the terminal; there is nobody to ask, and nothing here is ever edited, so
// the save question (asked only about unsaved edits) does not come up.
class TerminalDialogs : public Dialogs
{
public:
    explicit TerminalDialogs(QTextStream &err) : m_err(err) {}

    SaveAnswer askSave(const QString &) override { return SaveAnswer::Cancel; }
    void message(const QString &text, const QString &detail) override
    {
        if (beforeMessage)
            beforeMessage();
        m_err << text << '\n';
        if (!detail.isEmpty())
            m_err << detail << '\n';
        m_err.flush();
    }
    void beep() override {}

    // Runs before each message: a progress bar ends its line first.
    std::function<void()> beforeMessage;

private:
    QTextStream &m_err;
};

struct CommandInfo
{
    QString name;   // "read", "book export"
    QString syntax; // what follows the name in the usage line
    QString summary;
};

const QList<CommandInfo> &commands()
{
    static const QList<CommandInfo> list{
        {QStringLiteral("ports"), QString(),
         QStringLiteral("The serial ports, the system's first, then virtual ports.")},
        {QStringLiteral("detect"), QStringLiteral("[-p PORT] [--baud SPEED] [--trace]"),
         QStringLiteral("Finds the device on the port (the speed sweep) and tells what it is.")},
        {QStringLiteral("read"), QStringLiteral("[-p PORT] [--baud SPEED] [--json] [--trace] [--into GROUP]"),
         QStringLiteral("Reads the device's twenty messages; with --into, also into a group of the book.")},
        {QStringLiteral("write"), QStringLiteral("[-p PORT] [--baud SPEED] (--group GROUP | --all) [--trace]"),
         QStringLiteral("Writes a group of the message book, or all groups, to the device.")},
        {QStringLiteral("book show"), QStringLiteral("[--group GROUP]"), QStringLiteral("Shows the message book.")},
        {QStringLiteral("book export"), QStringLiteral("[--group GROUP] [FILE|-]"),
         QStringLiteral("Writes the message book, or with --group one group, as JSON (to the standard output "
                        "without FILE).")},
        {QStringLiteral("book import"), QStringLiteral("[--group GROUP] FILE|-"),
         QStringLiteral("Takes a book, or with --group one group (a read's output too), from JSON into the "
                        "settings; nothing changes unless all of it keeps the book's rules.")},
    };
    return list;
}

QString generalHelp()
{
    QString text = QStringLiteral("Usage: %1 [--version] [--help] COMMAND [options]\n"
                                  "The Wendmoor Message Management Utility on the command line. It uses the window's "
                                  "settings file unless --settings FILE is given, and the port stored there unless "
                                  "-p PORT is.\n\nCommands:\n")
                       .arg(kProgram);
    for (const CommandInfo &c : commands())
        text += QStringLiteral("  %1%2\n").arg(c.name.leftJustified(14), c.summary);
    text += QStringLiteral("\nEach command takes --help; \"%1 book --help\" lists the book's commands.\n"
                           "Exit codes: 0 done; 1 bad usage or bad input, or the results cannot be written; "
                           "2 the port does not exist or cannot be opened; 3 no device found; 4 the device refused "
                           "or did not answer; 5 the settings file cannot be read or written, or the window has it "
                           "open.\n")
                .arg(kProgram);
    return text;
}

// "book" alone names no command: the commands it groups.
QString bookHelp()
{
    const QString prefix = QStringLiteral("book ");
    QString text = QStringLiteral("Usage: %1 book COMMAND [options]\n"
                                  "The message book kept in the settings file.\n\nCommands:\n")
                       .arg(kProgram);
    for (const CommandInfo &c : commands()) {
        if (c.name.startsWith(prefix))
            text += QStringLiteral("  %1%2\n").arg(c.name.mid(prefix.size()).leftJustified(8), c.summary);
    }
    text += QStringLiteral("\nEach command takes --help, as in \"%1 book import --help\".\n").arg(kProgram);
    return text;
}

// Options that take a value, as they may stand before the command's name.
bool takesValue(const QString &arg)
{
    static const QStringList options{QStringLiteral("--settings"), QStringLiteral("-p"), QStringLiteral("--port"),
                                     QStringLiteral("--group"), QStringLiteral("--into"),
                                     QStringLiteral("--baud")};
    return options.contains(arg);
}

// The words that name the command: "read", or "book" and its own word; empty when none.
QStringList commandWords(const QStringList &args)
{
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            words.append(arg);
            if (words.first() != QLatin1String("book") || words.size() == 2)
                break;
        } else if (takesValue(arg)) {
            ++i;
        }
    }
    return words;
}

// Writes all of bytes; a short write is followed by another, so that a failure comes with
// the system's reason (a file size limit or a full disk first shows as a short write).
bool writeAll(QIODevice &device, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = device.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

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
            + QStringLiteral("Interrupted: group %1, %2 of %3 commands written; the device may now hold part of the old "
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

class Run
{
public:
    Run(const QStringList &arguments, Context &context) : m_arguments(arguments), m_ctx(context), m_dialogs(context.err)
    {
    }

    int exec();

private:
    // Usage errors: the message, and the help that covers it.
    int usage(const QString &message);
    int fail(int code, const QString &message);
    QString commandName() const { return m_words.join(QLatin1Char(' ')); }

    // A group option (--group, --into), when given, into group (1 to 10); the exit code of a
    // usage error when it names no group.
    std::optional<int> takeGroup(const QCommandLineOption &option, std::optional<int> &group);

    Preferences::Location settingsLocation() const;
    // The settings read (once); false, told, when the file is there but cannot be read.
    bool loadSettings();
    // The lock for a change; false, told, when the window or another command has it.
    bool lockSettings();
    bool saveSettings(const QStringList &groupMessages);
    // The port: -p, or the one stored in the settings.
    std::optional<QString> portName();
    // The port into name; the exit code, told, when there is none to use.
    std::optional<int> takePort(QString &name);

    // --baud, when given, into speed; the exit code of a usage error when it names no speed.
    std::optional<int> takeBaud();
    // The engine on the context's port and clock.
    void buildEngine();
    // Opens the port for a transfer; the exit code when it does not open.
    std::optional<int> openPort(const QString &name);
    // A stop asked from outside stops the link's exchanges from now on.
    void watchInterruption();
    bool interrupted() const { return m_ctx.interruption && m_ctx.interruption->signal() != 0; }
    // The last word of an interrupted command, and its exit code.
    int stopped(const QString &message);

    int ports();
    int detect();
    int read();
    int write();
    int bookShow();
    int bookExport();
    int bookImport();

    QStringList m_arguments;
    Context &m_ctx;
    TerminalDialogs m_dialogs;
    QCommandLineParser m_parser;
    QStringList m_words;
    QString m_helpFor;  // the command whose --help a usage error points to; none: the program's
    QStringList m_rest; // positional arguments after the command's words

    QCommandLineOption m_help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")};
    QCommandLineOption m_settings{QStringLiteral("settings"),
                                  QStringLiteral("The settings file to use instead of the window's."),
                                  QStringLiteral("FILE")};
    QCommandLineOption m_port{{QStringLiteral("p"), QStringLiteral("port")},
                              QStringLiteral("The serial port: a name that wmmu ports lists, or a device path "
                                             "(/dev/ttyUSB0); by default the window's."),
                              QStringLiteral("NAME")};
    QCommandLineOption m_baud{QStringLiteral("baud"),
                              QStringLiteral("Looks for the device at SPEED only (38400, 19200, 9600 or 4800), "
                                             "instead of trying each speed from the fastest down."),
                              QStringLiteral("SPEED")};
    QCommandLineOption m_traceOption{QStringLiteral("trace"),
                                     QStringLiteral("The protocol trace on the error output.")};
    QCommandLineOption m_json{QStringLiteral("json"), QStringLiteral("The messages as JSON.")};
    QCommandLineOption m_into{QStringLiteral("into"),
                              QStringLiteral("Also puts the messages into group GROUP (1 to 10) of the book, and "
                                             "saves the settings."),
                              QStringLiteral("GROUP")};
    QCommandLineOption m_group{QStringLiteral("group"), QStringLiteral("The group, 1 to 10."), QStringLiteral("GROUP")};
    QCommandLineOption m_all{QStringLiteral("all"),
                             QStringLiteral("All ten groups (for a device that keeps them all, the R-Quill).")};

    double m_speed = 0; // --baud; 0: every speed
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<SettingsLock> m_lock;

    std::unique_ptr<DeviceLink> m_link;
    std::unique_ptr<ConnectionControl> m_connection;
    std::unique_ptr<ProtocolTrace> m_traceEntries;
    std::unique_ptr<ReadTransaction> m_reader;
    std::unique_ptr<WriteTransaction> m_writer;
};

int Run::exec()
{
    const QStringList args = m_arguments.mid(1);
    m_words = commandWords(args);
    const bool helpAsked = args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
    if (m_words.isEmpty()) {
        if (args.contains(QStringLiteral("--version"))) {
            m_ctx.out << kProgram << ' ' << m_ctx.version << '\n';
            return Done;
        }
        if (helpAsked) {
            m_ctx.out << generalHelp();
            return Done;
        }
        m_ctx.err << generalHelp();
        return BadUsage;
    }

    if (m_words.first() == QLatin1String("book")) {
        // Its own help, so that a usage error about a book command points somewhere.
        m_helpFor = m_words.first();
        if (m_words.size() == 1) {
            if (helpAsked) {
                m_ctx.out << bookHelp();
                return Done;
            }
            return usage(QStringLiteral("book takes a command: show, export or import"));
        }
    }

    const CommandInfo *info = nullptr;
    for (const CommandInfo &c : commands()) {
        if (c.name == commandName())
            info = &c;
    }
    if (!info)
        return usage(QStringLiteral("no command \"%1\"").arg(commandName()));
    m_helpFor = info->name;

    m_parser.addOption(m_help);
    const QString name = info->name;
    // Taken everywhere, so that a script can give it to every command alike.
    m_parser.addOption(m_settings);
    if (name == QLatin1String("detect") || name == QLatin1String("read") || name == QLatin1String("write")) {
        m_parser.addOption(m_port);
        m_parser.addOption(m_baud);
        m_parser.addOption(m_traceOption);
    }
    if (name == QLatin1String("read")) {
        m_parser.addOption(m_json);
        m_parser.addOption(m_into);
    }
    if (name == QLatin1String("write") || name == QLatin1String("book show") || name == QLatin1String("book export")
        || name == QLatin1String("book import"))
        m_parser.addOption(m_group);
    if (name == QLatin1String("write"))
        m_parser.addOption(m_all);
    m_parser.setApplicationDescription(info->summary);
    if (name == QLatin1String("book export"))
        m_parser.addPositionalArgument(QStringLiteral("FILE"),
                                       QStringLiteral("Where to write; - or none: the standard output."));
    if (name == QLatin1String("book import"))
        m_parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("What to read; -: the standard input."));

    if (!m_parser.parse(m_arguments))
        return usage(m_parser.errorText());
    if (m_parser.isSet(m_help)) {
        QString help = m_parser.helpText();
        const qsizetype options = help.indexOf(QStringLiteral("Options:"));
        m_ctx.out << QStringLiteral("Usage: %1 %2 %3\n%4\n\n").arg(kProgram, name, info->syntax, info->summary)
                  << (options >= 0 ? help.mid(options) : QString());
        return Done;
    }
    // An empty name would quietly stand for no file at all, and show the default book.
    if (m_parser.isSet(m_settings) && m_parser.value(m_settings).isEmpty())
        return usage(QStringLiteral("--settings takes a file name; it is empty"));
    m_rest = m_parser.positionalArguments().mid(m_words.size());

    if (name == QLatin1String("ports"))
        return ports();
    if (name == QLatin1String("detect"))
        return detect();
    if (name == QLatin1String("read"))
        return read();
    if (name == QLatin1String("write"))
        return write();
    if (name == QLatin1String("book show"))
        return bookShow();
    if (name == QLatin1String("book export"))
        return bookExport();
    return bookImport();
}

int Run::usage(const QString &message)
{
    m_ctx.err
        << kProgram << ": " << message << '\n'
        << QStringLiteral("See \"%1 %2--help\".\n").arg(kProgram, m_helpFor.isEmpty() ? QString() : m_helpFor + u' ');
    return BadUsage;
}

int Run::fail(int code, const QString &message)
{
    m_ctx.err << message << '\n';
    return code;
}

std::optional<int> Run::takeGroup(const QCommandLineOption &option, std::optional<int> &group)
{
    if (!m_parser.isSet(option))
        return std::nullopt;
    bool ok = false;
    const int number = m_parser.value(option).toInt(&ok);
    if (ok && number >= 1 && number <= BookRules::kGroupCount) {
        group = number;
        return std::nullopt;
    }
    return usage(
        QStringLiteral("--%1 takes a group from 1 to %2").arg(option.names().constFirst()).arg(BookRules::kGroupCount));
}

std::optional<int> Run::takeBaud()
{
    if (!m_parser.isSet(m_baud))
        return std::nullopt;
    bool ok = false;
    const int speed = m_parser.value(m_baud).toInt(&ok);
    if (ok && DeviceLink::isSweepSpeed(speed)) {
        m_speed = speed;
        return std::nullopt;
    }
    return usage(QStringLiteral("--baud takes 38400, 19200, 9600 or 4800"));
}

Preferences::Location Run::settingsLocation() const
{
    if (m_parser.isSet(m_settings))
        return {QFileInfo(m_parser.value(m_settings)).absoluteFilePath(), {}};
    return Preferences::settingsLocation(m_ctx.resourcesDir);
}

bool Run::loadSettings()
{
    if (m_prefs)
        return true;
    m_prefs = std::make_unique<Preferences>(m_dialogs, settingsLocation());
    QString why;
    if (m_prefs->readFile(&why)) {
        if (!m_prefs->cutShort())
            return true;
        // Shown, exported or written to a device, part of the book would pass for all of
        // it; saved, the rest would be gone. The window keeps a copy and goes on.
        const bool windowOpen = !m_lock && SettingsLock::heldBy(m_prefs->PreferenceFile) == SettingsLock::Holder::Window;
        why = Preferences::cutShortReason()
            + (windowOpen ? QStringLiteral(" The window that has it open goes on with what it could read, and kept a "
                                           "copy of the file as it was.")
                          : QStringLiteral(" Open the window to go on with what it holds (it keeps a copy of the "
                                           "file), or mend the file."));
    }
    m_ctx.err << QStringLiteral("The settings file \"%1\" cannot be read.\n%2\n")
                     .arg(QDir::toNativeSeparators(m_prefs->PreferenceFile), why);
    return false;
}

bool Run::lockSettings()
{
    const QString file = settingsLocation().file;
    m_lock = std::make_unique<SettingsLock>(file);
    if (m_lock->lockForChange())
        return true;
    const QString shown = QDir::toNativeSeparators(file);
    switch (m_lock->holder()) {
    case SettingsLock::Holder::Window:
        m_ctx.err << QStringLiteral("The settings file \"%1\" is in use: the Wendmoor Message Management Utility's "
                                    "window is open, and it would write its own book over this change when it quits. "
                                    "Close the window and try again.\n")
                         .arg(shown);
        break;
    case SettingsLock::Holder::Command:
        m_ctx.err << QStringLiteral("The settings file \"%1\" is in use by another %2 command (process %3).\n")
                         .arg(shown, kProgram)
                         .arg(m_lock->holderPid());
        break;
    case SettingsLock::Holder::None:
        m_ctx.err
            << QStringLiteral("The settings file \"%1\" cannot be changed.\n%2\n").arg(shown, m_lock->errorString());
        break;
    }
    return false;
}

bool Run::saveSettings(const QStringList &groupMessages)
{
    m_prefs->putGroupMessages(groupMessages);
    QString why;
    if (m_prefs->writeFile(&why))
        return true;
    m_ctx.err << QStringLiteral("The settings could not be saved to \"%1\"; the file is as it was.\n%2\n")
                     .arg(QDir::toNativeSeparators(m_prefs->PreferenceFile), why);
    return false;
}

std::optional<QString> Run::portName()
{
    if (m_parser.isSet(m_port))
        return m_parser.value(m_port);
    if (!loadSettings())
        return std::nullopt;
    return m_prefs->storedPortName();
}

std::optional<int> Run::takePort(QString &name)
{
    const std::optional<QString> given = portName();
    if (!given)
        return SettingsProblem;
    if (given->isEmpty())
        return usage(QStringLiteral("no port given, and none stored in the settings: give one with -p PORT (see "
                                    "\"%1 ports\")")
                         .arg(kProgram));
    name = *given;
    // A device path names the listed port it leads to, so that the link shows the name the
    // window knows; one that no listed port leads to is opened as it is.
    if (!m_ctx.port.availablePorts().contains(name)) {
        if (const QString listed = m_ctx.port.listedPortFor(name); !listed.isEmpty())
            name = listed;
    }
    return std::nullopt;
}

void Run::buildEngine()
{
    m_link = std::make_unique<DeviceLink>(m_ctx.port, m_ctx.clock);
    m_link->setSweepSpeed(m_speed);
    m_connection = std::make_unique<ConnectionControl>(m_ctx.port, *m_link, m_ctx.clock, m_dialogs);
    m_traceEntries = std::make_unique<ProtocolTrace>();
    m_reader = std::make_unique<ReadTransaction>(m_ctx.port, m_ctx.clock, m_dialogs, *m_link, *m_connection,
                                                 *m_traceEntries);
    m_writer = std::make_unique<WriteTransaction>(m_ctx.port, m_ctx.clock, m_dialogs, *m_link, *m_connection,
                                                  *m_traceEntries);
    if (m_parser.isSet(m_traceOption)) {
        m_traceEntries->setOn(true);
        QObject::connect(m_traceEntries.get(), &ProtocolTrace::entryAdded, [this](const QString &entry) {
            m_ctx.err << entry << '\n';
            m_ctx.err.flush();
        });
    }
}

void Run::watchInterruption()
{
    Interruption *interruption = m_ctx.interruption;
    if (!interruption)
        return;
    interruption->arm();
    DeviceLink *link = m_link.get();
    QObject::connect(interruption, &Interruption::requested, link, [link] { link->requestStop(); });
    if (interruption->signal() != 0)
        link->requestStop();
}

int Run::stopped(const QString &message)
{
    m_ctx.err << message << '\n';
    return Interrupted + m_ctx.interruption->signal();
}


std::optional<int> Run::openPort(const QString &name)
{
    // The window's texts for a port that is not there or will not open come through the
    // dialogs; the system's reason with them.
    switch (m_connection->connectTo(name, false)) {
    case ConnectionControl::Attempt::Opened:
    case ConnectionControl::Attempt::Connected: return std::nullopt;
    case ConnectionControl::Attempt::NoDevice: return NoDevice;
    case ConnectionControl::Attempt::Waiting:
    case ConnectionControl::Attempt::Gone:
    case ConnectionControl::Attempt::InvalidPort:
    case ConnectionControl::Attempt::OpenFailed: break;
    }
    return PortProblem;
}

int Run::ports()
{
    if (!m_rest.isEmpty())
        return usage(QStringLiteral("ports takes no arguments"));
    for (const QString &name : m_ctx.port.availablePorts())
        m_ctx.out << name << '\n';
    return Done;
}

int Run::detect()
{
    if (!m_rest.isEmpty())
        return usage(QStringLiteral("detect takes no arguments"));
    if (const std::optional<int> failed = takeBaud())
        return *failed;
    QString name;
    if (const std::optional<int> failed = takePort(name))
        return *failed;
    buildEngine();
    if (m_parser.isSet(m_traceOption)) {
        // The window's trace leaves the probes out; here they are what there is to see.
        QObject::connect(m_link.get(), &DeviceLink::probed, [this](double speed, const QByteArray &answer) {
            m_ctx.err << QStringLiteral("PROBE %1: WRITE: <0x07>\n").arg(qRound(speed)) << QStringLiteral("RESPONSE: ")
                      << TraceText::escaped(QString::fromLatin1(answer)) << '\n';
            m_ctx.err.flush();
        });
    }
    watchInterruption();
    const ConnectionControl::Attempt attempt = m_connection->connectTo(name, true);
    if (interrupted() && attempt != ConnectionControl::Attempt::Connected)
        return stopped(QStringLiteral("Interrupted before a device was found."));
    switch (attempt) {
    case ConnectionControl::Attempt::Connected: m_ctx.out << m_connection->linkText() << '\n'; return Done;
    case ConnectionControl::Attempt::NoDevice: return fail(NoDevice, m_connection->linkText());
    case ConnectionControl::Attempt::Opened:
    case ConnectionControl::Attempt::OpenFailed:
    case ConnectionControl::Attempt::InvalidPort:
    case ConnectionControl::Attempt::Waiting:
    case ConnectionControl::Attempt::Gone: break;
    }
    return PortProblem;
}

int Run::read()
{
    if (!m_rest.isEmpty())
        return usage(QStringLiteral("read takes no arguments"));
    std::optional<int> into;
    if (const std::optional<int> failed = takeGroup(m_into, into))
        return *failed;
    if (const std::optional<int> failed = takeBaud())
        return *failed;
    // Refused before the device is touched: the window would lose this change.
    if (into && (!lockSettings() || !loadSettings()))
        return SettingsProblem;
    QString name;
    if (const std::optional<int> failed = takePort(name))
        return *failed;

    buildEngine();
    watchInterruption();
    if (const std::optional<int> failed = openPort(name))
        return *failed;
    const ReadTransaction::Outcome outcome = m_reader->run();
    // Interrupted, the read keeps nothing: not even rows that had come whole, which a script
    // would otherwise take from a command that did not end as asked.
    if (interrupted())
        return stopped(into ? QStringLiteral("Interrupted: nothing was read; group %1 of the book is as it was.")
                                  .arg(*into)
                            : QStringLiteral("Interrupted: nothing was read."));
    switch (outcome) {
    case ReadTransaction::Outcome::Read: break;
    case ReadTransaction::Outcome::NoDevice: return fail(NoDevice, m_connection->linkText());
    case ReadTransaction::Outcome::Failed:
    case ReadTransaction::Outcome::Stopped:
    case ReadTransaction::Outcome::Busy:
    case ReadTransaction::Outcome::Gone: return DeviceFailed;
    }

    QStringList names;
    QStringList texts;
    for (const Protocol::Row &row : m_reader->rows()) {
        names.append(row.name);
        texts.append(row.text);
    }
    // Kept by the book's own rules, as the window's read and Save keep it; the group keeps
    // its name. The rows are shown even when the save fails: they are the only copy.
    bool saved = true;
    if (into) {
        QStringList book = m_prefs->groupMessages();
        QStringList keptNames;
        QStringList keptTexts;
        for (const Protocol::Row &row : m_reader->rows()) {
            const BookRules::KeptRow kept = BookRules::keptRow(row.name, row.text);
            keptNames.append(kept.name);
            keptTexts.append(kept.text);
        }
        book[*into - 1] = encodeGroupRecord(decodeGroupRecord(book.value(*into - 1)).groupName, keptNames, keptTexts);
        saved = saveSettings(book);
    }
    if (m_parser.isSet(m_json)) {
        m_ctx.out << QJsonDocument(BookJson::messagesObject(names, texts)).toJson(QJsonDocument::Indented);
    } else {
        for (int r = 0; r < names.size(); ++r)
            m_ctx.out
                << QStringLiteral("%1 %2: %3\n").arg(r + 1, 2, 10, QLatin1Char('0')).arg(names.at(r), texts.at(r));
    }
    return saved ? Done : SettingsProblem;
}

int Run::write()
{
    if (!m_rest.isEmpty())
        return usage(QStringLiteral("write takes no arguments"));
    const bool all = m_parser.isSet(m_all);
    if (all == m_parser.isSet(m_group))
        return usage(QStringLiteral("write takes either --group GROUP or --all"));
    std::optional<int> group;
    if (const std::optional<int> failed = takeGroup(m_group, group))
        return *failed;
    if (const std::optional<int> failed = takeBaud())
        return *failed;
    if (!loadSettings())
        return SettingsProblem;
    QString name;
    if (const std::optional<int> failed = takePort(name))
        return *failed;

    buildEngine();
    watchInterruption();
    if (const std::optional<int> failed = openPort(name))
        return *failed;

    // A bar redrawn in place would run through the trace's lines: with --trace, plain lines.
    WriteProgress progress(m_ctx.err, m_ctx.errIsTerminal && !m_parser.isSet(m_traceOption));
    m_dialogs.beforeMessage = [&progress] { progress.end(); };
    QObject::connect(m_writer.get(), &WriteTransaction::progressed, &progress, &WriteProgress::progressed);
    QObject::connect(m_writer.get(), &WriteTransaction::groupWritten, &progress, &WriteProgress::groupWritten);
    MessageBook book;
    book.GroupMessages = m_prefs->groupMessages();
    book.takeAllGroupNames();
    book.m_CurrentGroup = quint8(group ? *group - 1 : 0);
    const WriteTransaction::Outcome outcome
        = m_writer->run(book, all ? WriteTransaction::Scope::AllGroupsOnly : WriteTransaction::Scope::ShownGroup);
    progress.end();
    m_dialogs.beforeMessage = nullptr;
    if (outcome == WriteTransaction::Outcome::Stopped)
        return stopped(stoppedWriteText(m_writer->stoppedAt()));
    switch (outcome) {
    case WriteTransaction::Outcome::Written:
        m_ctx.out << QStringLiteral("Write Successful!\n");
        // A stop asked as the last command was answered: all of it is there, and the
        // program still ends as it was asked to.
        return interrupted() ? Interrupted + m_ctx.interruption->signal() : Done;
    case WriteTransaction::Outcome::NoDevice: return fail(NoDevice, m_connection->linkText());
    case WriteTransaction::Outcome::Refused:
        return fail(BadUsage,
                    QStringLiteral("%1 The device keeps one group, not all ten: write one with --group "
                                   "GROUP. Nothing was written.")
                        .arg(m_connection->linkText()));
    case WriteTransaction::Outcome::GroupNameFailed:
    case WriteTransaction::Outcome::MessagesFailed:
    case WriteTransaction::Outcome::Busy:
    case WriteTransaction::Outcome::Cancelled:
    case WriteTransaction::Outcome::Stopped:
    case WriteTransaction::Outcome::Gone: break;
    }
    return DeviceFailed;
}

int Run::bookShow()
{
    if (!m_rest.isEmpty())
        return usage(QStringLiteral("book show takes no arguments"));
    std::optional<int> only;
    if (const std::optional<int> failed = takeGroup(m_group, only))
        return *failed;
    if (!loadSettings())
        return SettingsProblem;
    const QStringList book = m_prefs->groupMessages();
    for (int g = 0; g < BookRules::kGroupCount; ++g) {
        if (only && *only != g + 1)
            continue;
        const GroupRecord group = decodeGroupRecord(book.value(g));
        if (!only && g > 0)
            m_ctx.out << '\n';
        m_ctx.out << QStringLiteral("Group %1: %2\n").arg(g + 1).arg(group.groupName);
        for (int m = 0; m < BookRules::kMessageCount; ++m)
            m_ctx.out << QStringLiteral("%1 %2: %3\n")
                             .arg(m + 1, 2, 10, QLatin1Char('0'))
                             .arg(group.names.at(m), group.texts.at(m));
    }
    return Done;
}

int Run::bookExport()
{
    if (m_rest.size() > 1)
        return usage(QStringLiteral("book export takes one FILE at most"));
    std::optional<int> group;
    if (const std::optional<int> failed = takeGroup(m_group, group))
        return *failed;
    if (!loadSettings())
        return SettingsProblem;
    const QStringList book = m_prefs->groupMessages();
    // One group in the form "book import --group" takes back.
    const QJsonObject object = group ? BookJson::groupObject(book.value(*group - 1)) : BookJson::bookObject(book);
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
    const QString target = m_rest.value(0, QStringLiteral("-"));
    if (target == QLatin1String("-")) {
        m_ctx.out << QString::fromUtf8(json);
        return Done;
    }
    const auto cannotWrite = [&](const QFileDevice &file) {
        return fail(
            BadUsage,
            QStringLiteral("\"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(target), file.errorString()));
    };
    // Unbuffered, so that a failure shows at the write, before anything is committed.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    const QFileInfo info(target);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        // A device or a pipe (/dev/stdout) is written as it is: a copy renamed over it would
        // put a plain file in its place.
        QFile file(target);
        if (!file.open(mode) || !writeAll(file, json))
            return cannotWrite(file);
        return Done;
    }
    // Whole or not at all, as the settings are written.
    QSaveFile file(target);
    if (!file.open(mode) || !writeAll(file, json) || !file.commit())
        return cannotWrite(file);
    return Done;
}

int Run::bookImport()
{
    if (m_rest.size() != 1)
        return usage(QStringLiteral("book import takes one FILE, or - for the standard input"));
    std::optional<int> group;
    if (const std::optional<int> failed = takeGroup(m_group, group))
        return *failed;

    QByteArray json;
    const QString source = m_rest.first();
    if (source == QLatin1String("-")) {
        json = m_ctx.input.readAll();
    } else {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            return fail(
                BadUsage,
                QStringLiteral("\"%1\" cannot be read: %2").arg(QDir::toNativeSeparators(source), file.errorString()));
        json = file.readAll();
    }

    // Everything checked before anything changes.
    const BookJson::Import import = group ? BookJson::parseGroup(json, *group) : BookJson::parseBook(json);
    if (!import.problem.isEmpty())
        return fail(BadUsage, QStringLiteral("%1 book import: %2; nothing was changed").arg(kProgram, import.problem));
    if (!lockSettings() || !loadSettings())
        return SettingsProblem;

    QStringList book = m_prefs->groupMessages();
    if (group) {
        const QString keptName = decodeGroupRecord(book.value(*group - 1)).groupName;
        book[*group - 1] = BookJson::recordOf(import.groups.first(), keptName);
    } else {
        for (int g = 0; g < BookRules::kGroupCount; ++g)
            book[g] = BookJson::recordOf(import.groups.at(g), QString());
    }
    return saveSettings(book) ? Done : SettingsProblem;
}

} // namespace

int run(const QStringList &arguments, Context &context)
{
    Run command(arguments, context);
    int code = command.exec();
    // A full disk under the standard output shows only when the results are flushed; a script
    // must not take a cut-short or empty output for a whole one.
    context.out.flush();
    if (context.out.status() != QTextStream::Ok) {
        const QIODevice *device = context.out.device();
        context.err << kProgram << ": the results could not be written to the standard output"
                    << (device && !device->errorString().isEmpty() ? QStringLiteral(": ") + device->errorString()
                                                                   : QString())
                    << '\n';
        if (code == Done)
            code = BadUsage;
    }
    context.err.flush();
    return code;
}

} // namespace CommandLine
