// wendmoor-devsim: a Wendmoor device on a pseudo-terminal, for trying the utility without
// hardware. It appears in the utility's port menu under its --name until it is stopped.

#include "DeviceModel.h"
#include "PtyDevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Self-pipe for signals: the handler writes a byte to slot 1, and slot 0 is watched by a
// QSocketNotifier, so the quit itself happens in the event loop. Both slots are filled by
// socketpair in main before any handler is installed.
int g_signalPipe[2] = {-1, -1};

// Does nothing but write(), which may be called from a signal handler. The return value is
// ignored.
void onSignal(int)
{
    const char byte = 1;
    const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    (void)n;
}

// The one stderr stream used by die, the memory-save callback and the line-drop handler; it is
// created on first use.
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Every command-line or startup failure ends here with status 2 and does not return, so callers
// need no error path after it.
[[noreturn]] void die(const QString &message)
{
    err() << "wendmoor-devsim: " << message << Qt::endl;
    std::exit(2);
}

// Both tables are indexed by kind number: the position of the matched name in kKindNames is the
// value handed to DeviceModel, and kKindTitles must keep the same order for the startup line.
const char *const kKindNames[DeviceModel::kKinds] = {"generic", "r-quill", "lumetta", "qxl", "qxl2"};
const char *const kKindTitles[DeviceModel::kKinds] = {"generic device", "R-Quill", "Lumetta", "QXL", "QXL2"};

// toInt fails on text that is not a whole number and on values out of int range; negatives are
// refused too. For example, "--slow 250" gives 250, while "--slow 1.5" or "--slow -1" ends the
// program.
int parseCount(const QCommandLineParser &parser, const QString &option)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 0)
        die(QStringLiteral("--%1 wants a whole number of 0 or more").arg(option));
    return value;
}

// fromHex skips characters that are not hex digits, so the result is encoded again and compared
// with the input. Any stray character or an odd digit count makes them differ: "FF00" gives two
// bytes and passes, while "FF0" or "F G0" fails. An empty value passes and gives no bytes.
QByteArray parseHex(const QCommandLineParser &parser, const QString &option)
{
    const QByteArray text = parser.value(option).toLatin1();
    const QByteArray bytes = QByteArray::fromHex(text);
    if (text.size() % 2 != 0 || bytes.toHex().compare(text.toLower(), Qt::CaseInsensitive) != 0)
        die(QStringLiteral("--%1 wants bytes in hexadecimal, e.g. FF00").arg(option));
    return bytes;
}

// Control bytes and anything outside printable ASCII as <XX>, the rest as text.
QString printable(const QByteArray &bytes)
{
    QString out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Below space or from DEL up, the byte is shown as two upper-case hex digits in angle
        // brackets. For example, 0x06 becomes "<06>" and 0xFF becomes "<FF>", while 'A' stays "A".
        if (u < 0x20 || u >= 0x7F)
            out += QStringLiteral("<%1>").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(c);
    }
    return out;
}

bool saveMemory(const DeviceModel &model, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the previous memory file whole. Write errors show up as commit() returning
    // false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(model.memoryToJson()).toJson());
    return file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wendmoor-devsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulates a Wendmoor device on a pseudo-terminal and publishes it as a virtual serial port.\n"
                       "Prints the port's name, then runs until stopped (Ctrl-C).\n"
                       "--noise-inside, --endless, --burst and --ack-bytes spare the identification answer, so the\n"
                       "utility still finds the device and meets the fault in the transfer itself."));
    parser.addHelpOption();
    parser.addOptions({
        {"kind", "Device kind: generic, r-quill, lumetta, qxl or qxl2 (default r-quill).", "kind", "r-quill"},
        {"baud", "Line speed of the device: 38400, 19200, 9600 or 4800 (default 9600).", "baud", "9600"},
        {"name", "Name of the port in the utility's menu (default devsim).", "name", "devsim"},
        {"memory", "Message memory as JSON: loaded at start, saved after every change.", "file"},
        {"log", "Print every frame received (RX) and answer sent (TX), one line each."},
        {"nak", "Answer every frame with N."},
        {"nak-first", "Answer the first K frames with N.", "K"},
        {"silent", "Answer nothing at all."},
        {"ack-silent", "Answer the identification and read commands, but no frame."},
        {"partial-read", "Send only the first N bytes of each read answer.", "N"},
        {"drop-in-read", "Send the first N bytes of the read answer, then drop the line and stop.", "N"},
        {"noise", "Send these bytes (hexadecimal) before every answer.", "hex"},
        {"slow", "Wait MS milliseconds before every answer.", "MS"},
        {"probe-answer", "Answer the identification byte with these bytes (hexadecimal).", "hex"},
        {"noise-inside",
         "Put these bytes (hexadecimal) in the middle of every read answer, and send them "
         "along with every acknowledgement letter, arriving together with it.",
         "hex"},
        {"endless",
         "Never end an answer: a read answer goes out without its end marker, a frame gets no "
         "acknowledgement (and is not stored); filler (~) follows at line speed until the "
         "utility sends anything."},
        {"ack-bytes",
         "Answer every frame with these bytes (hexadecimal) instead of the letter A; a refusal "
         "turns each A in them into N. With --ack-gap the bytes come one by one.",
         "hex"},
        {"ack-gap",
         "Milliseconds (decimals allowed, e.g. 1.5) between the bytes of each frame's answer, so "
         "that it arrives in pieces.",
         "MS"},
        {"burst",
         QStringLiteral("Send N junk bytes (FF) all at once ahead of every answer to a read or a frame "
                        "(at most %1).")
             .arg(DeviceModel::kMaxBurst),
         "N"},
    });
    // Handles --help and unknown options itself and exits, so the checks below see only known
    // options.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        die(QStringLiteral("unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()));

    int kind = -1;
    for (int k = 0; k < DeviceModel::kKinds; ++k) {
        // Names are matched without regard to case, so "QXL" selects the same kind as "qxl".
        if (parser.value("kind").compare(QLatin1String(kKindNames[k]), Qt::CaseInsensitive) == 0)
            kind = k;
    }
    if (kind < 0)
        die(QStringLiteral("unknown --kind %1 (generic, r-quill, lumetta, qxl, qxl2)").arg(parser.value("kind")));
    bool ok = false;
    const int baud = parser.value("baud").toInt(&ok);
    if (!ok || !DeviceModel::isSupportedBaud(baud))
        die(QStringLiteral("--baud must be 38400, 19200, 9600 or 4800"));

    DeviceModel model(kind, baud);
    DeviceModel::Faults &faults = model.faults();
    faults.nakAlways = parser.isSet("nak");
    if (parser.isSet("nak-first"))
        faults.nakFirst = parseCount(parser, "nak-first");
    faults.silent = parser.isSet("silent");
    faults.ackSilent = parser.isSet("ack-silent");
    if (parser.isSet("partial-read"))
        faults.readCutAt = parseCount(parser, "partial-read");
    if (parser.isSet("drop-in-read")) {
        // Shares readCutAt with --partial-read. When both are given, this N replaces the other's,
        // and the line is also dropped at the cut.
        faults.readCutAt = parseCount(parser, "drop-in-read");
        faults.dropAtCut = true;
    }
    if (parser.isSet("noise"))
        faults.noise = parseHex(parser, "noise");
    if (parser.isSet("slow"))
        faults.answerDelayMs = parseCount(parser, "slow");
    if (parser.isSet("probe-answer"))
        faults.probeAnswer = parseHex(parser, "probe-answer");
    if (parser.isSet("noise-inside"))
        faults.noiseInside = parseHex(parser, "noise-inside");
    faults.endless = parser.isSet("endless");
    if (parser.isSet("ack-bytes")) {
        faults.ackBytes = parseHex(parser, "ack-bytes");
        // Needed because parseHex accepts an empty value.
        if (faults.ackBytes.isEmpty())
            die(QStringLiteral("--ack-bytes wants at least one byte"));
    }
    if (parser.isSet("ack-gap")) {
        const double gapMs = parser.value("ack-gap").toDouble(&ok);
        if (!ok || gapMs < 0 || gapMs > 10000)
            die(QStringLiteral("--ack-gap wants milliseconds from 0 to 10000, e.g. 1.5"));
        // Converts milliseconds to microseconds, rounding to the nearest one. For example, 1.5
        // gives 1500, and 0.0004 gives int(0.9), which is 0. The 10000 ms ceiling gives at most
        // 10,000,000, well inside int.
        faults.ackGapUs = int(gapMs * 1000 + 0.5);
    }
    if (parser.isSet("burst")) {
        faults.burst = parseCount(parser, "burst");
        if (faults.burst > DeviceModel::kMaxBurst)
            die(QStringLiteral("--burst takes at most %1 bytes").arg(DeviceModel::kMaxBurst));
    }

    const QString memoryPath = parser.value("memory");
    // A file that does not exist yet is not an error: the model keeps its own memory, and the save
    // below creates the file. Either way, an unwritable path stops the program before the port
    // appears.
    if (!memoryPath.isEmpty()) {
        QFile file(memoryPath);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                die(QStringLiteral("cannot read %1: %2").arg(memoryPath, file.errorString()));
            QJsonParseError parseError;
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
            // Starts as the JSON parser's message. memoryFromJson is given the chance to replace
            // it with its own reason.
            QString why = parseError.errorString();
            if (!doc.isObject() || !model.memoryFromJson(doc.object(), &why))
                die(QStringLiteral("%1 is not a message memory: %2").arg(memoryPath, why));
        }
        if (!saveMemory(model, memoryPath))
            die(QStringLiteral("cannot write %1").arg(memoryPath));
        // Takes the model by reference, which holds because both live until main returns. After
        // startup, a failed save is only reported, and the device keeps running.
        model.setMemoryChanged([&model, memoryPath] {
            if (!saveMemory(model, memoryPath))
                err() << "wendmoor-devsim: cannot write " << memoryPath << Qt::endl;
        });
    }

    // Created before the logger because the logger stamps each line with device.now().
    PtyDevice device(model);
    QTextStream out(stdout);
    if (parser.isSet("log")) {
        model.setFrameLogger([&out, &device, &model](DeviceModel::Direction direction, const QByteArray &bytes) {
            // Time since open() in seconds with three decimals, for example 1234 ms becomes
            // "1.234".
            out << QString::number(device.now() / 1000.0, 'f', 3);
            switch (direction) {
            case DeviceModel::Direction::FromHost: out << " RX " << printable(bytes); break;
            case DeviceModel::Direction::ToHost: out << " TX " << printable(bytes); break;
            case DeviceModel::Direction::Unreadable:
                out << " RX at " << model.lineSpeed() << " bit/s, unreadable: " << printable(bytes);
                break;
            case DeviceModel::Direction::Burst: out << " TX burst of " << bytes.size() << " junk bytes"; break;
            case DeviceModel::Direction::Endless: out << " TX filler from here on, never ending"; break;
            }
            out << Qt::endl;
        });
    }

    // Ctrl-C and kill end the event loop, so the link is removed on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        die(QStringLiteral("cannot set up signal handling"));
    // A signal's byte wakes this notifier, and quit() ends app.exec(), so the unpublish() after it
    // still runs.
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action
    {
    };
    // The value-initialized struct leaves sa_flags at zero, so no extra behaviour such as
    // SA_RESTART is asked for.
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SIGHUP is caught as well, so closing the controlling terminal also removes the link instead
    // of killing the program outright.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);

    QString error;
    const QString name = parser.value("name");
    // open() must come first, because publish links the terminal it created. Either failure dies
    // with the reason that call left in error.
    if (!device.open(&error) || !device.publish(name, &error))
        die(error);
    QObject::connect(&device, &PtyDevice::lineDropped, &app, [] {
        err() << "wendmoor-devsim: line dropped" << Qt::endl;
        // Leaves the event loop the same way a signal does, so the link is removed on the way out.
        QCoreApplication::exit(0);
    });

    // stdout carries only the port name and, with --log, the frame lines; all status text goes to
    // stderr.
    out << name << Qt::endl;
    err() << "wendmoor-devsim: " << kKindTitles[kind] << " at " << baud << " bit/s on port " << name << " ("
          << device.terminalPath() << "); Ctrl-C stops it" << Qt::endl;

    const int status = app.exec();
    // Runs after every way the loop can end, whether by a signal or a dropped line; die() skips
    // it.
    device.unpublish();
    return status;
}
