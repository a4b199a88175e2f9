// wmmu's commands against the simulated port on virtual time, without a GUI.
#include "DeviceModel.h"
#include "FakeClock.h"
#include "NumberedBook.h"
#include "PermissionBits.h"
#include "SimulatedPort.h"
#include "book/BookRules.h"
#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "cli/CommandLine.h"
#include "cli/Interruption.h"
#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "settings/SettingsLock.h"
#include "transfer/Protocol.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The command line on the fakes, with the window's settings in a folder of its own.
struct Cli
{
    // The temporary folder holds the settings file and any exported files, and it is removed when
    // the Cli goes away. Its path is passed in the Context, so each Cli gets settings of its own.
    QTemporaryDir dir;
    // Virtual time shared by the simulated port and the command line. Timeouts move it forward
    // instead of waiting, which is why tests can measure elapsed milliseconds with msecs().
    FakeClock clock;
    // Tests add answering devices with addDevice(name, kind, baud) and bare ports with addPort.
    // Kinds seen here: 0 generic, 1 R-Quill, 2 Lumetta, 3 QXL.
    SimulatedPort port{clock, {QStringLiteral("ttyS0")}}; // one port with nothing on it
    QString out;
    QString err;
    // When this is true, write draws a progress bar on the error output with carriage returns.
    // When false, it prints one line per group.
    bool terminal = false;
    // resultsThatCannotBeWritten points this at /dev/full so that standard output writes fail.
    QIODevice *outDevice = nullptr; // the results go here instead of into out when set
    // interruptWhen calls request on it, and run hands its address to the command line. A test can
    // therefore stop a run at a chosen moment of virtual time, without sending a real signal.
    Interruption interruption;      // what Ctrl-C asks, requested by hand
    // Several ports at once: each port's line (none: one port at a time).
    std::function<std::unique_ptr<CommandLine::PortLine>(const QString &)> newLine;

    QString settingsFile() const { return dir.filePath(QStringLiteral("AppData.plist")); }

    // Runs one command as the program would and returns its exit code. The input bytes become
    // standard input, which is how "book import -" receives JSON.
    int run(const QStringList &args, const QByteArray &input = {})
    {
        // Both are cleared first, so each call's out and err hold only that run's output. Tests
        // rely on this when they run several commands in a row.
        out.clear();
        err.clear();
        QTextStream outStream;
        if (outDevice)
            outStream.setDevice(outDevice);
        else
            outStream.setString(&out);
        QTextStream errStream(&err);
        QBuffer in;
        in.setData(input);
        in.open(QIODevice::ReadOnly);
        CommandLine::Context context{
            port, clock, outStream, errStream, in, terminal, dir.path(), QStringLiteral("1.0.0"), &interruption, newLine};
        // "wmmu" is put in front of args as the program name, so callers pass only the arguments.
        return CommandLine::run(QStringList{QStringLiteral("wmmu")} + args, context);
    }

    // Settings as the window leaves them, with a key of someone else's besides.
    void storeSettings(const QStringList &book, const QString &portName = {})
    {
        // Writes the keys the window keeps: position, port name and the book. "Elsewhere" is a key
        // the command line does not know; tests read it back to check that a save keeps it.
        plist p(settingsFile());
        p.root->SetInteger(QStringLiteral("Top"), 120);
        p.root->SetInteger(QStringLiteral("Left"), 240);
        // An empty portName is stored as an empty string, which leaves detect with no port unless
        // -p is given ("no port at all").
        p.root->SetString(QStringLiteral("PortName"), portName);
        p.root->SetString(QStringLiteral("Elsewhere"), QStringLiteral("kept"));
        // The book is stored as list entries 0 to size-1. For ten records that is 0 to 9.
        p.root->SetList(QStringLiteral("GroupMessages"), book, 0, int(book.size()) - 1);
        p.Save();
    }
    QStringList storedBook() const
    {
        plist p(settingsFile());
        QStringList list;
        // Reads the book back through the same plist code, so tests can compare it with the
        // records they stored.
        p.root->GetList(QStringLiteral("GroupMessages"), list, 0);
        return list;
    }
    QByteArray settingsBytes() const
    {
        QFile f(settingsFile());
        // An empty array is returned when the file does not exist. This lets before-and-after
        // comparisons also prove that no settings file was created.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The frames written to the port, probes left out.
    int framesWritten() const { return int(port.written().count('\x02') + port.written().count('\x1D')); }

    // signal asks for a stop once when() holds, looked at every millisecond of virtual time.
    void interruptWhen(std::function<bool()> when, int signal = SIGINT)
    {
        // Schedules a check one virtual millisecond ahead. While when() is false, the callback
        // schedules the next check. The first true result requests the signal once and stops the
        // polling. The callback captures this, so the Cli must outlive the run.
        clock.at(clock.msecs() + 1, [this, when, signal] {
            if (when())
                interruption.request(signal);
            else
                interruptWhen(when, signal);
        });
    }
};

#ifdef Q_OS_UNIX
// Runs args with files limited to limit bytes: a disk that fills up. Nothing when this
// system's own limit is lower.
std::optional<int> runWithFileSizeLimit(Cli &cli, const QStringList &args, rlim_t limit)
{
    rlimit old{};
    // A process without privilege cannot raise its hard limit. If the hard limit is already below
    // the requested size, the test has no way to set it and returns nothing, so the caller can
    // skip.
    if (getrlimit(RLIMIT_FSIZE, &old) != 0 || (old.rlim_max != RLIM_INFINITY && old.rlim_max < limit))
        return std::nullopt;
    // Under POSIX, writing past RLIMIT_FSIZE raises SIGXFSZ, which would kill the test process.
    // Ignoring it makes the write fail with EFBIG instead, as a full disk would.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered and the hard limit is kept, so setting old again afterwards
    // succeeds.
    const rlimit small{limit, old.rlim_max};
    std::optional<int> code;
    if (setrlimit(RLIMIT_FSIZE, &small) == 0) {
        code = cli.run(args);
        // The old limit is put back before the handler, so the test process can write freely again
        // before anything else runs.
        setrlimit(RLIMIT_FSIZE, &old);
    }
    std::signal(SIGXFSZ, oldHandler);
    return code;
}
#endif


QJsonObject jsonOf(const QString &text)
{
    // Text that is not valid JSON, or not an object, yields an empty object, so a comparison fails
    // instead of crashing.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A valid book as JSON, changed by edit.
QByteArray bookJson(const std::function<void(QJsonArray &groups)> &edit)
{
    // Ten groups "G1" to "G10", each with twenty messages "m1"/"t1" to "m20"/"t20". Every field is
    // far inside the limits, so each importRefusals row holds exactly one fault of its own.
    QJsonArray groups;
    for (int g = 1; g <= 10; ++g) {
        QJsonArray messages;
        for (int m = 1; m <= 20; ++m)
            messages.append(
                QJsonObject{{"name", QStringLiteral("m%1").arg(m)}, {"text", QStringLiteral("t%1").arg(m)}});
        groups.append(QJsonObject{{"name", QStringLiteral("G%1").arg(g)}, {"messages", messages}});
    }
    // The edit runs before serialising, so it can remove, add or replace groups as well as change
    // fields.
    edit(groups);
    return QJsonDocument(QJsonObject{{"groups", groups}}).toJson();
}

// Sets one field of message m (1-20) of group g (1-10); an undefined value takes it out.
void setMessage(QJsonArray &groups, int g, int m, const QString &key, const QJsonValue &value)
{
    // QJsonArray and QJsonObject hand out copies, so each level is changed and then written back
    // from the inside out. Otherwise the edit would be lost.
    QJsonObject group = groups[g - 1].toObject();
    QJsonArray messages = group.value("messages").toArray();
    QJsonObject message = messages[m - 1].toObject();
    // QJsonObject::insert with QJsonValue::Undefined removes the key. That is how "text misspelt"
    // deletes "text".
    message.insert(key, value);
    messages[m - 1] = message;
    group["messages"] = messages;
    groups[g - 1] = group;
}

void setGroup(QJsonArray &groups, int g, const QString &key, const QJsonValue &value)
{
    // g counts from 1, as in the error messages, so group 4 is groups[3].
    QJsonObject group = groups[g - 1].toObject();
    group[key] = value;
    groups[g - 1] = group;
}
}

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void versionAndHelp_data();
    void versionAndHelp();
    void usageErrorsPointToAHelpThatWorks_data();
    void usageErrorsPointToAHelpThatWorks();
    void resultsThatCannotBeWritten_data();
    void resultsThatCannotBeWritten();
    void portsInTheMenusOrder();
    void detect_data();
    void detect();
    void detectTraceShowsTheProbes();
    void oneSpeedOnly();
    void readPrintsTheRows();
    void readIntoAGroupSavesItAsTheWindowWould();
    void readIntoSettingsThatCannotBeSavedStillShowsTheRows();
    void failedReadChangesNothing_data();
    void failedReadChangesNothing();
    void writeAGroup();
    void writeAllGroups_data();
    void writeAllGroups();
    void writeRefusedByTheDevice();
    void writeProgressOnATerminal();
    void interruptedWrite_data();
    void interruptedWrite();
    void interruptedRead();
    void writeUsage_data();
    void writeUsage();
    void bookShowAndExport();
    void exportToADeviceWritesItInPlace();
    void exportToAFullDiskKeepsTheFile();
    void importRoundTrip();
    void exportThenImportLeavesTheBookAsItWas();
    void importRefusals_data();
    void importRefusals();
    void importAGroupFromARead();
    void windowHoldsTheSettings();
    void unreadableSettings();
    void settingsCutShort();
};

void tst_CommandLine::versionAndHelp_data()
{
    // Each row gives the arguments, the expected exit code, a prefix of standard output and a
    // fragment of the error output.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // what the output starts with
    QTest::addColumn<QString>("err"); // what the error output holds
    QTest::newRow("version") << QStringList{"--version"} << 0 << "wmmu 1.0.0\n"
                             << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: wmmu [--version]"
                          << "";
    // With no command, the command list goes to the error output with code 1. An empty err column
    // matches any error output, because contains("") is always true.
    QTest::newRow("nothing") << QStringList{} << 1 << ""
                             << "Commands:";
    QTest::newRow("unknown command") << QStringList{"frob"} << 1 << ""
                                     << "no command \"frob\"";
    QTest::newRow("unknown option") << QStringList{"read", "--frob"} << 1 << ""
                                    << "frob";
    QTest::newRow("book --help") << QStringList{"book", "--help"} << 0
                                 << "Usage: wmmu book COMMAND [options]\nThe message book"
                                 << "";
    // Every command's help must start with "Usage: wmmu" followed by the command itself. "book
    // show" is split into its two arguments.
    for (const char *command : {"ports", "detect", "read", "write", "book show", "book export", "book import"}) {
        QStringList args = QString::fromLatin1(command).split(u' ');
        QTest::addRow("%s --help", command)
            << args + QStringList{"--help"} << 0 << QStringLiteral("Usage: wmmu %1 ").arg(command) << "";
    }
}

void tst_CommandLine::versionAndHelp()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    Cli cli;
    QCOMPARE(cli.run(args), code);
    if (out.isEmpty())
        QVERIFY2(cli.out.isEmpty(), qPrintable(cli.out));
    else
        QVERIFY2(cli.out.startsWith(out), qPrintable(cli.out));
    QVERIFY2(cli.err.contains(err), qPrintable(cli.err));
    // Asking for help or getting a usage error must neither touch the port nor create a settings
    // file.
    QVERIFY(cli.port.written().isEmpty());
    QVERIFY(!QFile::exists(cli.settingsFile()));
}

void tst_CommandLine::usageErrorsPointToAHelpThatWorks_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("help"); // the command it points to
    QTest::newRow("unknown command") << QStringList{"frob"} << "no command \"frob\""
                                     << "wmmu --help";
    QTest::newRow("book alone") << QStringList{"book"} << "book takes a command: show, export or import"
                                << "wmmu book --help";
    QTest::newRow("unknown book command") << QStringList{"book", "frob"} << "no command \"book frob\""
                                          << "wmmu book --help";
    QTest::newRow("import without a file") << QStringList{"book", "import"} << "book import takes one FILE"
                                           << "wmmu book import --help";
    QTest::newRow("unknown option") << QStringList{"read", "--frob"} << "frob"
                                    << "wmmu read --help";
    QTest::newRow("empty settings path") << QStringList{"--settings", "", "book", "show"}
                                         << "--settings takes a file name"
                                         << "wmmu book show --help";
    QTest::newRow("empty settings path, import")
        << QStringList{"book", "import", "--settings=", "-"} << "--settings takes a file name"
        << "wmmu book import --help";
}

void tst_CommandLine::usageErrorsPointToAHelpThatWorks()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(QString, help);
    Cli cli;
    // Valid book JSON is given on standard input. In the import rows, the failure therefore comes
    // from the arguments, not from what was read.
    QCOMPARE(cli.run(args, bookJson([](QJsonArray &) {})), 1);
    QVERIFY2(cli.out.isEmpty(), qPrintable(cli.out));
    // A usage error is one message that starts with "wmmu: " and ends by naming the help command
    // to run.
    QVERIFY2(cli.err.startsWith(QStringLiteral("wmmu: ")) && cli.err.contains(message)
                 && cli.err.endsWith(QStringLiteral("\nSee \"%1\".\n").arg(help)),
             qPrintable(cli.err));
    QVERIFY(!QFile::exists(cli.settingsFile()));

    // Where it points, there is help.
    QCOMPARE(cli.run(help.split(u' ').mid(1)), 0);
    // Cutting " --help" off, for example from "wmmu book import --help", leaves "wmmu book
    // import". The help output must start with "Usage: " followed by exactly that.
    QVERIFY2(cli.out.startsWith(QStringLiteral("Usage: ") + help.chopped(QStringLiteral(" --help").size())),
             qPrintable(cli.out));
}

void tst_CommandLine::resultsThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("version") << QStringList{"--version"};
    QTest::newRow("book show") << QStringList{"book", "show"};
    QTest::newRow("book export") << QStringList{"book", "export"};
    QTest::newRow("read --json") << QStringList{"read", "-p", "ttyUSB0", "--json"};
    // Each row gets far enough to print a result: the version, a book, a read's JSON, or write's
    // "Write Successful!".
    QTest::newRow("write") << QStringList{"write", "-p", "ttyUSB0", "--group", "1"};
}

void tst_CommandLine::resultsThatCannotBeWritten()
{
    QFETCH(QStringList, args);
    // On Linux every write to /dev/full fails with ENOSPC, so it stands in for standard output on
    // a full disk. Systems without it skip the test.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.exists())
        QSKIP("no /dev/full on this system");
    QVERIFY(full.open(QIODevice::WriteOnly));
    Cli cli;
    // A kind 1 device at 38400 answers, so read and write succeed and reach the point of printing.
    cli.port.addDevice("ttyUSB0", 1, 38400);
    cli.outDevice = &full;
    QCOMPARE(cli.run(args), 1);
    // The failure to print turns a success into exit code 1, and the last error line gives the
    // system's reason.
    QVERIFY2(cli.err.endsWith(QStringLiteral("wmmu: the results could not be written to the standard output: %1\n")
                                  .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)))),
             qPrintable(cli.err));
}

void tst_CommandLine::portsInTheMenusOrder()
{
    Cli cli;
    cli.port.addPort("ttyUSB0");
    cli.port.addPort("devsim");
    QCOMPARE(cli.run({"ports"}), 0);
    // The built-in ttyS0 comes first, then the ports in the order they were added, not sorted by
    // name.
    QCOMPARE(cli.out, QStringLiteral("ttyS0\nttyUSB0\ndevsim\n"));
}

void tst_CommandLine::detect_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stored"); // port name in the settings
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // A kind 2 device at 19200 answers as a Lumetta. The code column holds 0 for found, 1 for a
    // usage error, 2 for a port that is invalid or will not open, and 3 for no answer.
    QTest::newRow("lumetta at 19200") << QStringList{"-p", "ttyUSB0"} << "" << 0 << "Connected to Lumetta at 19200.\n"
                                      << "";
    QTest::newRow("the stored port") << QStringList{} << "ttyUSB0" << 0 << "Connected to Lumetta at 19200.\n"
                                     << "";
    // An explicit --port wins over the stored ttyUSB0. Nothing answers on ttyS0, so the result is
    // 3.
    QTest::newRow("nothing answers") << QStringList{"--port", "ttyS0"} << "ttyUSB0" << 3 << ""
                                     << "Connection Failed.\n";
    QTest::newRow("no such port") << QStringList{"-p", "ttyUSB9"} << "" << 2 << ""
                                  << "Serial Port is Invalid! Select a valid Serial Port.\n";
    QTest::newRow("port will not open") << QStringList{"-p", "ttyACM0"} << "" << 2 << ""
                                        << "Unable to open serial port ttyACM0\nDevice or resource busy\n";
    QTest::newRow("no port at all") << QStringList{} << "" << 1 << ""
                                    << "give one with -p PORT";
    QTest::newRow("at its speed") << QStringList{"-p", "ttyUSB0", "--baud", "19200"} << "" << 0
                                  << "Connected to Lumetta at 19200.\n"
                                  << "";
    QTest::newRow("not at that speed") << QStringList{"-p", "ttyUSB0", "--baud", "38400"} << "" << 3 << ""
                                       << "Connection Failed.\n";
    // Only the four listed speeds are accepted. Any other value is a usage error raised before the
    // port is opened.
    QTest::newRow("no such speed") << QStringList{"-p", "ttyUSB0", "--baud", "1200"} << "" << 1 << ""
                                   << "--baud takes 38400, 19200, 9600 or 4800";
}

void tst_CommandLine::detect()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stored);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    Cli cli;
    cli.port.addDevice("ttyUSB0", 2, 19200);
    cli.port.addPort("ttyACM0");
    // ttyACM0 exists but refuses to open, so the system's message is printed after the port name.
    cli.port.setOpenError("ttyACM0", "Device or resource busy");
    if (!stored.isEmpty())
        cli.storeSettings(MessageBook::defaultBook(), stored);
    const QByteArray settings = cli.settingsBytes();

    QCOMPARE(cli.run(QStringList{"detect"} + args), code);
    QCOMPARE(cli.out, out);
    QVERIFY2(cli.err.contains(err), qPrintable(cli.err));
    QCOMPARE(cli.settingsBytes(), settings); // looking changes nothing
}

void tst_CommandLine::detectTraceShowsTheProbes()
{
    Cli cli;
    cli.port.addDevice("ttyUSB0", 3, 4800);
    QCOMPARE(cli.run({"detect", "-p", "ttyUSB0", "--trace"}), 0);
    QCOMPARE(cli.out, QStringLiteral("Connected to QXL at 4800.\n"));
    // The probes go from 38400 down to the 4800 the device answers at: four probes, three of them
    // with empty responses.
    QCOMPARE(cli.err.count(QStringLiteral("PROBE")), 4); // fastest first; three go unanswered
    QVERIFY(cli.err.startsWith(QStringLiteral("PROBE 38400: WRITE: <0x07>\nRESPONSE: \n")));
    QVERIFY(cli.err.endsWith(QStringLiteral("PROBE 4800: WRITE: <0x07>\nRESPONSE: <0x03>\n")));
}

// --baud: the sweep's two passes probe that speed alone.
void tst_CommandLine::oneSpeedOnly()
{
    Cli cli;
    cli.port.addDevice("ttyUSB0", 3, 4800);
    QCOMPARE(cli.run({"detect", "-p", "ttyUSB0", "--baud", "4800", "--trace"}), 0);
    QCOMPARE(cli.out, QStringLiteral("Connected to QXL at 4800.\n"));
    // With --baud only that one speed is probed, and it is answered at once.
    QCOMPARE(cli.err, QStringLiteral("PROBE 4800: WRITE: <0x07>\nRESPONSE: <0x03>\n"));

    const qint64 before = cli.clock.msecs();
    // At 9600 nothing answers. Each of the sweep's two passes probes 9600 once, so there are two
    // probes and then "Connection Failed." with code 3.
    QCOMPARE(cli.run({"detect", "-p", "ttyUSB0", "--baud", "9600", "--trace"}), 3);
    QCOMPARE(cli.err.count(QStringLiteral("PROBE 9600: WRITE: <0x07>\nRESPONSE: \n")), 2);
    QCOMPARE(cli.err.count(QStringLiteral("PROBE")), 2);
    const qint64 took = cli.clock.msecs() - before;
    // The two unanswered waits take over one second and less than 1.3 seconds of virtual time.
    QVERIFY2(took > 1000 && took < 1300, qPrintable(QString::number(took))); // two probes of 31 ticks

    // The transfers' own sweeps keep to it too.
    cli.port.clearWritten();
    QCOMPARE(cli.run({"read", "-p", "ttyUSB0", "--baud", "4800"}), 0);
    // A read limited to 4800 finds the device with its one probe before sending the read command.
    QCOMPARE(cli.port.written().count('\x07'), 1); // the read's own probe, at once
    cli.port.clearWritten();
    QCOMPARE(cli.run({"write", "-p", "ttyUSB0", "--baud", "19200", "--group", "1"}), 3);
    // Write with --baud 19200 to a device at 4800 sends only the two probes and never reaches a
    // frame.
    QCOMPARE(cli.port.written(), QByteArray(2, '\x07'));
}

void tst_CommandLine::readPrintsTheRows()
{
    Cli cli;
    cli.port.addDevice("ttyUSB0", 1, 9600)
        .setGroup(0, DeviceModel::Group{"Club", {"AB:HELLO", ":CQ", "TEST", "", "N:A:B"}});
    QCOMPARE(cli.run({"read", "-p", "ttyUSB0"}), 0);
    QStringList lines = cli.out.split(u'\n');
    // Twenty rows each end with a newline, so splitting leaves an empty 21st element.
    QCOMPARE(lines.size(), 21); // twenty rows, each ended
    // Each row is printed as its two-digit number, the name, ": " and the text. "N:A:B" splits at
    // its first colon, and as row 02 shows, a leading colon stays in the text.
    QCOMPARE(lines.mid(0, 6), QStringList({"01 AB: HELLO", "02 : :CQ", "03 : TEST", "04 : ", "05 N: A:B", "06 : "}));
    QCOMPARE(lines.at(19), QStringLiteral("20 : "));
    QVERIFY2(cli.err.isEmpty(), qPrintable(cli.err));

    cli.port.clearWritten();
    QCOMPARE(cli.run({"read", "-p", "ttyUSB0", "--json", "--trace"}), 0);
    const QJsonArray messages = jsonOf(cli.out).value("messages").toArray();
    QCOMPARE(messages.size(), 20);
    QCOMPARE(messages.at(0).toObject(), (QJsonObject{{"name", "AB"}, {"text", "HELLO"}}));
    // In JSON the message holds the name and text separately, so "N:A:B" becomes name "N" and text
    // "A:B".
    QCOMPARE(messages.at(4).toObject(), (QJsonObject{{"name", "N"}, {"text", "A:B"}}));
    // The window's trace, on the error output.
    const QStringList trace = cli.err.split(u'\n', Qt::SkipEmptyParts);
    // With --trace the error output holds the read command 0x05, the device's answer and "Read
    // Successful!". Standard output stays JSON only.
    QCOMPARE(trace.size(), 3);
    QCOMPARE(trace.at(0), QStringLiteral("WRITE: <0x05>"));
    QVERIFY(trace.at(1).startsWith(QStringLiteral("RESPONSE: ")));
    QCOMPARE(trace.at(2), QStringLiteral("Read Successful!"));
    // A read sends no frames and, without --into, creates no settings file.
    QCOMPARE(cli.framesWritten(), 0);
    QVERIFY(!QFile::exists(cli.settingsFile())); // a read alone keeps nothing
}

void tst_CommandLine::readIntoAGroupSavesItAsTheWindowWould()
{
    Cli cli;
    const QStringList book = numberedBook();
    // The port is stored in the settings, so "read --into" needs no -p.
    cli.storeSettings(book, "ttyUSB0");
    // Row 2 is over the row budget: the editor cuts its text, as the window's read does.
    const QByteArray longText(75, 'x');
    cli.port.addDevice("ttyUSB0", 2, 38400)
        .setGroup(0, DeviceModel::Group{"ignored", {"CQ:CQ TEST", "ABCDEFGH:" + longText}});

    QCOMPARE(cli.run({"read", "--into", "3"}), 0);
    // Standard output shows the rows as the device sent them. Only the stored copy is cut.
    QVERIFY(cli.out.startsWith(QStringLiteral("01 CQ: CQ TEST\n02 ABCDEFGH: ") + longText + '\n')); // as read

    const QStringList stored = cli.storedBook();
    QCOMPARE(stored.size(), 10);
    const GroupRecord group = decodeGroupRecord(stored.at(2));
    // --into replaces the messages but not the name. The device's group name, "ignored", is not
    // used.
    QCOMPARE(group.groupName, QStringLiteral("Group 3")); // the group keeps its name
    QCOMPARE(group.names.mid(0, 3), QStringList({"CQ", "ABCDEFGH", ""}));
    QCOMPARE(group.texts.at(0), QStringLiteral("CQ TEST"));
    QCOMPARE(group.texts.at(1), QString(71, 'x'));
    QCOMPARE(group.texts.at(19), QString());
    // The groups around index 2 must be byte-for-byte as stored, so only the target record was
    // rewritten.
    for (int g : {0, 1, 3, 9})
        QCOMPARE(stored.at(g), book.at(g));
    plist p(cli.settingsFile());
    QCOMPARE(p.root->GetValue(QStringLiteral("Elsewhere")), QStringLiteral("kept"));
    QCOMPARE(p.root->GetInteger(QStringLiteral("Top")), 120);
    QCOMPARE(p.root->GetValue(QStringLiteral("PortName")), QStringLiteral("ttyUSB0"));
    // The read takes the settings lock while it saves and must remove the lock file afterwards.
    QVERIFY(!QFile::exists(SettingsLock::lockFileOf(cli.settingsFile()))); // let go
}

// The device's rows are the only copy of what was read: a failed save must not lose them.
void tst_CommandLine::readIntoSettingsThatCannotBeSavedStillShowsTheRows()
{
#ifdef Q_OS_UNIX
    Cli cli;
    cli.storeSettings(numberedBook(), "ttyUSB0");
    cli.port.addDevice("ttyUSB0", 2, 38400).setGroup(0, DeviceModel::Group{"ignored", {"CQ:CQ TEST"}});
    const QByteArray before = cli.settingsBytes();
    // Room for a lock file, not for the settings.
    const std::optional<int> code = runWithFileSizeLimit(cli, {"read", "--into", "3"}, 200);
    if (!code)
        QSKIP("no file size limit can be set here");

    // Exit code 5 is used for settings problems. The rows are printed anyway, and the old file is
    // left byte-for-byte.
    QCOMPARE(*code, 5);
    QVERIFY2(cli.out.startsWith(QStringLiteral("01 CQ: CQ TEST\n02 : \n")), qPrintable(cli.out));
    QVERIFY(!cli.err.isEmpty());
    QCOMPARE(cli.settingsBytes(), before);
#else
    QSKIP("file size limits are a Unix matter");
#endif
}

void tst_CommandLine::failedReadChangesNothing_data()
{
    QTest::addColumn<int>("readCutAt"); // -1: no device at all
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");
    // -1 leaves the device unharmed, but the stored port is ttyS0 where nothing answers. 30 makes
    // the device cut its answer short, which fails the read with code 4.
    QTest::newRow("no device") << -1 << 3 << "Connection Failed.\n";
    QTest::newRow("answer cut short") << 30 << 4 << "Error Reading Messages!\n";
}

void tst_CommandLine::failedReadChangesNothing()
{
    QFETCH(int, readCutAt);
    QFETCH(int, code);
    QFETCH(QString, err);
    Cli cli;
    cli.storeSettings(numberedBook(), readCutAt < 0 ? "ttyS0" : "ttyUSB0");
    cli.port.addDevice("ttyUSB0", 2, 9600).faults().readCutAt = readCutAt;
    const QByteArray before = cli.settingsBytes();
    QCOMPARE(cli.run({"read", "--into", "1"}), code);
    QCOMPARE(cli.err, err);
    QVERIFY(cli.out.isEmpty());
    // A read that fails leaves the settings byte-for-byte as they were, whichever way it failed.
    QCOMPARE(cli.settingsBytes(), before);
}

void tst_CommandLine::writeAGroup()
{
    Cli cli;
    cli.storeSettings(numberedBook(), "ttyUSB0");
    DeviceModel &device = cli.port.addDevice("ttyUSB0", 2, 19200);
    QCOMPARE(cli.run({"write", "--group", "4"}), 0);
    QCOMPARE(cli.out, QStringLiteral("Write Successful!\n"));
    // A Lumetta takes one group name command plus twenty message commands, 21 in all. The count
    // goes to the error output, and the result to standard output.
    QCOMPARE(cli.err, QStringLiteral("Group 4 written (21 of 21 commands)\n"));
    // The device stores the written group in its slot 0, whichever book group was chosen with
    // --group.
    QCOMPARE(device.group(0).name, QByteArray("Group 4"));
    QCOMPARE(device.group(0).messages.at(0), QByteArray("N4:text of group 4"));
    QCOMPARE(device.group(0).messages.at(19), QByteArray("last 4"));
    // Sent as the window sends: the Lumetta's frames carry "00" for the group.
    QVERIFY(cli.port.written().contains("\x1D"
                                        "00Group 4\x03"));
    QCOMPARE(cli.framesWritten(), 21);
}

void tst_CommandLine::writeAllGroups_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("frames");
    QTest::newRow("R-Quill") << 1 << 0 << 210;
    QTest::newRow("QXL keeps one group") << 3 << 1 << 0;
    // Only the R-Quill takes --all: 10 groups × 21 commands = 210 frames. The QXL and the generic
    // kind refuse it with code 1 before sending any frame.
    QTest::newRow("generic keeps one group") << 0 << 1 << 0;
}

void tst_CommandLine::writeAllGroups()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(int, frames);
    Cli cli;
    const QStringList book = numberedBook();
    cli.storeSettings(book, "ttyUSB0");
    DeviceModel &device = cli.port.addDevice("ttyUSB0", kind, 9600);
    QCOMPARE(cli.run({"write", "--all"}), code);
    QCOMPARE(cli.framesWritten(), frames);
    if (code == 0) {
        for (int g = 0; g < 10; ++g) {
            QCOMPARE(device.group(g).name, QStringLiteral("Group %1").arg(g + 1).toUtf8());
            QCOMPARE(device.group(g).messages.at(19), QStringLiteral("last %1").arg(g + 1).toUtf8());
        }
        QCOMPARE(cli.err.count(QStringLiteral(" written (")), 10);
        QVERIFY(cli.err.endsWith(QStringLiteral("Group 10 written (210 of 210 commands)\n")));
    } else {
        QVERIFY(cli.out.isEmpty());
        QVERIFY2(cli.err.contains(QStringLiteral("keeps one group")), qPrintable(cli.err));
        QVERIFY(cli.err.contains(QStringLiteral("Nothing was written.")));
    }
    // Writing reads the book but never saves it, so the settings keep the same book.
    QCOMPARE(cli.storedBook(), book);
}

void tst_CommandLine::writeRefusedByTheDevice()
{
    Cli cli;
    cli.storeSettings(numberedBook(), "ttyUSB0");
    // A kind 4 device that refuses every frame.
    cli.port.addDevice("ttyUSB0", 4, 38400).faults().nakAlways = true;
    QCOMPARE(cli.run({"write", "--group", "1", "--trace"}), 4);
    QVERIFY(cli.out.isEmpty());
    QVERIFY(cli.err.endsWith(QStringLiteral("Error Writing Group Name!\n")));
    // The group name frame is tried six times and refused with "N" each time before the write
    // gives up with code 4. No message frame is ever sent.
    QCOMPARE(cli.err.count(QStringLiteral("WRITE: <0x1D>00Group 1<0x03>")), 6);
    QCOMPARE(cli.err.count(QStringLiteral("RESPONSE: N")), 6);
}

void tst_CommandLine::writeProgressOnATerminal()
{
    Cli cli;
    cli.terminal = true;
    cli.storeSettings(numberedBook(), "ttyUSB0");
    cli.port.addDevice("ttyUSB0", 0, 38400);
    QCOMPARE(cli.run({"write", "--group", "2"}), 0);
    // One bar redrawn in place, ended once.
    QCOMPARE(cli.err.count(u'\r'), 21); // 0 to 20 of 20: the generic kind takes no group name
    QCOMPARE(cli.err.count(u'\n'), 1);
    QVERIFY(cli.err.endsWith(QStringLiteral("\r[") + QString(30, '#') + QStringLiteral("] 20/20\n")));

    // A failure's message starts a line of its own, after the bar.
    Cli failing;
    failing.terminal = true;
    failing.storeSettings(numberedBook(), "ttyUSB0");
    DeviceModel &device = failing.port.addDevice("ttyUSB0", 2, 38400);
    // At virtual millisecond 60 the device starts refusing, after the name and a few messages have
    // been taken.
    failing.clock.at(60, [&device] { device.faults().nakAlways = true; }); // after a few messages
    QCOMPARE(failing.run({"write", "--group", "2"}), 4);
    const QStringList lines = failing.err.split(u'\n');
    // The output is the bar, then the failure message on a line of its own, then the empty element
    // after its final newline.
    QCOMPARE(lines.size(), 3);
    // The bar stopped part of the way: some messages were acknowledged, not all.
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("\r[")) && lines.at(0).endsWith(QStringLiteral("/21"))
                 && !lines.at(0).endsWith(QStringLiteral(" 21/21")),
             qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("Error Writing Messages!"));
    QCOMPARE(lines.at(2), QString());
}

void tst_CommandLine::interruptedWrite_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("signal");
    // interruptAtFrame is the number of frames sent when the stop is asked for, and the test
    // expects exactly that many written. 0 interrupts the detection sweep before any frame.
    QTest::addColumn<int>("interruptAtFrame"); // 0: during the sweep
    QTest::addColumn<QString>("last");         // what stderr ends with
    QTest::newRow("a group, SIGINT") << QStringList{"--group", "3"} << 1 << SIGINT << 8
                                     << "Interrupted: group 3, 8 of 21 commands written; the device may now hold part "
                                        "of the old group.\n";
    QTest::newRow("generic, SIGTERM") << QStringList{"--group", "3"} << 0 << SIGTERM << 1
                                      << "Interrupted: group 3, 1 of 20 commands written; the device may now hold "
                                         "part of the old group.\n";
    // Group 1 takes 21 frames, so frame 25 is the 4th of group 2. The message reports group 1 as
    // whole and group 2 as partly written.
    QTest::newRow("all groups, in the second")
        << QStringList{"--all"} << 1 << SIGINT << 25
        << "Group 1 was written whole.\nInterrupted: group 2, 4 of 21 commands written; the device may now hold part "
           "of the old group.\n";
    // Frame 63 = 3 × 21 is the last frame of group 3. Stopping there leaves every group whole, and
    // the message says so.
    QTest::newRow("all groups, at a group's end")
        << QStringList{"--all"} << 1 << SIGINT << 63
        << "Interrupted after group 3: groups 1 to 3 written whole, groups 4 to 10 not written; the device holds "
           "each group whole, old or new.\n";
    QTest::newRow("during the sweep") << QStringList{"--group", "1"} << 1 << SIGINT << 0
                                      << "Interrupted before anything was written; the device is as it was.\n";
}

// Ctrl-C during a write: the frame in flight is answered (or its wait ends), then nothing more
// is sent, and the last line tells where the device stands.
void tst_CommandLine::interruptedWrite()
{
    QFETCH(QStringList, args);
    QFETCH(int, kind);
    QFETCH(int, signal);
    QFETCH(int, interruptAtFrame);
    QFETCH(QString, last);
    Cli cli;
    cli.storeSettings(numberedBook(), "ttyUSB0");
    const QByteArray settings = cli.settingsBytes();
    // At 4800 the sweep tries three other speeds first: time enough to come in the middle of it.
    DeviceModel &device = cli.port.addDevice("ttyUSB0", kind, interruptAtFrame == 0 ? 4800 : 38400);
    if (interruptAtFrame == 0)
        cli.interruptWhen([&cli] { return cli.port.written().count('\x07') == 2; }, signal);
    else
        cli.interruptWhen([&cli, interruptAtFrame] { return cli.framesWritten() == interruptAtFrame; }, signal);

    // An interrupted command exits with 128 plus the signal number, as a shell reports a process
    // killed by that signal.
    QCOMPARE(cli.run(QStringList{"write"} + args), 128 + signal);
    QVERIFY2(cli.err.endsWith(last), qPrintable(cli.err));
    QVERIFY(cli.out.isEmpty());
    // No frame follows the one that was in flight when the stop was asked for.
    QCOMPARE(cli.framesWritten(), interruptAtFrame); // nothing after the frame in flight
    if (interruptAtFrame == 0) {
        QCOMPARE(cli.port.written().count('\x07'), 2); // the probe in flight was the last
    } else {
        // Every frame sent was taken: the device holds what the line says.
        QCOMPARE(device.framesStored(), interruptAtFrame);
    }
    // An interrupted write never saves the settings.
    QCOMPARE(cli.settingsBytes(), settings);
}

void tst_CommandLine::interruptedRead()
{
    Cli cli;
    cli.storeSettings(numberedBook(), "ttyUSB0");
    const QByteArray settings = cli.settingsBytes();
    cli.port.addDevice("ttyUSB0", 2, 38400).setGroup(0, DeviceModel::Group{"x", {"CQ:CQ TEST"}});
    // Right after the read command has gone out, before the answer is in.
    cli.interruptWhen([&cli] { return cli.port.written().contains('\x05'); });
    const qint64 before = cli.clock.msecs();
    QCOMPARE(cli.run({"read", "--into", "2"}), 128 + SIGINT);
    QCOMPARE(cli.err, QStringLiteral("Interrupted: nothing was read; group 2 of the book is as it was.\n"));
    QVERIFY(cli.out.isEmpty());
    QCOMPARE(cli.settingsBytes(), settings);
    // The interruption ends the wait for the answer early, instead of waiting the full timeout in
    // virtual time.
    QVERIFY(cli.clock.msecs() - before < 1000); // no waiting out the answer's two seconds
    // The lock taken for --into is removed even though the run was interrupted.
    QVERIFY(!QFile::exists(SettingsLock::lockFileOf(cli.settingsFile())));

    // The same without --into; and detect, stopped in its sweep.
    Cli plain;
    plain.port.addDevice("ttyUSB0", 2, 38400);
    plain.interruptWhen([&plain] { return plain.port.written().contains('\x05'); }, SIGTERM);
    // Without --into there is no book to mention, so the message is shorter. SIGTERM gives 128 +
    // SIGTERM.
    QCOMPARE(plain.run({"read", "-p", "ttyUSB0", "--json"}), 128 + SIGTERM);
    QCOMPARE(plain.err, QStringLiteral("Interrupted: nothing was read.\n"));
    QVERIFY(plain.out.isEmpty());

    Cli looking;
    // ttyUSB1 has no device, so detect keeps probing until the third probe triggers the stop.
    looking.port.addPort("ttyUSB1");
    looking.interruptWhen([&looking] { return looking.port.written().count('\x07') == 3; });
    QCOMPARE(looking.run({"detect", "-p", "ttyUSB1"}), 128 + SIGINT);
    QCOMPARE(looking.err, QStringLiteral("Interrupted before a device was found.\n"));
    // After the stop, no fourth probe is sent.
    QCOMPARE(looking.port.written(), QByteArray(3, '\x07'));
}

void tst_CommandLine::writeUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("neither") << QStringList{"write", "-p", "ttyUSB0"};
    QTest::newRow("both") << QStringList{"write", "-p", "ttyUSB0", "--all", "--group", "1"};
    QTest::newRow("group 11") << QStringList{"write", "-p", "ttyUSB0", "--group", "11"};
    QTest::newRow("group zero") << QStringList{"write", "-p", "ttyUSB0", "--group", "0"};
    QTest::newRow("into a word") << QStringList{"read", "-p", "ttyUSB0", "--into", "three"};
    QTest::newRow("stray argument") << QStringList{"read", "-p", "ttyUSB0", "extra"};
}

void tst_CommandLine::writeUsage()
{
    QFETCH(QStringList, args);
    Cli cli;
    cli.port.addDevice("ttyUSB0", 1, 38400);
    // Each of these is a usage error: code 1 and a pointer to --help.
    QCOMPARE(cli.run(args), 1);
    QVERIFY(cli.err.contains(QStringLiteral("--help")));
    // The arguments are checked before the port is opened, so nothing is sent even though a device
    // would answer.
    QVERIFY(cli.port.written().isEmpty()); // refused before the device is touched
}

void tst_CommandLine::bookShowAndExport()
{
    Cli cli;
    // No settings file yet: the window's default book.
    QCOMPARE(cli.run({"book", "show", "--group", "1"}), 0);
    QVERIFY(cli.out.startsWith(QStringLiteral("Group 1: Group 1\n01 Message1: This is an example message\n02 : \n")));
    // One heading line plus twenty rows gives 21 newlines.
    QCOMPARE(cli.out.count(u'\n'), 21);

    cli.storeSettings(numberedBook());
    QCOMPARE(cli.run({"book", "show"}), 0);
    // In numberedBook each group is named "Group N", so every heading "Group N: Group N" holds
    // "Group " twice: 10 headings × 2 = 20.
    QCOMPARE(cli.out.count(QStringLiteral("Group ")), 20); // ten headings, each naming its group
    QVERIFY(cli.out.contains(QStringLiteral("\nGroup 10: Group 10\n01 N10: text of group 10\n")));

    QCOMPARE(cli.run({"book", "export"}), 0);
    const QJsonObject book = jsonOf(cli.out);
    const QJsonArray groups = book.value("groups").toArray();
    QCOMPARE(groups.size(), 10);
    QCOMPARE(groups.at(6).toObject().value("name").toString(), QStringLiteral("Group 7"));
    const QJsonArray messages = groups.at(6).toObject().value("messages").toArray();
    QCOMPARE(messages.size(), 20);
    QCOMPARE(messages.at(0).toObject(), (QJsonObject{{"name", "N7"}, {"text", "text of group 7"}}));
    // The last message of each group has an empty name and a text "last N", which shows that empty
    // fields are exported as empty strings.
    QCOMPARE(messages.at(19).toObject(), (QJsonObject{{"name", ""}, {"text", "last 7"}}));

    const QString file = cli.dir.filePath("backup.json");
    // Given a file, export writes nothing to standard output, and the file holds the same JSON as
    // the export to standard output.
    QCOMPARE(cli.run({"book", "export", file}), 0);
    QVERIFY(cli.out.isEmpty());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(written.readAll()).object(), book);
}

void tst_CommandLine::exportToADeviceWritesItInPlace()
{
#ifdef Q_OS_UNIX
    Cli cli;
    cli.storeSettings(numberedBook());
    QCOMPARE(cli.run({"book", "export"}), 0);
    const QByteArray expected = cli.out.toUtf8();

    // A pipe stands for any device: written as it is, not replaced by a file.
    const QString fifo = cli.dir.filePath("pipe");
    // Under POSIX, opening a FIFO for writing blocks until a reader has it open. The read end is
    // therefore opened first, non-blocking, so the export can open it.
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const int code = cli.run({"book", "export", fifo});
    // One byte more than expected, so extra output would appear in the comparison.
    QByteArray got(expected.size() + 1, '\0');
    const ssize_t size = ::read(reader, got.data(), size_t(got.size()));
    ::close(reader);
    QCOMPARE(code, 0);
    QCOMPARE(got.left(qMax<qsizetype>(size, 0)), expected);
    struct stat info
    {
    };
    QVERIFY(stat(QFile::encodeName(fifo).constData(), &info) == 0);
    // The path is still a FIFO afterwards, so the export wrote into it instead of replacing it
    // with a regular file.
    QVERIFY(S_ISFIFO(info.st_mode));
#else
    QSKIP("named pipes are a Unix matter");
#endif
}

void tst_CommandLine::exportToAFullDiskKeepsTheFile()
{
#ifdef Q_OS_UNIX
    Cli cli;
    cli.storeSettings(numberedBook());
    const QString file = cli.dir.filePath("backup.json");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the old backup");
    }
    // Room for 100 bytes: the export is a few kilobytes, written in one piece.
    const std::optional<int> code = runWithFileSizeLimit(cli, {"book", "export", file}, 100);
    if (!code)
        QSKIP("no file size limit can be set here");

    QCOMPARE(*code, 1);
    QCOMPARE(cli.err,
             QStringLiteral("\"%1\" cannot be written: %2\n")
                 .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(std::strerror(EFBIG))));
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The old contents survive, so the file is not cut short before the new contents have been
    // written in full.
    QCOMPARE(kept.readAll(), QByteArray("the old backup"));
#else
    QSKIP("file size limits are a Unix matter");
#endif
}

void tst_CommandLine::importRoundTrip()
{
    Cli cli;
    cli.storeSettings(numberedBook(), "ttyUSB0");
    QCOMPARE(cli.run({"book", "export"}), 0);
    QJsonObject book = jsonOf(cli.out);
    QJsonArray groups = book.value("groups").toArray();
    // Group 5 is index 4 in the stored list.
    setGroup(groups, 5, "name", "Contest");
    setMessage(groups, 5, 1, "name", "CQ");
    // An accented letter and a character outside the Basic Multilingual Plane must come back
    // unchanged through JSON and the settings file.
    setMessage(groups, 5, 1, "text", QString::fromUtf8("CQ TEST \u00e9\U0001F600"));
    // Message 20 has an empty name in numberedBook, so an 80-character text passes. With a
    // one-character name the same total of 80 is refused (importRefusals).
    setMessage(groups, 5, 20, "text", QString(80, 'z'));
    book["groups"] = groups;
    const QByteArray edited = QJsonDocument(book).toJson();

    QCOMPARE(cli.run({"book", "import", "-"}, edited), 0);
    QVERIFY2(cli.err.isEmpty(), qPrintable(cli.err));
    QCOMPARE(cli.run({"book", "export"}), 0);
    // Exporting again gives back exactly the edited JSON.
    QCOMPARE(jsonOf(cli.out), book);
    const GroupRecord group = decodeGroupRecord(cli.storedBook().at(4));
    QCOMPARE(group.groupName, QStringLiteral("Contest"));
    QCOMPARE(group.texts.at(0), QString::fromUtf8("CQ TEST \u00e9\U0001F600"));
    plist p(cli.settingsFile());
    // Import keeps the keys it does not manage, as the window's own save does.
    QCOMPARE(p.root->GetValue(QStringLiteral("Elsewhere")), QStringLiteral("kept"));
    QCOMPARE(p.root->GetInteger(QStringLiteral("Left")), 240);

    // Another settings file, named: the window's stays as it is.
    const QByteArray windows = cli.settingsBytes();
    const QString other = cli.dir.filePath("other.plist");
    // With --settings the import goes to another file, and the window's settings stay
    // byte-for-byte as they were.
    QCOMPARE(cli.run({"--settings", other, "book", "import", "-"}, bookJson([](QJsonArray &) {})), 0);
    QCOMPARE(cli.settingsBytes(), windows);
    // --settings may also follow the subcommand. Group 2 of the other file comes from bookJson,
    // named "G2".
    QCOMPARE(cli.run({"book", "show", "--group", "2", "--settings", other}), 0);
    QVERIFY(cli.out.startsWith(QStringLiteral("Group 2: G2\n01 m1: t1\n")));
}

// Whatever the book holds, from the editor's rules or from a read, its own export comes back
// through import unchanged: as a whole book, and a group at a time.
void tst_CommandLine::exportThenImportLeavesTheBookAsItWas()
{
    // Characters a book can hold (every control character but the wire's frame and line
    // bytes), and for the reads, what a device may send besides.
    const QString kept = QStringLiteral("ab Z:-,.\t\r\x01\x07\x1b\x7f") + QChar(0) + QString::fromUtf8("é€\U0001F600");
    // The read alphabet adds brackets and the 0x02, 0x03 and 0x1D bytes, which only a device's
    // answer can bring into a row.
    const QString wire = kept + QStringLiteral("[]\x02\x03\x1d");
    // A fixed seed makes all forty rounds repeat identically from run to run.
    QRandomGenerator random(4242);
    const auto randomText = [&random](const QString &alphabet, int maxChars) {
        QString text;
        // Up to maxChars characters are drawn, each uniformly from the alphabet.
        for (int n = int(random.bounded(maxChars + 1)); n > 0; --n) {
            const qsizetype at = random.bounded(int(alphabet.size()));
            // A surrogate pair is one character.
            text += alphabet.at(at).isSurrogate() ? alphabet.mid(alphabet.at(at).isHighSurrogate() ? at : at - 1, 2)
                                                  : QString(alphabet.at(at));
        }
        return text;
    };

    for (int round = 0; round < 40; ++round) {
        QStringList book;
        for (int g = 0; g < BookRules::kGroupCount; ++g) {
            QStringList names;
            QStringList texts;
            // About half the groups come through the read path, the rest through the editor's
            // limits.
            const bool fromARead = random.bounded(2) == 1;
            QString answer = QStringLiteral("\x02");
            for (int r = 0; r < BookRules::kMessageCount; ++r) {
                if (fromARead) {
                    // The answer is built as rows "01 text" to "20 text", each ended by a newline,
                    // after a leading 0x02.
                    answer += QStringLiteral("%1%2\n").arg(r + 1, 2, 10, QLatin1Char('0')).arg(randomText(wire, 90));
                    continue;
                }
                const QString name = randomText(kept, BookRules::messageNameMaxChars(r));
                // The text may fill only what the row has left once the name is in.
                const qsizetype room = BookRules::rowCharsLeft(name, QString());
                names << name;
                texts << randomText(kept, int(room));
            }
            if (fromARead) {
                // The last newline becomes 0x03, which closes the answer.
                answer.back() = QChar(0x03);
                // Stored as a read is stored: by the book's own rule.
                for (const Protocol::Row &row : Protocol::parseReadAnswer(answer)) {
                    // keptRow turns a raw read row into what the book keeps, as a read with --into
                    // does.
                    const BookRules::KeptRow keptRow = BookRules::keptRow(row.name, row.text);
                    names << keptRow.name;
                    texts << keptRow.text;
                }
            }
            // The group name may hold "]" but not "[", which import refuses in a group name.
            QString groupName = randomText(kept + QStringLiteral("]"), BookRules::kGroupNameMaxChars);
            book << encodeGroupRecord(groupName, names, texts);
        }
        Cli cli;
        cli.storeSettings(book);
        const QList<GroupRecord> before = [&] {
            QList<GroupRecord> groups;
            for (const QString &record : cli.storedBook())
                groups << decodeGroupRecord(record);
            return groups;
        }();
        // If the settings could not hold a record, the round would fail here, before export and
        // import are tested.
        QCOMPARE(before.size(), BookRules::kGroupCount); // the settings keep what they are given

        QCOMPARE(cli.run({"book", "export"}), 0);
        const QByteArray whole = cli.out.toUtf8();
        // A group between 1 and 10 is chosen for the one-group export.
        const int group = int(random.bounded(BookRules::kGroupCount)) + 1;
        QCOMPARE(cli.run({"book", "export", "--group", QString::number(group)}), 0);
        const QByteArray one = cli.out.toUtf8();

        // The default book is stored before the imports, so an import that changed nothing could
        // not pass the comparison.
        cli.storeSettings(MessageBook::defaultBook());
        QVERIFY2(cli.run({"book", "import", "-"}, whole) == 0, qPrintable(cli.err));
        // The one-group export is imported back over the same group after the whole book.
        QVERIFY2(cli.run({"book", "import", "--group", QString::number(group), "-"}, one) == 0, qPrintable(cli.err));
        const QStringList after = cli.storedBook();
        QCOMPARE(after.size(), BookRules::kGroupCount);
        for (int g = 0; g < BookRules::kGroupCount; ++g) {
            const GroupRecord again = decodeGroupRecord(after.at(g));
            QCOMPARE(again.groupName, before.at(g).groupName);
            QCOMPARE(again.names, before.at(g).names);
            QCOMPARE(again.texts, before.at(g).texts);
        }
    }
}

void tst_CommandLine::importRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("problem");
    // Most rows import a whole book from standard input. group4 imports one group into group 4.
    const QStringList whole{"book", "import", "-"};
    const QStringList group4{"book", "import", "--group", "4", "-"};

    QTest::newRow("not JSON") << whole << QByteArray("{\"groups\": [") << "not valid JSON";
    QTest::newRow("not an object") << whole << QByteArray("[]") << "the JSON is not an object";
    QTest::newRow("no groups") << whole << QByteArray("{\"group\": []}") << "\"groups\" is not a list";
    // A read's JSON holds only "messages", and a group holds "name" and "messages". Each is told
    // apart from a book and pointed to --group.
    QTest::newRow("a read, not a book") << whole << QByteArray("{\"messages\": []}")
                                        << "the file is a read's twenty messages, not a whole book: import them into "
                                           "a group with --group GROUP";
    QTest::newRow("a group, not a book") << whole << QByteArray(R"({"name": "Net", "messages": []})")
                                         << "the file is one group, not a whole book: import it into a group with "
                                            "--group GROUP";
    QTest::newRow("nine groups") << whole << bookJson([](QJsonArray &g) { g.removeLast(); })
                                 << "the book has 9 groups; it takes 10";
    QTest::newRow("eleven groups") << whole << bookJson([](QJsonArray &g) { g.append(g.at(0)); })
                                   << "the book has 11 groups; it takes 10";
    // A group name may hold at most 12 characters.
    QTest::newRow("group name of 13") << whole
                                      << bookJson([](QJsonArray &g) { setGroup(g, 4, "name", QString(13, 'g')); })
                                      << "group 4: the group name is longer than 12 characters";
    QTest::newRow("group name with [") << whole << bookJson([](QJsonArray &g) { setGroup(g, 2, "name", "a[b"); })
                                       << "group 2: the group name holds \"[\"";
    QTest::newRow("group without a name") << whole << bookJson([](QJsonArray &g) {
        g[0] = QJsonObject{{"messages", QJsonArray()}};
    }) << "group 1 has no \"name\"";
    // Message 1 may have a name of up to 10 characters, and the other messages up to 8 (see the
    // next row).
    QTest::newRow("message 1 name of 11")
        << whole << bookJson([](QJsonArray &g) { setMessage(g, 1, 1, "name", QString(11, 'n')); })
        << "group 1, message 1: the name is longer than 10 characters";
    QTest::newRow("message 2 name of 9") << whole << bookJson([](QJsonArray &g) {
        setMessage(g, 1, 2, "name", QString(9, 'n'));
    }) << "group 1, message 2: the name is longer than 8 characters";
    QTest::newRow("text of 81") << whole
                                << bookJson([](QJsonArray &g) { setMessage(g, 3, 7, "text", QString(81, 't')); })
                                << "group 3, message 7: the text is longer than 80 characters";
    // 1 + 79 = 80 characters: over the 79 allowed for name and text together, though the text
    // alone is within 80.
    QTest::newRow("name and text of 80") << whole << bookJson([](QJsonArray &g) {
        setMessage(g, 10, 20, "name", "n");
        setMessage(g, 10, 20, "text", QString(79, 't'));
    }) << "group 10, message 20: name and text together are longer than 79 characters";
    QTest::newRow("] in a text") << whole << bookJson([](QJsonArray &g) { setMessage(g, 5, 5, "text", "a]b"); })
                                 << "group 5, message 5: the text holds \"[\" or \"]\"";
    QTest::newRow("[ in a name") << whole << bookJson([](QJsonArray &g) { setMessage(g, 5, 6, "name", "[x"); })
                                 << "group 5, message 6: the name holds \"[\" or \"]\"";
    // A 21st message is refused, even an empty one.
    QTest::newRow("21 messages") << whole << bookJson([](QJsonArray &g) {
        QJsonObject group = g[5].toObject();
        QJsonArray messages = group.value("messages").toArray();
        messages.append(QJsonObject{});
        group["messages"] = messages;
        g[5] = group;
    }) << "group 6 has 21 messages; a group holds at most 20";
    // Bytes that mark frames or lines on the wire are refused wherever they occur, and the message
    // names them as U+ code points.
    QTest::newRow("ETX in a text") << whole << bookJson([](QJsonArray &g) {
        setMessage(g, 3, 1, "text",
                   "ab\x03"
                   "cd");
    }) << "group 3, message 1: the text holds U+0003, which marks frames or lines on the wire";
    QTest::newRow("line break in a name")
        << whole << bookJson([](QJsonArray &g) { setMessage(g, 2, 4, "name", "a\nb"); })
        << "group 2, message 4: the name holds U+000A, which marks frames or lines on the wire";
    QTest::newRow("group name frame byte in a group name")
        << whole << bookJson([](QJsonArray &g) { setGroup(g, 7, "name", "G\x1d"); })
        << "group 7: the group name holds U+001D, which marks frames or lines on the wire";
    QTest::newRow("message frame byte in a text")
        << group4 << QByteArray(R"({"messages": [{"text": "a\u0002b"}]})")
        << "group 4, message 1: the text holds U+0002, which marks frames or lines on the wire";
    QTest::newRow("text misspelt") << whole << bookJson([](QJsonArray &g) {
        setMessage(g, 3, 1, "Text", "t1");
        // Removing "text" leaves only the misspelt "Text", so the message counts as having no
        // text. Keys are matched case-sensitively.
        setMessage(g, 3, 1, "text", QJsonValue::Undefined);
    }) << "group 3, message 1 has no \"text\"";
    QTest::newRow("one group: a message without text")
        << group4 << QByteArray(R"({"messages": [{"name": "CQ", "text": "CQ"}, {"name": "QRZ"}]})")
        << "group 4, message 2 has no \"text\"";
    QTest::newRow("a text that is a number")
        << whole << bookJson([](QJsonArray &g) { setMessage(g, 2, 3, "text", 42); })
        << "group 2, message 3: \"text\" is not a text";
    // Faults are reported in book order, not in the order they were made: group 2 comes before
    // group 8, so only group 2's fault is named.
    QTest::newRow("the first fault is named") << whole << bookJson([](QJsonArray &g) {
        setMessage(g, 8, 2, "text", QString(90, 't'));
        setMessage(g, 2, 9, "name", QString(9, 'n'));
    }) << "group 2, message 9: the name is longer than 8 characters";
    QTest::newRow("one group: its own rules")
        << group4 << QByteArray(R"({"messages": [{"name": "ok", "text": "fine"}, {"name": "toolonger", "text": ""}]})")
        << "group 4, message 2: the name is longer than 8 characters";
    // A whole book given with --group is refused, and the error suggests how to export one group.
    QTest::newRow("one group: not a book")
        << group4 << bookJson([](QJsonArray &) {})
        << "the file is a whole book, not one group: import it without --group (\"wmmu book export --group GROUP\" "
           "writes one group)";
}

void tst_CommandLine::importRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, json);
    QFETCH(QString, problem);
    Cli cli;
    cli.storeSettings(numberedBook());
    const QByteArray before = cli.settingsBytes();
    // Every refusal exits with 1 and one error message that starts with the command and ends with
    // "; nothing was changed".
    QCOMPARE(cli.run(args, json), 1);
    QVERIFY2(cli.err.startsWith(QStringLiteral("wmmu book import: ") + problem), qPrintable(cli.err));
    QVERIFY(cli.err.endsWith(QStringLiteral("; nothing was changed\n")));
    // No refusal may change the settings file, not even partly.
    QCOMPARE(cli.settingsBytes(), before);
}

void tst_CommandLine::importAGroupFromARead()
{
    Cli cli;
    const QStringList book = numberedBook();
    cli.storeSettings(book, "ttyUSB0");
    cli.port.addDevice("ttyUSB0", 2, 38400).setGroup(0, DeviceModel::Group{"x", {"CQ:CQ TEST", "", "73"}});
    // The JSON printed by a read is the same format that import takes with --group.
    QCOMPARE(cli.run({"read", "--json"}), 0);
    const QByteArray saved = cli.out.toUtf8();
    QCOMPARE(cli.storedBook(), book); // read alone: the book as it was

    QCOMPARE(cli.run({"book", "import", "--group", "4", "-"}, saved), 0);
    const QStringList stored = cli.storedBook();
    const GroupRecord group = decodeGroupRecord(stored.at(3));
    // A read has no group name, so group 4 keeps its own. Rows missing from the read are stored
    // empty.
    QCOMPARE(group.groupName, QStringLiteral("Group 4")); // a read has no name: the group keeps its own
    QCOMPARE(group.names.at(0), QStringLiteral("CQ"));
    QCOMPARE(group.texts.mid(0, 4), QStringList({"CQ TEST", "", "73", ""}));
    for (int g : {0, 2, 4, 9})
        QCOMPARE(stored.at(g), book.at(g));

    // A group object brings its name.
    QCOMPARE(cli.run({"book", "import", "--group", "10", "-"}, R"({"name": "Net", "messages": [{"text": "QRL?"}]})"),
             0);
    // A group object brings its name. Only its first message is filled, so the other nineteen rows
    // are stored as "[]".
    QCOMPARE(cli.storedBook().at(9), QStringLiteral("Net[[QRL?]") + QStringLiteral("[]").repeated(19));
}

void tst_CommandLine::windowHoldsTheSettings()
{
    Cli cli;
    cli.storeSettings(numberedBook(), "ttyUSB0");
    cli.port.addDevice("ttyUSB0", 1, 38400);
    const QByteArray before = cli.settingsBytes();
    SettingsLock window(cli.settingsFile());
    // While the window's lock is held, commands that would change the settings are refused.
    QVERIFY(window.lockForWindow(0));

    // Changes are refused, before anything is sent.
    QCOMPARE(cli.run({"book", "import", "-"}, bookJson([](QJsonArray &) {})), 5);
    QVERIFY2(cli.err.contains(QStringLiteral("window is open")), qPrintable(cli.err));
    QCOMPARE(cli.run({"read", "--into", "2"}), 5);
    QVERIFY(cli.err.contains(QStringLiteral("window is open")));
    QVERIFY(cli.port.written().isEmpty());
    QCOMPARE(cli.settingsBytes(), before);

    // What only reads the settings goes ahead.
    QCOMPARE(cli.run({"book", "show", "--group", "1"}), 0);
    QCOMPARE(cli.run({"book", "export"}), 0);
    // write and a plain read only read the settings, so they go ahead under the lock.
    QCOMPARE(cli.run({"write", "--group", "1"}), 0);
    QCOMPARE(cli.run({"read"}), 0);

    window.unlock();
    // Once unlocked, the same read --into saves, and the file changes.
    QCOMPARE(cli.run({"read", "--into", "2"}), 0);
    QVERIFY(cli.settingsBytes() != before);
}

void tst_CommandLine::unreadableSettings()
{
    Cli cli;
    cli.port.addDevice("ttyUSB0", 2, 38400);
    {
        QFile f(cli.settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A plist whose XML breaks off halfway cannot be read.
        f.write("<?xml version=\"1.0\"?>\n<plist><dict><key>Top</key><integer>1</integer>");
    }
    const QByteArray before = cli.settingsBytes();
    // Every command that needs the book fails with code 5 before the port is touched.
    QCOMPARE(cli.run({"book", "show"}), 5);
    QVERIFY2(cli.err.startsWith(QStringLiteral("The settings file \"")), qPrintable(cli.err));
    QVERIFY(cli.err.contains(QStringLiteral("cannot be read")));
    QCOMPARE(cli.run({"book", "import", "-"}, bookJson([](QJsonArray &) {})), 5);
    QCOMPARE(cli.run({"read", "--into", "1", "-p", "ttyUSB0"}), 5);
    QVERIFY(cli.port.written().isEmpty());
    QCOMPARE(cli.settingsBytes(), before);
    // The unreadable file is left as it is, and no ".unreadable" copy is made.
    QVERIFY(!QFile::exists(cli.settingsFile() + QStringLiteral(".unreadable"))); // the window's business
    // A port given by name needs no settings.
    QCOMPARE(cli.run({"detect", "-p", "ttyUSB0"}), 0);

    // A file this user may not read: the system's reason, not a word about its contents.
    cli.storeSettings(numberedBook(), "ttyUSB0");
    const QByteArray readable = cli.settingsBytes();
    // Write-only permission: the file exists but cannot be read.
    QVERIFY(QFile::setPermissions(cli.settingsFile(), QFileDevice::WriteOwner));
    {
        PermissionBits bits;
        QVERIFY(bits.active());
        QCOMPARE(cli.run({"book", "show"}), 5);
        // The error gives only the system's reason and the consequence, and nothing about what the
        // file holds.
        QCOMPARE(cli.err,
                 QStringLiteral("The settings file \"%1\" cannot be read.\nPermission denied: no settings "
                                "are read from it or saved to it.\n")
                     .arg(QDir::toNativeSeparators(cli.settingsFile())));
        QCOMPARE(cli.run({"book", "import", "-"}, bookJson([](QJsonArray &) {})), 5);
        QVERIFY(cli.err.contains(QStringLiteral("Permission denied")));
    }
    // Read permission is given back, so the temporary folder can be read and checked, and the file
    // must be unchanged.
    QVERIFY(QFile::setPermissions(cli.settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(cli.settingsBytes(), readable);
}

// Part of a book would pass for all of it: a settings file cut short is refused, unchanged.
void tst_CommandLine::settingsCutShort()
{
    Cli cli;
    cli.storeSettings(numberedBook(), "ttyUSB0");
    cli.port.addDevice("ttyUSB0", 2, 38400);
    const QByteArray whole = cli.settingsBytes();
    // Everything up to the first "</array>" is kept, so the book list is left unclosed.
    const QByteArray cut = whole.left(whole.indexOf("</array>"));
    {
        QFile f(cli.settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cut);
    }
    for (const QStringList &args :
         {QStringList{"book", "show"}, QStringList{"write", "--group", "1"}, QStringList{"read", "--into", "1"}}) {
        // Reading, writing and read --into all refuse the cut file with code 5. Write refuses
        // before probing the port.
        QCOMPARE(cli.run(args), 5);
        QVERIFY2(cli.err.contains(QStringLiteral("cut short")), qPrintable(cli.err));
    }
    // With no window open, the error tells the user to open the window.
    QVERIFY(cli.err.contains(QStringLiteral("Open the window")));
    QVERIFY(cli.port.written().isEmpty());
    // The file stays exactly as it was cut, and no copy is made.
    QCOMPARE(cli.settingsBytes(), cut);
    QVERIFY(!QFile::exists(cli.settingsFile() + QStringLiteral(".unreadable"))); // the window's business

    // With the window open, it is not sent there: it has the file already.
    SettingsLock window(cli.settingsFile());
    QVERIFY(window.lockForWindow(0));
    // When the window holds the lock, the message does not point to it and says instead that it
    // carries on with what it could read.
    QCOMPARE(cli.run({"book", "show"}), 5);
    QVERIFY2(!cli.err.contains(QStringLiteral("Open the window")), qPrintable(cli.err));
    QVERIFY2(cli.err.contains(QStringLiteral("The window that has it open goes on with what it could read")),
             qPrintable(cli.err));
}

// Tests run on a core application with no GUI, matching the command line's own use.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
