#pragma once

#include "cli/CommandLine.h"
#include "cli/PortCommand.h"
#include "cli/SeveralPorts.h"
#include "link/ConnectionControl.h"
#include "platform/Dialogs.h"
#include "settings/Preferences.h"
#include "transfer/ReadTransaction.h"
#include "transfer/WriteTransaction.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

class SettingsLock;

namespace CommandLine {

inline const QString kProgram = QStringLiteral("wmmu");

// Messages go to the terminal; there is nobody to ask, and nothing here is ever edited, so
// the save question (asked only about unsaved edits) does not come up.
class TerminalDialogs : public Dialogs
{
public:
    explicit TerminalDialogs(QTextStream &err) : m_err(err) {}

    SaveAnswer askSave(const QString &) override { return SaveAnswer::Cancel; }
    void message(const QString &text, const QString &detail) override;
    void beep() override {}

private:
    QTextStream &m_err;
};

// The options the commands take, each described once.
enum class Option { Settings, Port, PortsFrom, Baud, Trace, Json, Into, Group, All };

class Command;

// A command as the table holds it: its words, usage, summary, options and what runs it.
struct CommandInfo
{
    QString name;   // "read", "book export"
    QString syntax; // what follows the name in the usage line
    QString summary;
    QList<Option> options; // besides --help and --settings, which every command takes
    QString file;          // the FILE argument's help, when the command takes one
    int (Command::*handler)() = nullptr;
};

// The commands, in the order the help lists them.
const QList<CommandInfo> &commands();

// One run of wmmu: the command found and parsed from the table, then its handler. The
// device commands (DeviceCommands.cpp) and the book's (BookCommands.cpp) share the settings
// and port helpers here.
class Command
{
public:
    Command(const QStringList &arguments, Context &context);
    ~Command();

    int exec();

    // The handlers.
    int ports();
    int detect();
    int read();
    int write();
    int bookShow();
    int bookExport();
    int bookImport();
    // read on several ports at once.
    int readSeveral(const QStringList &names);

private:
    // Usage errors: the message, and the help that covers it.
    int usage(const QString &message);
    int fail(int code, const QString &message);
    QString commandName() const { return m_words.join(QLatin1Char(' ')); }
    const QCommandLineOption &option(Option which) const;
    bool isSet(Option which) const { return m_parser.isSet(option(which)); }

    // A group option (--group, --into), when given, into group (1 to 10); the exit code of a
    // usage error when it names no group.
    std::optional<int> takeGroup(Option which, std::optional<int> &group);
    // --baud, when given, into the sweep's speed; the exit code of a usage error when it
    // names no speed.
    std::optional<int> takeBaud();

    Preferences::Location settingsLocation() const;
    // The settings read (once); false, told, when the file is there but cannot be read.
    bool loadSettings();
    // The lock for a change; false, told, when the window or another command has it.
    bool lockSettings();
    bool saveSettings(const QStringList &groupMessages);
    // The ports given: each -p, then those of --ports-from (read once); the exit code, told,
    // when that list cannot be read or names none.
    std::optional<int> givenPorts(QStringList &names);
    // The ports into names: those given, else the one stored in the settings; a device path
    // that leads to a listed port goes by that port's name. The exit code, told, when there is
    // none to use or one is given twice.
    std::optional<int> takePorts(QStringList &names);

    // The device's options from --baud and --trace.
    DeviceOptions deviceOptions() const;
    // Stops asked from outside are listened for from here on.
    void listenForStops();
    // A port command's exit code, with the signal's number when it was interrupted.
    int withSignal(int code) const;
    // job on each of several ports at once; the highest exit code, with a summary of the
    // ports that failed.
    QList<SeveralPorts::Outcome> onEachPort(const QStringList &names, const SeveralPorts::Job &job);

    QStringList m_arguments;
    Context &m_ctx;
    TerminalDialogs m_dialogs;
    QCommandLineParser m_parser;
    QStringList m_words;
    QString m_helpFor;                   // the command whose --help a usage error points to; none: the program's
    QStringList m_rest;                  // positional arguments after the command's words
    QList<QCommandLineOption> m_options; // by Option
    QCommandLineOption m_help;

    double m_speed = 0; // --baud; 0: every speed
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<SettingsLock> m_lock;
    std::optional<QStringList> m_givenPorts;
};

} // namespace CommandLine
