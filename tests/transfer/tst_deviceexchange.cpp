/*
 * Checks that DeviceExchange reports busy exactly while connectTo or read runs, and that
 * destroying it mid-exchange aborts the process. On FakeClock, callbacks registered with clock.at
 * run while an exchange waits, which lets the test sample busy() or reset the device from inside a
 * wait. The second test starts this same binary again with kChildRole set; the child destroys the
 * device during read, and the parent checks that it crashed with the expected message.
 */
#include "transfer/DeviceExchange.h"

#include "DeviceModel.h"
#include "FakeClock.h"
#include "SimulatedPort.h"
#include "platform/Dialogs.h"

#include <QProcess>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {
// Answers Cancel to every save question and records each message, so a test can check that no
// dialog was raised.
class QuietDialogs : public Dialogs
{
public:
    SaveAnswer askSave(const QString &) override { return SaveAnswer::Cancel; }
    void message(const QString &text, const QString &) override { messages.append(text); }
    void beep() override {}
    QStringList messages;
};

// The environment variable that makes this program the child that destroys a busy device.
constexpr char kChildRole[] = "WMMU_DESTROY_WHILE_BUSY";
} // namespace

class tst_DeviceExchange : public QObject
{
    Q_OBJECT

private slots:
    void busyExactlyWhileAnExchangeRuns()
    {
        FakeClock clock;
        SimulatedPort port(clock);
        port.addDevice(QStringLiteral("ttyUSB0"), 1, 9600);
        QuietDialogs dialogs;
        DeviceExchange device(port, clock, dialogs);

        // Every instant falls inside the connection sweep, so each callback fires while connectTo
        // is still running.
        QList<bool> seen;
        for (int at : {0, 100, 900})
            clock.at(at, [&] { seen.append(device.busy()); });
        QVERIFY(!device.busy());
        QCOMPARE(device.connectTo(QStringLiteral("ttyUSB0")), ConnectionControl::Attempt::Connected);
        QVERIFY(!device.busy());
        QCOMPARE(seen, QList<bool>({true, true, true})); // all during the sweep
        // Twice more during the read (its own sweep comes first).
        const qint64 readFrom = clock.msecs();
        for (qint64 at : {readFrom + 100, readFrom + 600})
            clock.at(at, [&] { seen.append(device.busy()); });
        QCOMPARE(device.read(), ReadTransaction::Outcome::Read);
        // Past readFrom + 600, so both callbacks fired during the read.
        QVERIFY(clock.msecs() > readFrom + 600);
        QVERIFY(!device.busy());
        QCOMPARE(seen, QList<bool>({true, true, true, true, true}));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Destroying a device from inside its own wait is a fault of the program: it must end
    // then and there, saying so, not return into freed memory.
    void destroyedWhileBusyEndsTheProgram()
    {
        // Only the child process takes this branch; the parent skips it and launches the child.
        if (qEnvironmentVariableIsSet(kChildRole)) {
            FakeClock clock;
            SimulatedPort port(clock);
            port.addDevice(QStringLiteral("ttyUSB0"), 1, 9600);
            QuietDialogs dialogs;
            auto device = std::make_unique<DeviceExchange>(port, clock, dialogs);
            QCOMPARE(device->connectTo(QStringLiteral("ttyUSB0")), ConnectionControl::Attempt::Connected);
            // Fires 200 ms into read's waiting and destroys the device under it; reaching QFAIL
            // would mean read returned into the freed object.
            clock.at(clock.msecs() + 200, [&] { device.reset(); });
            device->read();
            QFAIL("the read returned into a destroyed device");
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRole), QStringLiteral("1"));
        child.setProcessEnvironment(env);
#ifdef Q_OS_UNIX
        child.setChildProcessModifier([] {
            const rlimit noCore{0, 0}; // the abort is expected: no core file left behind
            setrlimit(RLIMIT_CORE, &noCore);
        });
#endif
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("destroyedWhileBusyEndsTheProgram")});
        QVERIFY(child.waitForFinished(30000));
        // An abort is reported by QProcess as CrashExit; the parent then reads both streams to
        // find the message.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QByteArray err = child.readAllStandardError() + child.readAllStandardOutput();
        QVERIFY2(err.contains("A device was destroyed while one of its exchanges was running"), err.constData());
        QVERIFY2(!err.contains("returned into a destroyed device"), err.constData());
    }
};

QTEST_GUILESS_MAIN(tst_DeviceExchange)
#include "tst_deviceexchange.moc"
