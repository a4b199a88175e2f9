/*
 * Tests DeviceLink against a SimulatedPort whose timing comes from a FakeClock, so a run over many
 * seconds of probe waits takes no real time. Each test builds a Rig, adds simulated devices or
 * empty ports, selects one, then drives the link through SenseStatus (a sweep over speeds) or
 * TestBaudRate (one speed). The checks cover the resulting kind, rate, texts and signals, and the
 * bytes written to the port. The static answer classifier deviceKindOf is tested on its own,
 * without a port.
 */
#include "link/DeviceLink.h"

#include "DeviceModel.h"
#include "FakeClock.h"
#include "SimulatedPort.h"

#include <QSignalSpy>
#include <QTest>

class tst_DeviceLink : public QObject
{
    Q_OBJECT

private:
    // Members are initialized in declaration order, and each is built from the ones above it, so
    // clock, port and link must stay in this order.
    struct Rig
    {
        FakeClock clock;
        SimulatedPort port{clock};
        DeviceLink link{port, clock};

        // QVERIFY returns only from this helper, so a failed open records a failure while the
        // calling test keeps running.
        void use(const QString &name)
        {
            port.close();
            port.setPortName(name);
            QVERIFY(port.open());
        }
        // Counts the 0x07 probe bytes the link has written since the last clearWritten, one per
        // probe.
        int probes() const { return int(port.written().count('\x07')); }
    };

private slots:
    // Gives 20 rows, five kinds at four speeds. The speeds run fastest first, so the expected
    // probe count is the index plus one: a device at 9600 (i = 2) needs three probes, at 38400,
    // 19200 and 9600.
    void findsEveryKindAtEverySpeed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("probes");
        QTest::addColumn<QString>("text");
        const char *const names[] = {"Connected at ", "Connected to R-Quill at ", "Connected to Lumetta at ",
                                     "Connected to QXL at ", "Connected to QXL2 at "};
        const int speeds[] = {38400, 19200, 9600, 4800};
        for (int kind = 0; kind < 5; ++kind) {
            for (int i = 0; i < 4; ++i) {
                QTest::addRow("kind %d at %d", kind, speeds[i])
                    << kind << speeds[i] << i + 1
                    << QString::fromLatin1(names[kind]) + QString::number(speeds[i]) + ".";
            }
        }
    }
    void findsEveryKindAtEverySpeed()
    {
        QFETCH(int, kind);
        QFETCH(int, baud);
        QFETCH(int, probes);
        QFETCH(QString, text);
        Rig rig;
        rig.port.addDevice("ttyUSB0", kind, baud);
        rig.use("ttyUSB0");
        // The spy must exist before the sweep so that it catches the single kindFound emission.
        QSignalSpy found(&rig.link, &DeviceLink::kindFound);

        // With argument 2, a sweep that finds nothing makes two passes over the four speeds,
        // giving 8 probes (see noDeviceTakesTwoPassesOfAboutFourSeconds).
        QVERIFY(rig.link.SenseStatus(2));
        QCOMPARE(int(rig.link.deviceKind()), kind);
        QCOMPARE(rig.link.baudRate(), double(baud));
        QCOMPARE(rig.link.connectedText(), text);
        QCOMPARE(rig.probes(), probes); // fastest first, the slower speeds not tried
        QCOMPARE(rig.port.lineSpeed(), baud);
        QCOMPARE(found.count(), 1);
        QCOMPARE(found.first().first().toInt(), kind);
        QVERIFY(!rig.link.sensingStatus());
    }

    // Which answers count: a non-empty unbroken run of 07 01 02 03 04; the first byte of
    // that order present decides the kind.
    void acceptsOnlyARunOfTheKindBytes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("kind");
        QTest::newRow("07") << QByteArray("\x07") << 0;
        QTest::newRow("01") << QByteArray("\x01") << 1;
        QTest::newRow("04") << QByteArray("\x04") << 4;
        QTest::newRow("01 02") << QByteArray("\x01\x02") << 1;
        QTest::newRow("07 01") << QByteArray("\x07\x01") << 0;
        QTest::newRow("02 03 04") << QByteArray("\x02\x03\x04") << 2;
        QTest::newRow("all five") << QByteArray("\x07\x01\x02\x03\x04") << 0;
        QTest::newRow("empty") << QByteArray() << -1;
        // Rejected because the repeat breaks the strict 07 01 02 03 04 order, just as 02 01 and 01
        // 03 do.
        QTest::newRow("07 07") << QByteArray("\x07\x07") << -1;
        QTest::newRow("02 01") << QByteArray("\x02\x01") << -1;
        QTest::newRow("01 03") << QByteArray("\x01\x03") << -1;
        QTest::newRow("06") << QByteArray("\x06") << -1;
        QTest::newRow("A") << QByteArray("A") << -1;
        QTest::newRow("00") << QByteArray(1, '\0') << -1;
        // A valid run followed by any other byte is not accepted.
        QTest::newRow("04 then junk") << QByteArray("\x04\xFF") << -1;
    }
    void acceptsOnlyARunOfTheKindBytes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, kind);
        const std::optional<DeviceKind> found = DeviceLink::deviceKindOf(answer);
        QCOMPARE(found ? int(*found) : -1, kind);
    }

    void takesTheWholeFirstReadAsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("kind");
        QTest::newRow("01 02 together") << QByteArray("\x01\x02") << true << 1;
        QTest::newRow("07 01 together") << QByteArray("\x07\x01") << true << 0;
        QTest::newRow("07 07 together") << QByteArray("\x07\x07") << false << 3;
        QTest::newRow("06") << QByteArray("\x06") << false << 3;
        QTest::newRow("A") << QByteArray("A") << false << 3;
    }
    void takesTheWholeFirstReadAsTheAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, accepted);
        QFETCH(int, kind);
        Rig rig;
        // The known device first gives the link an accepted state (kind 3 at 19200), so a
        // rejection can be checked to leave it untouched.
        rig.port.addDevice("known", 3, 19200);
        // At 9600 bit/s the second byte comes a millisecond after the first: still one answer.
        rig.port.addDevice("odd", 2, 9600).faults().probeAnswer = answer;
        rig.use("known");
        QVERIFY(rig.link.SenseStatus(2));
        rig.use("odd");
        // Clearing here means the later written() check sees only the single probe of
        // TestBaudRate.
        rig.port.clearWritten();

        QCOMPARE(rig.link.TestBaudRate(9600), accepted);
        QCOMPARE(int(rig.link.deviceKind()), kind);
        QCOMPARE(rig.link.baudRate(), accepted ? 9600.0 : 19200.0); // a rejection changes nothing
        QCOMPARE(rig.link.connectString(), DeviceLink::connectStringFor(DeviceKind(kind)));
        // Nothing of the answer is left over for the next exchange.
        QCOMPARE(rig.port.readAll(), QByteArray());
        QCOMPARE(rig.port.written(), QByteArray("\x07"));
    }

    // With the fault's noise set, no answer is accepted. Both passes therefore probe all four
    // speeds, 8 probes in total, and the rate reads 0.
    void rejectedAnswerLetsTheSweepGoOn()
    {
        Rig rig;
        rig.port.addDevice("noisy", 4, 38400).faults().noise = QByteArray("\x00", 1);
        rig.use("noisy");
        QVERIFY(!rig.link.SenseStatus(2));
        QCOMPARE(rig.probes(), 8);
        QCOMPARE(rig.link.baudRate(), 0.0);
    }

    void noDeviceTakesTwoPassesOfAboutFourSeconds()
    {
        Rig rig;
        rig.port.addDevice("qxl", 3, 9600);
        rig.port.addPort("empty");
        rig.use("qxl");
        QVERIFY(rig.link.SenseStatus(2));
        rig.use("empty");
        rig.port.clearWritten();
        const int yieldsBefore = rig.clock.yieldForCount;
        const qint64 start = rig.clock.msecs();

        QVERIFY(!rig.link.SenseStatus(2));
        const qint64 took = rig.clock.msecs() - start;
        // The lower bound is 8 probe waits of 500 ms plus two 30 ms event yields, 4060 ms; the
        // upper bound of 4500 ms keeps it near four seconds.
        QVERIFY2(took >= 8 * 500 + 2 * 30 && took < 4500, qPrintable(QString::number(took)));
        QCOMPARE(rig.probes(), 8);
        QCOMPARE(rig.clock.yieldForCount - yieldsBefore, 2); // 30 ms of events after each pass
        QCOMPARE(rig.link.baudRate(), 0.0);
        // A failed sweep zeroes the rate but keeps the kind and connect string of the earlier
        // success.
        QCOMPARE(int(rig.link.deviceKind()), 3); // the last accepted answer stays
        QCOMPARE(rig.link.connectString(), QStringLiteral("Connected to QXL at "));
        QCOMPARE(rig.port.lineSpeed(), 4800); // the last speed tried
    }

    // Thirty-one ticks fall between the two delays: 480 ms arrives in time and 540 ms is late.
    void eachProbeIsGivenThirtyOneTicks()
    {
        {
            Rig rig;
            rig.port.addDevice("slow", 2, 9600).faults().answerDelayMs = 480;
            rig.use("slow");
            QVERIFY(rig.link.TestBaudRate(9600)); // answer at about 29 ticks: in time
        }
        Rig rig;
        rig.port.addDevice("slow", 2, 9600).faults().answerDelayMs = 540;
        rig.use("slow");
        QVERIFY(!rig.link.TestBaudRate(9600)); // about 32.5 ticks: too late
        QCOMPARE(rig.link.baudRate(), 0.0);
    }

    void eachAcceptedAnswerTellsItsKind()
    {
        Rig rig;
        rig.port.addDevice("quill", 1, 9600);
        rig.port.addDevice("generic", 0, 38400);
        QSignalSpy found(&rig.link, &DeviceLink::kindFound);
        rig.use("quill");
        QVERIFY(rig.link.SenseStatus(2));
        rig.use("generic");
        QVERIFY(rig.link.SenseStatus(2));
        QCOMPARE(rig.link.connectedText(), QStringLiteral("Connected at 38400."));
        // The link tells each kind as found; the window's menu (tested with the window) stays.
        QCOMPARE(found.count(), 2);
        QCOMPARE(found.at(0).first().toInt(), 1);
        QCOMPARE(found.at(1).first().toInt(), 0);
    }

    // A speed outside the sweep's four is probed at whatever speed the line already has, so 1200
    // is accepted while the line stays at 4800. A probe at 19200 switches the line to that speed
    // and gets no answer; 19200.5 also fails and leaves the line at 19200.
    void otherSpeedProbesAtTheCurrentSpeed()
    {
        Rig rig;
        rig.port.addDevice("qxl2", 4, 4800);
        rig.use("qxl2");
        QVERIFY(rig.link.TestBaudRate(4800));
        QVERIFY(rig.link.TestBaudRate(1200));
        QCOMPARE(rig.port.lineSpeed(), 4800);
        QCOMPARE(rig.link.baudRate(), 1200.0);
        QVERIFY(!rig.link.TestBaudRate(19200));
        QVERIFY(!rig.link.TestBaudRate(19200.5));
        QCOMPARE(rig.port.lineSpeed(), 19200);
    }

    // Callbacks scheduled with clock.at fire while the link yields inside the sweep. Here 100, 600
    // and 2100 ms fall in the first pass and 4150 ms after the second, and every one sees the flag
    // up.
    void sensingFlagIsUpExactlyDuringTheSweep()
    {
        Rig rig;
        rig.port.addPort("empty");
        rig.use("empty");
        QSignalSpy changes(&rig.link, &DeviceLink::sensingChanged);
        QList<bool> seen;
        // Events run inside the sweep: after each probe and between passes.
        for (int at : {100, 600, 2100, 4150})
            rig.clock.at(at, [&] { seen.append(rig.link.sensingStatus()); });
        QVERIFY(!rig.link.SenseStatus(2));
        QCOMPARE(seen, QList<bool>({true, true, true, true}));
        QVERIFY(!rig.link.sensingStatus());
        // The flag is raised once and dropped once: true, then false.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
    }

    // A port that is named but never opened receives no probe byte, and the sweep fails with the
    // rate at 0.
    void closedPortEndsAsNoAnswer()
    {
        Rig rig;
        rig.port.addDevice("quill", 1, 9600);
        rig.port.setPortName("quill"); // chosen but never opened
        QVERIFY(!rig.link.SenseStatus(2));
        QVERIFY(rig.port.written().isEmpty());
        QCOMPARE(rig.link.baudRate(), 0.0);
    }

    void portLostDuringTheSweepEndsIt()
    {
        Rig rig;
        rig.port.addPort("usb");
        rig.use("usb");
        QSignalSpy lost(&rig.port, &SerialPort::portLost);
        // At 700 ms the second probe (sent at about 500 ms) is still waiting, so the port vanishes
        // partway through the sweep.
        rig.clock.at(700, [&] { rig.port.vanish(); });
        QVERIFY(!rig.link.SenseStatus(2));
        QCOMPARE(lost.count(), 1);
        QCOMPARE(rig.probes(), 2); // nothing more is written to a port that is gone
        QVERIFY(!rig.port.isOpen());
    }
};

// QTEST_GUILESS_MAIN supplies main with a core application, and the moc include is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_DeviceLink)
#include "tst_devicelink.moc"
