#include "Devsim.h"
#include "link/DeviceLink.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortList.h"
#include "platform/qt/SystemSerialPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// The real port, in real time, against the device simulator on a pseudo-terminal.
class tst_SystemSerialPort : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_runtime;

    // Everything the port receives until it ends with last, or two seconds have passed.
    static QByteArray answer(SystemSerialPort &port, QtClock &clock, char last)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (!got.endsWith(last) && timer.elapsed() < 2000) {
            clock.yieldFor(50, &port);
            got += port.readAll();
        }
        return got;
    }

private slots:
    void initTestCase()
    {
        // Our own runtime folder, so parallel runs and the user's simulators stay apart.
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QVERIFY(QDir().mkpath(QtPortList::virtualPortFolder()));
        QVERIFY(QtPortList::virtualPortFolder().startsWith(m_runtime.path()));
    }

    void listsVirtualPortsThatLeadToTerminals()
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QString pty = QString::fromLocal8Bit(ptsname(master));
        const QString folder = QtPortList::virtualPortFolder() + "/";
        QFile plain(folder + "e-plain");
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QFile::link(pty, folder + "b-pty"));
        QVERIFY(QFile::link(pty, folder + "A-pty"));
        QVERIFY(QFile::link(folder + "nowhere", folder + "c-gone"));
        QVERIFY(QFile::link(folder + "e-plain", folder + "d-file"));

        QCOMPARE(QtPortList::virtualNames(), QStringList({"A-pty", "b-pty"}));
        const QStringList all = QtPortList::names();
        QCOMPARE(all.mid(all.size() - 2), QStringList({"A-pty", "b-pty"}));
        QCOMPARE(QtPortList::virtualTarget("b-pty"), pty);
        QVERIFY(QtPortList::virtualTarget("c-gone").isEmpty());
        QVERIFY(QtPortList::virtualTarget("d-file").isEmpty());
        QVERIFY(QtPortList::virtualTarget("../wendmoor-ports/b-pty").isEmpty());

        // Opening a virtual port opens its terminal, at 9600 bit/s.
        SystemSerialPort port;
        port.setPortName("A-pty");
        QVERIFY2(port.open(), qPrintable(port.errorString()));
        QCOMPARE(port.baudRate(), 9600);
        port.write("\x07");
        QByteArray received;
        auto drain = [&] {
            char buffer[8];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, n);
            return received;
        };
        QTRY_COMPARE(drain(), QByteArray("\x07"));
        port.close();

        for (const char *name : {"A-pty", "b-pty", "c-gone", "d-file", "e-plain"})
            QFile::remove(folder + name);
        ::close(master);
    }

    // Start-up searches for the system's ports ahead of time; the list it gives is the
    // fresh one, virtual ports made meanwhile included, and only the first list takes it.
    void prefetchedListIsTheFreshOne()
    {
        const QStringList fresh = QtPortList::names();
        QtPortList::prefetch();
        QtPortList::prefetch(); // twice: still one list, and the right one
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QString link = QtPortList::virtualPortFolder() + "/made-meanwhile";
        QVERIFY(QFile::link(QString::fromLocal8Bit(ptsname(master)), link));
        QCOMPARE(QtPortList::names(), fresh + QStringList{"made-meanwhile"});
        QFile::remove(link);
        QCOMPARE(QtPortList::names(), fresh);
        ::close(master);
    }

    // A port another program has open is told as such, not as a permission problem; a device
    // path opens as it is, and names the listed port that leads to it.
    void portInUseAndDevicePaths()
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QString pty = QString::fromLocal8Bit(ptsname(master));
        QVERIFY(QFile::link(pty, QtPortList::virtualPortFolder() + "/inuse"));

        SystemSerialPort first;
        QVERIFY(first.isDevicePath(pty));
        QVERIFY(!first.isDevicePath("inuse"));
        QVERIFY(!first.isDevicePath(QtPortList::virtualPortFolder()));
        QCOMPARE(first.listedPortFor(pty), QStringLiteral("inuse"));
        QCOMPARE(first.listedPortFor(QtPortList::virtualPortFolder() + "/inuse"), QStringLiteral("inuse"));
        QCOMPARE(first.listedPortFor("inuse"), QString()); // a name is no path
        first.setPortName(pty);
        QVERIFY2(first.open(), qPrintable(first.errorString()));

        // The second one meets the first one's lock.
        SystemSerialPort second;
        second.setPortName("inuse");
        QVERIFY(!second.open());
        QCOMPARE(second.errorString(),
                 QStringLiteral("The port is in use by another program (%1, process %2).")
                     .arg(QCoreApplication::applicationName())
                     .arg(QCoreApplication::applicationPid()));
        first.close();
        QVERIFY2(second.open(), qPrintable(second.errorString()));
        second.close();
        QFile::remove(QtPortList::virtualPortFolder() + "/inuse");
        ::close(master);
    }

    void closedPortDoesNothing()
    {
        SystemSerialPort port;
        port.setPortName("no-such-port-here");
        QVERIFY(!port.open());
        QVERIFY(!port.errorString().isEmpty());
        QVERIFY(!port.isOpen());
        port.setBaud(SerialPort::Baud38400);
        port.reset();
        port.flush();
        port.write("\x07");
        port.xmitWait();
        QCOMPARE(port.readAll(), QByteArray());
        QCOMPARE(port.bytesAvailable(), 0);
        QCOMPARE(port.baudRate(), 9600);
        port.close();
    }

    void findsAndTalksToTheSimulator()
    {
        const QString memory = m_runtime.filePath("memory.json");
        QProcess sim;
        QVERIFY2(Devsim::start(sim, {"--kind", "r-quill", "--baud", "9600", "--name", "simtest", "--memory", memory},
                               "simtest"),
                 qPrintable(sim.readAllStandardError()));

        SystemSerialPort port;
        QVERIFY(port.availablePorts().contains("simtest"));
        port.setRequestToSend(false);
        port.setPortName("simtest");
        QVERIFY2(port.open(), qPrintable(port.errorString()));

        // The simulator answers only at its own speed, which it reads off the terminal.
        QtClock clock;
        DeviceLink link(port, clock);
        QVERIFY(link.SenseStatus(2));
        QCOMPARE(int(link.deviceKind()), 1);
        QCOMPARE(link.connectedText(), QStringLiteral("Connected to R-Quill at 9600."));
        QCOMPARE(port.baudRate(), 9600);

        port.write("\x1D"
                   "02Club\x03");
        QCOMPARE(answer(port, clock, 'A'), QByteArray("A"));
        port.write("\x02"
                   "0203CQ:CQ TEST\x03");
        port.xmitWait();
        QCOMPARE(answer(port, clock, 'A'), QByteArray("A"));
        port.write("\x05");
        const QByteArray read = answer(port, clock, '\x03');
        QVERIFY2(
            read.endsWith("\n03CQ:CQ TEST\n04\n05\n06\n07\n08\n09\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\x03"),
            read.toHex().constData());
        QFile saved(memory);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("\"Club\""));

        // The simulator goes away under the open port: reported once, and the port is closed.
        QSignalSpy lost(&port, &SerialPort::portLost);
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(!QtPortList::virtualNames().contains("simtest"));
        QVERIFY(lost.wait(3000));
        clock.yieldFor(200, &port);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(lost.at(0).at(0).toString(), QStringLiteral("The device is no longer there."));
        QVERIFY(!port.isOpen());
        QCOMPARE(port.readAll(), QByteArray());
        QVERIFY(!link.SenseStatus(1));
    }
};

QTEST_GUILESS_MAIN(tst_SystemSerialPort)
#include "tst_systemserialport.moc"
