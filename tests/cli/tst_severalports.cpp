// wmmu's device commands on several simulated devices at once, each on its own thread, on
// one virtual timeline: each device gets the frames a run on it alone sends, and the run
// takes the time of the slowest device, not the sum.
#include "DeviceModel.h"
#include "FakeClock.h"
#include "NumberedBook.h"
#include "SimulatedPort.h"
#include "VirtualTimeline.h"
#include "cli/CommandLine.h"
#include "cli/Interruption.h"
#include "plist/PlistDict.h"
#include "plist/PlistFile.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <csignal>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace {

// A simulated device on a port of its own.
struct DeviceSetup
{
    QString port;
    int kind = 1;
    int baud = 9600;
    bool refusing = false; // answers every frame with N
    bool silent = false;   // answers nothing, not even the probe
};

// What a run left on one port: the bytes the host wrote and when its last wait ended.
struct PortRecord
{
    QByteArray written;
    qint64 endedAtMs = 0;
    QString groupName; // the device's group 1 as it holds it afterwards
};

// A port's line for a worker thread: the clock made beforehand (so that every clock is on the
// timeline before any moves), the simulated port made on the worker thread that uses it.
class SimulatedLine : public CommandLine::PortLine
{
public:
    SimulatedLine(std::unique_ptr<FakeClock> clock, const DeviceSetup &setup, std::function<void(PortRecord)> done)
        : m_clock(std::move(clock)), m_port(*m_clock), m_done(std::move(done))
    {
        DeviceModel &device = m_port.addDevice(setup.port, setup.kind, setup.baud);
        device.faults().nakAlways = setup.refusing;
        device.faults().silent = setup.silent;
        m_device = &device;
    }
    ~SimulatedLine() override
    {
        m_done(PortRecord{m_port.written(), m_clock->msecs(), m_device->group(0).name});
        m_clock->leave();
    }
    SerialPort &port() override { return m_port; }
    Clock &clock() override { return *m_clock; }

private:
    std::unique_ptr<FakeClock> m_clock;
    SimulatedPort m_port;
    DeviceModel *m_device = nullptr;
    std::function<void(PortRecord)> m_done;
};

// wmmu on simulated devices: several ports each on its own line and thread, or one port
// alone on the main thread, as the program runs them.
struct Rig
{
    QTemporaryDir dir;
    QList<DeviceSetup> setups;
    std::unique_ptr<VirtualTimeline> timeline;
    std::map<QString, std::unique_ptr<FakeClock>> clocks; // handed to the lines as they are made
    QMutex mutex;
    std::map<QString, PortRecord> records;
    Interruption interruption;
    bool terminal = false; // the error output is a terminal
    QString out;
    QString err;

    explicit Rig(QList<DeviceSetup> devices) : setups(std::move(devices))
    {
        plist p(settingsFile());
        const QStringList book = numberedBook();
        p.root->SetList(QStringLiteral("GroupMessages"), book, 0, int(book.size()) - 1);
        p.Save();
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("AppData.plist")); }
    const DeviceSetup &setupOf(const QString &port) const
    {
        for (const DeviceSetup &s : setups) {
            if (s.port == port)
                return s;
        }
        qFatal("no such device");
    }

    // Every device's port on its own thread; clocks prepared before the run, on one timeline,
    // with atMs(port's clock) scheduled on each.
    int runSeveral(const QStringList &args, const std::function<void(const QString &, FakeClock &)> &atMs = {},
                   const QByteArray &input = {})
    {
        timeline = std::make_unique<VirtualTimeline>();
        clocks.clear();
        records.clear();
        for (const DeviceSetup &s : setups) {
            auto clock = std::make_unique<FakeClock>(*timeline);
            if (atMs)
                atMs(s.port, *clock);
            clocks[s.port] = std::move(clock);
        }
        FakeClock mainClock;
        SimulatedPort mainPort(mainClock);
        const int code = run(mainPort, mainClock, args, input, [this](const QString &port) {
            std::unique_ptr<FakeClock> clock;
            {
                const QMutexLocker lock(&mutex);
                clock = std::move(clocks.at(port));
            }
            return std::make_unique<SimulatedLine>(std::move(clock), setupOf(port), [this, port](PortRecord record) {
                const QMutexLocker lock(&mutex);
                records[port] = std::move(record);
            });
        });
        // Clocks of ports that never got a line leave too.
        clocks.clear();
        return code;
    }

    // One device alone, the way a single -p runs: on this thread, on a clock of its own.
    PortRecord runAlone(const DeviceSetup &s, const QStringList &args)
    {
        FakeClock clock;
        SimulatedPort port(clock);
        DeviceModel &device = port.addDevice(s.port, s.kind, s.baud);
        device.faults().nakAlways = s.refusing;
        device.faults().silent = s.silent;
        run(port, clock, args + QStringList{QStringLiteral("-p"), s.port}, {}, {});
        return PortRecord{port.written(), clock.msecs(), device.group(0).name};
    }

    int run(SerialPort &port, Clock &clock, const QStringList &args, const QByteArray &input,
            std::function<std::unique_ptr<CommandLine::PortLine>(const QString &)> newLine)
    {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        QBuffer in;
        in.setData(input);
        in.open(QIODevice::ReadOnly);
        CommandLine::Context context{port,     clock,    outStream,     errStream,
                                     in,       terminal, dir.path(),    QStringLiteral("1.0.0"),
                                     &interruption, std::move(newLine)};
        return CommandLine::run(
            QStringList{QStringLiteral("wmmu"), QStringLiteral("--settings"), settingsFile()} + args, context);
    }

    QStringList portArgs() const
    {
        QStringList args;
        for (const DeviceSetup &s : setups)
            args << QStringLiteral("-p") << s.port;
        return args;
    }
};

QList<DeviceSetup> twoDevices()
{
    return {{QStringLiteral("devA"), 1, 19200}, {QStringLiteral("devB"), 2, 9600}};
}

// Of different kinds and speeds; one refuses every frame, one is silent.
QList<DeviceSetup> fiveDevices()
{
    return {{QStringLiteral("devA"), 1, 38400},
            {QStringLiteral("devB"), 2, 9600},
            {QStringLiteral("devC"), 3, 4800},
            {QStringLiteral("devD"), 4, 19200, true},
            {QStringLiteral("devE"), 0, 9600, false, true}};
}

// One probe's wait, the most a side-by-side run may take beyond its slowest port.
constexpr qint64 kProbeRoundMs = 520;

} // namespace

Q_DECLARE_METATYPE(QList<DeviceSetup>)

class tst_SeveralPorts : public QObject
{
    Q_OBJECT

private slots:
    void writeSideBySide_data()
    {
        QTest::addColumn<QList<DeviceSetup>>("devices");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("failed"); // the summary's lines
        QTest::newRow("two") << twoDevices() << 0 << QStringList{};
        QTest::newRow("five, one refusing, one silent")
            << fiveDevices() << 4
            << QStringList{"2 of 5 ports failed:", "devD: Error Writing Group Name!",
                           "devE: Connection Failed."};
    }
    void writeSideBySide()
    {
        QFETCH(QList<DeviceSetup>, devices);
        QFETCH(int, code);
        QFETCH(QStringList, failed);
        Rig rig(devices);
        const QStringList args{QStringLiteral("write"), QStringLiteral("--group"), QStringLiteral("1")};

        QCOMPARE(rig.runSeveral(args + rig.portArgs()), code);
        const QString err = rig.err;
        const QString out = rig.out;
        const qint64 together = rig.timeline->now();

        qint64 slowest = 0;
        qint64 sum = 0;
        for (const DeviceSetup &s : devices) {
            const PortRecord &several = rig.records.at(s.port);
            const PortRecord alone = rig.runAlone(s, args);
            // Byte for byte what a run on that port alone sends, and the device left the same.
            QCOMPARE(several.written, alone.written);
            QCOMPARE(several.groupName, alone.groupName);
            slowest = std::max(slowest, alone.endedAtMs);
            sum += alone.endedAtMs;
            const bool good = !s.refusing && !s.silent;
            QCOMPARE(out.contains(s.port + QStringLiteral(": Write Successful!\n")), good);
            if (good)
                QCOMPARE(several.groupName, QStringLiteral("Group 1"));
        }
        QVERIFY2(together >= slowest && together <= slowest + kProbeRoundMs,
                 qPrintable(QStringLiteral("%1 ms side by side; slowest alone %2 ms, all in turn %3 ms")
                                .arg(together)
                                .arg(slowest)
                                .arg(sum)));
        QVERIFY(together < sum);

        // Every line of the output is a port's.
        for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(QStringLiteral("dev")), qPrintable(line));
        const QStringList errLines = err.split(u'\n', Qt::SkipEmptyParts);
        if (failed.isEmpty()) {
            QVERIFY2(!err.contains(QStringLiteral("failed")), qPrintable(err));
        } else {
            QCOMPARE(errLines.mid(errLines.size() - failed.size()), failed);
        }
    }

    // On a terminal, a bar a port in a block at the bottom, redrawn in place; the other lines
    // go above it, and the block ends as each port ended.
    void progressBarsOnATerminal()
    {
        Rig rig(fiveDevices());
        rig.terminal = true;
        QCOMPARE(rig.runSeveral(QStringList{QStringLiteral("write"), QStringLiteral("--group"), QStringLiteral("1")}
                                + rig.portArgs()),
                 4);
        QVERIFY(rig.err.contains(QStringLiteral("\x1b[5A\r\x1b[2KdevA ")));  // redrawn in place
        QVERIFY(rig.err.contains(QStringLiteral("\x1b[5A\r\x1b[JdevD: "))); // a message above the block
        QVERIFY(!rig.err.contains(QStringLiteral("Group 1 written")));
        // What the terminal shows at the end: the escapes played out, the lines that stay.
        QStringList shown;
        for (const QString &line : rig.err.split(u'\n')) {
            QString text = line;
            text.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9]*[A-Za-z]|\r")));
            const QRegularExpressionMatch up = QRegularExpression(QStringLiteral("^\x1b\\[([0-9]+)A")).match(line);
            if (up.hasMatch())
                shown.resize(std::max<qsizetype>(0, shown.size() - up.captured(1).toInt()));
            shown.append(text);
        }
        QCOMPARE(shown.mid(shown.size() - 9),
                 QStringList({"devA [##############################] 21/21",
                              "devB [##############################] 21/21",
                              "devC [##############################] 21/21",
                              "devD [..............................] 0/21 stopped",
                              "devE nothing written",
                              "2 of 5 ports failed:",
                              "devD: Error Writing Group Name!",
                              "devE: Connection Failed.",
                              ""}));
    }

    void readAsJson()
    {
        Rig rig(fiveDevices());
        // Nothing answers on devE; devD refuses frames, but a read sends none.
        QCOMPARE(rig.runSeveral(QStringList{QStringLiteral("read"), QStringLiteral("--json")} + rig.portArgs()), 3);
        const QJsonArray ports = QJsonDocument::fromJson(rig.out.toUtf8()).object().value("ports").toArray();
        QCOMPARE(ports.size(), 5);
        for (int p = 0; p < 5; ++p) {
            const QJsonObject port = ports.at(p).toObject();
            const DeviceSetup &s = rig.setups.at(p);
            QCOMPARE(port.value("port").toString(), s.port); // in the order given
            if (s.silent) {
                QVERIFY(port.value("error").toString().size() > 0);
                QVERIFY(!port.contains("messages"));
            } else {
                QCOMPARE(port.value("messages").toArray().size(), 20);
                QVERIFY(!port.contains("error"));
            }
        }
    }

    void readAsRows()
    {
        Rig rig(twoDevices());
        QCOMPARE(rig.runSeveral(QStringList{QStringLiteral("read")} + rig.portArgs()), 0);
        const QStringList lines = rig.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 40);
        QVERIFY(lines.first().startsWith(QStringLiteral("devA: 01 ")));
        QVERIFY(lines.at(20).startsWith(QStringLiteral("devB: 01 ")));
        QVERIFY(lines.last().startsWith(QStringLiteral("devB: 20 ")));
    }

    void detectWithTrace()
    {
        Rig rig(twoDevices());
        QCOMPARE(rig.runSeveral(QStringList{QStringLiteral("detect"), QStringLiteral("--trace")} + rig.portArgs()),
                 0);
        QCOMPARE(rig.out.split(u'\n', Qt::SkipEmptyParts),
                 QStringList({"devA: Connected to R-Quill at 19200.", "devB: Connected to Lumetta at 9600."}));
        // Each port's trace after its name; B's sweep tried 38400 and 19200 before its speed.
        for (const QString &line : rig.err.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(QStringLiteral("devA: ")) || line.startsWith(QStringLiteral("devB: ")),
                     qPrintable(line));
        QCOMPARE(rig.err.count(QStringLiteral("devA: PROBE")), 2);
        QCOMPARE(rig.err.count(QStringLiteral("devB: PROBE")), 3);
    }

    void portsFromAList()
    {
        Rig rig(twoDevices());
        QCOMPARE(rig.runSeveral({QStringLiteral("detect"), QStringLiteral("--ports-from"), QStringLiteral("-")}, {},
                                "# the shop's signs\ndevA\n\n  devB  \n"),
                 0);
        QCOMPARE(rig.out.count(QStringLiteral("Connected to")), 2);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        QTest::newRow("--into") << QStringList{"read", "--into", "2", "-p", "devA", "-p", "devB"}
                                << "--into takes the rows of one port, not of several";
        QTest::newRow("a port twice") << QStringList{"detect", "-p", "devA", "-p", "devA"}
                                      << "the port devA is given twice";
        QTest::newRow("an empty list") << QStringList{"detect", "--ports-from", "-"} << "names no port";
        QTest::newRow("a list not there") << QStringList{"detect", "--ports-from", "/no/such/list"}
                                          << "--ports-from cannot read \"/no/such/list\"";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        Rig rig(twoDevices());
        QCOMPARE(rig.runSeveral(args), 1);
        QVERIFY2(rig.err.contains(err), qPrintable(rig.err));
        QVERIFY(rig.records.empty()); // no port was touched
    }

    // A stop reaches every port, and each says where it stood.
    void interruptedWrite()
    {
        Rig rig(twoDevices());
        const QStringList args{QStringLiteral("write"), QStringLiteral("--group"), QStringLiteral("1")};
        // Asked three quarters into the quicker device's write, when both are at work.
        qint64 quicker = std::numeric_limits<qint64>::max();
        for (const DeviceSetup &s : rig.setups)
            quicker = std::min(quicker, rig.runAlone(s, args).endedAtMs);
        const qint64 stopAt = quicker * 3 / 4;
        const int code = rig.runSeveral(args + rig.portArgs(), [&rig, stopAt](const QString &port, FakeClock &clock) {
            if (port == QLatin1String("devA"))
                clock.at(stopAt, [&rig] { rig.interruption.request(SIGINT); });
        });
        QCOMPARE(code, 128 + SIGINT);
        for (const QString &port : {QStringLiteral("devA"), QStringLiteral("devB")}) {
            QVERIFY2(rig.err.contains(port + QStringLiteral(": Interrupted")), qPrintable(rig.err));
            QVERIFY(!rig.out.contains(port + QStringLiteral(": Write Successful!")));
            QVERIFY2(rig.records.at(port).endedAtMs < quicker + kProbeRoundMs, qPrintable(port));
        }
        QVERIFY(rig.err.contains(QStringLiteral("2 of 2 ports failed:")));
    }
};

QTEST_GUILESS_MAIN(tst_SeveralPorts)
#include "tst_severalports.moc"
