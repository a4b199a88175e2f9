/*
 * Builds the command table and runs one invocation from it: it finds the command's words among the
 * arguments, gives a parser just that command's options, answers --version and --help, and calls
 * the handler through a member pointer. It also holds the helpers the handlers share: reading the
 * settings once into m_prefs, taking the settings lock before a change, saving, reading --group
 * and --baud, and gathering and checking port names. Problems go to the error stream and become
 * the numeric exit codes the general help lists, and run finally checks that the standard output
 * was really written.
 */
#include "cli/CommandLine.h"

#include "book/BookRules.h"
#include "cli/Command.h"
#include "link/DeviceLink.h"
#include "platform/SerialPort.h"
#include "settings/SettingsLock.h"
#include "transfer/DeviceExchange.h"

#include <QDir>
#include <QFileInfo>

// The command table, and what comes of it: parsing, help, usage errors and exit codes. The
// commands themselves are in DeviceCommands.cpp and BookCommands.cpp.
namespace CommandLine {

// Flushed after each message so that it reaches the terminal as soon as it is told.
void TerminalDialogs::message(const QString &text, const QString &detail)
{
    m_err << text << '\n';
    if (!detail.isEmpty())
        m_err << detail << '\n';
    m_err.flush();
}

// Built on the first call and kept, so the CommandInfo pointer exec holds stays valid. The help
// lists commands in this order, and a name with a space is matched against the command's words
// joined by a space.
const QList<CommandInfo> &commands()
{
    using O = Option;
    static const QList<CommandInfo> list{
        {QStringLiteral("ports"),
         QString(),
         QStringLiteral("The serial ports, the system's first, then virtual ports."),
         {},
         QString(),
         &Command::ports},
        {QStringLiteral("detect"),
         QStringLiteral("[-p PORT]... [--ports-from FILE] [--baud SPEED] [--trace]"),
         QStringLiteral("Finds the device on the port (the speed sweep) and tells what it is."),
         {O::Port, O::PortsFrom, O::Baud, O::Trace},
         QString(),
         &Command::detect},
        {QStringLiteral("read"),
         QStringLiteral("[-p PORT]... [--ports-from FILE] [--baud SPEED] [--json] [--trace] [--into GROUP]"),
         QStringLiteral("Reads the device's twenty messages; with --into, also into a group of the book."),
         {O::Port, O::PortsFrom, O::Baud, O::Trace, O::Json, O::Into},
         QString(),
         &Command::read},
        {QStringLiteral("write"),
         QStringLiteral("[-p PORT]... [--ports-from FILE] [--baud SPEED] (--group GROUP | --all) [--trace]"),
         QStringLiteral("Writes a group of the message book, or all groups, to the device."),
         {O::Port, O::PortsFrom, O::Baud, O::Trace, O::Group, O::All},
         QString(),
         &Command::write},
        {QStringLiteral("book show"),
         QStringLiteral("[--group GROUP]"),
         QStringLiteral("Shows the message book."),
         {O::Group},
         QString(),
         &Command::bookShow},
        {QStringLiteral("book export"),
         QStringLiteral("[--group GROUP] [FILE|-]"),
         QStringLiteral("Writes the message book, or with --group one group, as JSON (to the standard output "
                        "without FILE)."),
         {O::Group},
         QStringLiteral("Where to write; - or none: the standard output."),
         &Command::bookExport},
        {QStringLiteral("book import"),
         QStringLiteral("[--group GROUP] FILE|-"),
         QStringLiteral("Takes a book, or with --group one group (a read's output too), from JSON into the "
                        "settings; nothing changes unless all of it keeps the book's rules."),
         {O::Group},
         QStringLiteral("What to read; -: the standard input."),
         &Command::bookImport},
    };
    return list;
}

// Both a connection and a port merely opened count as done; every other attempt, Waiting included,
// falls to the port-problem code after the switch.
int exitCodeOf(ConnectionControl::Attempt attempt)
{
    switch (attempt) {
    case ConnectionControl::Attempt::Connected:
    case ConnectionControl::Attempt::Opened: return Done;
    case ConnectionControl::Attempt::NoDevice: return NoDevice;
    case ConnectionControl::Attempt::OpenFailed:
    case ConnectionControl::Attempt::InvalidPort:
    case ConnectionControl::Attempt::Waiting: break;
    }
    return PortProblem;
}

// Only a read that finished is done and a missing device has its own code; a failure, a stop or a
// busy link all end as a device failure.
int exitCodeOf(ReadTransaction::Outcome outcome)
{
    switch (outcome) {
    case ReadTransaction::Outcome::Read: return Done;
    case ReadTransaction::Outcome::NoDevice: return NoDevice;
    case ReadTransaction::Outcome::Failed:
    case ReadTransaction::Outcome::Stopped:
    case ReadTransaction::Outcome::Busy: break;
    }
    return DeviceFailed;
}

// Each case but written, no device and refused ends as a device failure after the switch.
int exitCodeOf(WriteTransaction::Outcome outcome)
{
    switch (outcome) {
    case WriteTransaction::Outcome::Written: return Done;
    case WriteTransaction::Outcome::NoDevice: return NoDevice;
    case WriteTransaction::Outcome::Refused: return BadUsage; // a usage the device cannot take
    case WriteTransaction::Outcome::GroupNameFailed:
    case WriteTransaction::Outcome::MessagesFailed:
    case WriteTransaction::Outcome::Busy:
    case WriteTransaction::Outcome::Cancelled:
    case WriteTransaction::Outcome::Stopped: break;
    }
    return DeviceFailed;
}

namespace {

// The program's help: printed on --help without a command, and on the error stream when no command
// word is found. leftJustified(14) pads each name to a column, e.g. "ports" plus nine spaces; a
// longer name is kept whole, as leftJustified cuts only when asked.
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
    // Only the table's entries that start with "book " are listed, without that prefix and padded
    // to 8, so "book export" shows as "export" plus two spaces.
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

// Options that take a value, as they may stand before the command's name: every option of
// the table with a value's name.
bool takesValue(const QString &arg, const QList<QCommandLineOption> &options)
{
    // Only options with a value name count; a one-letter name is matched with one dash and others
    // with two, so "-p" and "--port" match but "--p" does not. "--port=NAME" never matches, and
    // needs no skipping since its value is inside it.
    for (const QCommandLineOption &option : options) {
        if (option.valueName().isEmpty())
            continue;
        for (const QString &name : option.names()) {
            if (arg == (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name)
                return true;
        }
    }
    return false;
}

// The words that name the command: "read", or "book" and its own word; empty when none.
QStringList commandWords(const QStringList &args, const QList<QCommandLineOption> &options)
{
    // Options are passed over, and for one that takes a value so is the next argument, so
    // "--settings x.ini read" finds "read", not the file. A lone "-" is a word. Collection stops
    // at the first word unless it is "book", then at the second: "book export out.json" gives
    // "book", "export".
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            words.append(arg);
            if (words.first() != QLatin1String("book") || words.size() == 2)
                break;
        } else if (takesValue(arg, options)) {
            ++i;
        }
    }
    return words;
}

// The order must match Option, since option() indexes this list by the enum's value; out of step,
// a command would get another option than the one it names.
QList<QCommandLineOption> optionsByKind()
{
    // In the order of Option.
    return {
        QCommandLineOption(QStringLiteral("settings"),
                           QStringLiteral("The settings file to use instead of the window's."), QStringLiteral("FILE")),
        QCommandLineOption({QStringLiteral("p"), QStringLiteral("port")},
                           QStringLiteral("The serial port: a name that wmmu ports lists, or a device path "
                                          "(/dev/ttyUSB0); by default the window's. Given more than once, the "
                                          "command runs on every port at once, each line of its output after its "
                                          "port's name."),
                           QStringLiteral("NAME")),
        QCommandLineOption(QStringLiteral("ports-from"),
                           QStringLiteral("Also the ports listed in FILE, one a line (- for the standard input; "
                                          "blank lines and lines starting with # are passed over)."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("baud"),
                           QStringLiteral("Looks for the device at SPEED only (38400, 19200, 9600 or 4800), instead "
                                          "of trying each speed from the fastest down."),
                           QStringLiteral("SPEED")),
        QCommandLineOption(QStringLiteral("trace"), QStringLiteral("The protocol trace on the error output.")),
        QCommandLineOption(QStringLiteral("json"), QStringLiteral("The messages as JSON.")),
        QCommandLineOption(QStringLiteral("into"),
                           QStringLiteral("Also puts the messages into group GROUP (1 to 10) of the book, and saves "
                                          "the settings."),
                           QStringLiteral("GROUP")),
        QCommandLineOption(QStringLiteral("group"), QStringLiteral("The group, 1 to 10."), QStringLiteral("GROUP")),
        QCommandLineOption(QStringLiteral("all"),
                           QStringLiteral("All ten groups (for a device that keeps them all, the R-Quill).")),
    };
}

} // namespace

// Only keeps its inputs and builds the options; nothing is parsed until exec.
Command::Command(const QStringList &arguments, Context &context)
    : m_arguments(arguments), m_ctx(context), m_dialogs(context.err), m_options(optionsByKind()),
      m_help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."))
{
}

// Defined here, where SettingsLock's header is included, because the unique_ptr member needs the
// complete type to destroy it.
Command::~Command() = default;

const QCommandLineOption &Command::option(Option which) const
{
    // Indexes by the enum's underlying value, which holds only while optionsByKind keeps Option's
    // order.
    return m_options.at(int(which));
}

int Command::exec()
{
    // The first argument is the program's own name; parse below is given the whole list, as
    // QCommandLineParser expects.
    const QStringList args = m_arguments.mid(1);
    m_words = commandWords(args, m_options);
    // Help is looked for by hand here because the parser has no options yet; once it has them,
    // parse checks the arguments properly.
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

    // m_helpFor is set before the table lookup, so an error about a book word that names no
    // command points to the book's help.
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
    // The last match is kept; the table's names are all different, so at most one matches.
    for (const CommandInfo &c : commands()) {
        if (c.name == commandName())
            info = &c;
    }
    if (!info)
        return usage(QStringLiteral("no command \"%1\"").arg(commandName()));
    m_helpFor = info->name;

    // The parser knows only help, --settings and this command's options, so any other option makes
    // parse fail with an unknown-option error.
    m_parser.addOption(m_help);
    // Taken everywhere, so that a script can give it to every command alike.
    m_parser.addOption(option(Option::Settings));
    for (Option which : info->options)
        m_parser.addOption(option(which));
    m_parser.setApplicationDescription(info->summary);
    if (!info->file.isEmpty())
        m_parser.addPositionalArgument(QStringLiteral("FILE"), info->file);

    // The whole list is parsed, command words included; they come out as the first positional
    // arguments, which m_rest drops below.
    if (!m_parser.parse(m_arguments))
        return usage(m_parser.errorText());
    if (m_parser.isSet(m_help)) {
        // The parser's own usage line is dropped by starting at its "Options:" section, and one
        // built from the table's syntax is put before it; without that heading only the usage line
        // is printed.
        QString help = m_parser.helpText();
        const qsizetype options = help.indexOf(QStringLiteral("Options:"));
        m_ctx.out << QStringLiteral("Usage: %1 %2 %3\n%4\n\n").arg(kProgram, info->name, info->syntax, info->summary)
                  << (options >= 0 ? help.mid(options) : QString());
        return Done;
    }
    // An empty name would quietly stand for no file at all, and show the default book.
    if (isSet(Option::Settings) && m_parser.value(option(Option::Settings)).isEmpty())
        return usage(QStringLiteral("--settings takes a file name; it is empty"));
    // E.g. "book import -" gives the positionals "book", "import", "-", and m_rest is just "-".
    m_rest = m_parser.positionalArguments().mid(m_words.size());
    return (this->*info->handler)();
}

int Command::usage(const QString &message)
{
    // The hint names the command's own help when one is known, e.g. "See "... book import
    // --help"", else the program's.
    m_ctx.err
        << kProgram << ": " << message << '\n'
        << QStringLiteral("See \"%1 %2--help\".\n").arg(kProgram, m_helpFor.isEmpty() ? QString() : m_helpFor + u' ');
    return BadUsage;
}

// Unlike usage, no program prefix and no help hint, and the caller picks the code.
int Command::fail(int code, const QString &message)
{
    m_ctx.err << message << '\n';
    return code;
}

// None both when the option is absent (group untouched) and when its value is good; only a bad
// value gives a code. With ten groups, "two", "0" and "11" are all refused: the first by toInt,
// the others by the range.
std::optional<int> Command::takeGroup(Option which, std::optional<int> &group)
{
    const QCommandLineOption &option = this->option(which);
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

// Shaped like takeGroup, but the value goes into m_speed, which stays 0 (every speed) when --baud
// is absent.
std::optional<int> Command::takeBaud()
{
    if (!isSet(Option::Baud))
        return std::nullopt;
    bool ok = false;
    const int speed = m_parser.value(option(Option::Baud)).toInt(&ok);
    if (ok && DeviceLink::isSweepSpeed(speed)) {
        m_speed = speed;
        return std::nullopt;
    }
    return usage(QStringLiteral("--baud takes 38400, 19200, 9600 or 4800"));
}

// A given --settings path is made absolute against the current directory, so the lock and the
// preferences are handed the same full name.
Preferences::Location Command::settingsLocation() const
{
    if (isSet(Option::Settings))
        return {QFileInfo(m_parser.value(option(Option::Settings))).absoluteFilePath(), {}};
    return Preferences::settingsLocation(m_ctx.resourcesDir);
}

// Returns at once once m_prefs exists, so a handler and takePorts can both call it and the file is
// read only once. A failed read and a cut-short one end under the same heading, with the reason in
// why.
bool Command::loadSettings()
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
        const bool windowOpen
            = !m_lock && SettingsLock::heldBy(m_prefs->PreferenceFile) == SettingsLock::Holder::Window;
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

bool Command::lockSettings()
{
    // bookImport calls this before loadSettings, so the book it reads and changes is read under
    // the lock, on the same path.
    const QString file = settingsLocation().file;
    m_lock = std::make_unique<SettingsLock>(file);
    if (m_lock->lockForChange())
        return true;
    const QString shown = QDir::toNativeSeparators(file);
    // Each holder gets its own advice; Holder::None means the lock failed for another reason, told
    // with the lock's error string.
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

bool Command::saveSettings(const QStringList &groupMessages)
{
    // The new book goes into m_prefs first, and writeFile then writes the settings; why receives
    // the reason when it fails.
    m_prefs->putGroupMessages(groupMessages);
    QString why;
    if (m_prefs->writeFile(&why))
        return true;
    m_ctx.err << QStringLiteral("The settings could not be saved to \"%1\"; the file is as it was.\n%2\n")
                     .arg(QDir::toNativeSeparators(m_prefs->PreferenceFile), why);
    return false;
}

// Kept in m_givenPorts after the first call, so --ports-from is read once; from the standard
// input, a second read would find it already used up.
std::optional<int> Command::givenPorts(QStringList &names)
{
    if (m_givenPorts) {
        names = *m_givenPorts;
        return std::nullopt;
    }
    names = m_parser.values(option(Option::Port));
    if (isSet(Option::PortsFrom)) {
        // One port a line; blank lines and lines starting with "#" are passed over.
        const QString from = m_parser.value(option(Option::PortsFrom));
        QByteArray bytes;
        if (from == QLatin1String("-")) {
            bytes = m_ctx.input.readAll();
        } else {
            QFile list(from);
            if (!list.open(QIODevice::ReadOnly))
                return usage(QStringLiteral("--ports-from cannot read \"%1\": %2").arg(from, list.errorString()));
            bytes = list.readAll();
        }
        // Split on '\n' only; trimmed() also drops a trailing '\r' and leading spaces, so a "#"
        // after spaces still marks a comment line.
        for (const QString &line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
            const QString port = line.trimmed();
            if (!port.isEmpty() && !port.startsWith(QLatin1Char('#')))
                names.append(port);
        }
        // Checked only with --ports-from; with no ports at all otherwise, takePorts falls back to
        // the stored port.
        if (names.isEmpty())
            return usage(QStringLiteral("--ports-from \"%1\" names no port").arg(from));
    }
    m_givenPorts = names;
    return std::nullopt;
}

std::optional<int> Command::takePorts(QStringList &names)
{
    if (const std::optional<int> failed = givenPorts(names))
        return failed;
    // The stored port may be empty, which the loop below refuses, pointing to -p.
    if (names.isEmpty()) {
        if (!loadSettings())
            return SettingsProblem;
        names = QStringList{m_prefs->storedPortName()};
    }
    const QStringList listed = m_ctx.port.availablePorts();
    for (QString &name : names) {
        if (name.isEmpty())
            return usage(QStringLiteral("no port given, and none stored in the settings: give one with -p PORT (see "
                                        "\"%1 ports\")")
                             .arg(kProgram));
        // A device path names the listed port it leads to, so that the link shows the name
        // the window knows; one that no listed port leads to is opened as it is.
        if (!listed.contains(name)) {
            if (const QString port = m_ctx.port.listedPortFor(name); !port.isEmpty())
                name = port;
        }
    }
    // Duplicates are looked for after device paths are mapped to listed names, so a path and the
    // port it leads to count as one. indexOf finds the first copy, so the later one is reported.
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.indexOf(names.at(i)) < i)
            return usage(QStringLiteral("the port %1 is given twice").arg(names.at(i)));
    }
    if (names.size() > 1 && !m_ctx.newLine)
        return usage(QStringLiteral("one port at a time here"));
    return std::nullopt;
}

int run(const QStringList &arguments, Context &context)
{
    Command command(arguments, context);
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
        // An earlier failure code is kept; only a done run becomes code 1, so the lost output
        // still shows in the exit code.
        if (code == Done)
            code = BadUsage;
    }
    // Flushed last, so the message about the standard output is written before the code is
    // returned.
    context.err.flush();
    return code;
}

} // namespace CommandLine
