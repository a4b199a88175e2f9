#pragma once

#include "cli/CommandLine.h"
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

class DeviceExchange;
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

    // Runs before each message: a progress bar ends its line first.
    std::function<void()> beforeMessage;

private:
    QTextStream &m_err;
};

// The options the commands take, each described once.
enum class Option { Settings, Port, Baud, Trace, Json, Into, Group, All };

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

// The exit code of each way a port, a read and a write can end.
int exitCodeOf(ConnectionControl::Attempt attempt);
int exitCodeOf(ReadTransaction::Outcome outcome);
int exitCodeOf(WriteTransaction::Outcome outcome);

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
    // The port: -p, or the one stored in the settings.
    std::optional<QString> portName();
    // The port into name; the exit code, told, when there is none to use.
    std::optional<int> takePort(QString &name);

    // The device on the context's port and clock, its trace on the error output with
    // --trace, and a stop asked from outside passed on to it.
    void buildDevice();
    // The port taken, the device built on it and the port opened for a transfer; the exit
    // code, told, when there is no port to use or it does not open.
    std::optional<int> openDevice();
    bool interrupted() const;
    // The last word of an interrupted command, and its exit code.
    int stopped(const QString &message);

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
    std::unique_ptr<DeviceExchange> m_device;
};

} // namespace CommandLine
