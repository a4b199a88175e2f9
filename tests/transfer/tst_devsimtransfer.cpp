#include "Devsim.h"
#include "FakeDialogs.h"
#include "LinePacedPort.h"
#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortList.h"
#include "platform/qt/SystemSerialPort.h"
#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "settings/Preferences.h"
#include "transfer/Protocol.h"
#include "ui/Window1.h"
#include "widgets/BevelButton.h"

#include <QElapsedTimer>
#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

// Settings that name the simulator's port, loaded as the program loads them at its start;
// the window is built on them with a real port and clock.
template<class Port>
struct RealTimeRig
{
    explicit RealTimeRig(const QString &portName)
    {
        plist settings(QDir(resources.path()).filePath("AppData.plist"));
        settings.root->SetString("PortName", portName);
        settings.Save();
        prefs.LoadPreferences();
    }
    QTemporaryDir resources;
    FakeDialogs dialogs;
    Port port;
    QtClock clock;
    Preferences prefs{dialogs, resources.path()};
};

// A read and a write in real time, through the real serial port, against the device
// simulator on a pseudo-terminal; what the simulator stored is checked in its memory file.
class tst_DevsimTransfer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_runtime;

    QJsonObject memory(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

private slots:
    void initTestCase()
    {
        // Our own runtime folder, so parallel runs and the user's simulators stay apart.
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QVERIFY(QtPortList::virtualPortFolder().startsWith(m_runtime.path()));
    }

    void readThenWriteAllGroups()
    {
        const QString memoryFile = m_runtime.filePath("memory.json");
        QVERIFY(Devsim::writeMemory(memoryFile, 1, 10, "old", [](int g, int m) {
            return g == 0 && m == 0 ? QStringLiteral("CQ:CQ TEST de W1AW")
                : g == 0 && m == 1  ? QString::fromUtf8("73 ☺")
                                    : QStringLiteral("old");
        }));
        QProcess sim;
        QVERIFY2(Devsim::start(sim, {"--kind", "r-quill", "--baud", "19200", "--name", "e2e", "--memory", memoryFile},
                               "e2e"),
                 qPrintable(sim.readAllStandardError()));

        RealTimeRig<SystemSerialPort> rig("e2e");
        {
            Window1 w(rig.port, rig.clock, rig.dialogs, rig.prefs);
            w.Event_Open();
            w.show();
            QCOMPARE(w.ConnectedText->text(), QStringLiteral("Connected to R-Quill at 19200."));
            QVERIFY(w.ReadButton->isEnabled());

            QTest::mouseClick(w.ReadButton, Qt::LeftButton);
            QCOMPARE(rig.dialogs.messages(), QStringList());
            QCOMPARE(w.StatusField->text(), QStringLiteral("Read Successful!"));
            QCOMPARE(w.MessageName[0]->text(), QStringLiteral("CQ"));
            QCOMPARE(w.Message[0]->text(), QStringLiteral("CQ TEST de W1AW"));
            QCOMPARE(w.Message[1]->text(), QString::fromUtf8("73 ☺"));
            QCOMPARE(w.Message[2]->text(), QStringLiteral("old"));

            // Saved, edited and saved again; then every group goes to the device.
            QTest::mouseClick(w.SaveButton, Qt::LeftButton);
            w.Message[2]->selectAll();
            QTest::keyClicks(w.Message[2], QStringLiteral("Edited"));
            w.GroupName->selectAll();
            QTest::keyClicks(w.GroupName, QStringLiteral(" Club "));
            QTest::mouseClick(w.SaveButton, Qt::LeftButton);
            w.WriteButton->rowMenu()->actions().at(1)->trigger();
            QTRY_COMPARE(w.StatusField->text(), QStringLiteral("Write Successful!"));
            QCOMPARE(rig.dialogs.messages(), QStringList());

            // The device holds exactly what the book holds.
            const QJsonArray stored = memory(memoryFile).value("groups").toArray();
            QCOMPARE(stored.size(), 10);
            for (int g = 0; g < 10; ++g) {
                const GroupRecord record = decodeGroupRecord(w.book().groupMessages().at(g));
                const QJsonObject group = stored.at(g).toObject();
                QCOMPARE(group.value("name").toString(), w.book().groupNames().at(g).trimmed());
                const QJsonArray messages = group.value("messages").toArray();
                for (int m = 0; m < 20; ++m)
                    QCOMPARE(messages.at(m).toString(),
                             Protocol::messagePayload(record.names.at(m), record.texts.at(m)));
            }
            QCOMPARE(stored.at(0).toObject().value("name").toString(), QStringLiteral("Club"));
            QCOMPARE(stored.at(0).toObject().value("messages").toArray().at(2).toString(), QStringLiteral("Edited"));
        }

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
    }

    // A full memory at 4800 bit/s, most letters two bytes in UTF-8: 2,961 bytes, 6.2 s on the
    // line, well past the two seconds a read waits for an answer that has stopped. It is read
    // whole, into the editor and, saved, into the book.
    void readFullMemoryAt4800()
    {
        const QString memoryFile = m_runtime.filePath("full.json");
        QStringList rows;
        QJsonArray messages;
        for (int m = 0; m < 20; ++m) {
            const QString name = QStringLiteral("Na%1").arg(m + 1, 2, 10, QLatin1Char('0')).leftJustified(8, u'n');
            const QString text = QStringLiteral("Caf\u00e9 %1 ").arg(m + 1).leftJustified(71, u'\u00e9');
            rows << name + u'|' + text;
            messages.append(name + u':' + text);
        }
        QVERIFY(Devsim::writeMemory(memoryFile, 2, 1, "full",
                                    [&messages](int, int m) { return messages.at(m).toString(); }));
        QProcess sim;
        QVERIFY2(Devsim::start(sim, {"--kind", "lumetta", "--baud", "4800", "--name", "slow", "--memory", memoryFile},
                               "slow"),
                 qPrintable(sim.readAllStandardError()));

        RealTimeRig<SystemSerialPort> rig("slow");
        {
            Window1 w(rig.port, rig.clock, rig.dialogs, rig.prefs);
            w.Event_Open();
            w.show();
            QCOMPARE(w.ConnectedText->text(), QStringLiteral("Connected to Lumetta at 4800."));

            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(w.ReadButton, Qt::LeftButton);
            const qint64 took = timer.elapsed();
            QCOMPARE(rig.dialogs.messages(), QStringList());
            QCOMPARE(w.StatusField->text(), QStringLiteral("Read Successful!"));
            QVERIFY2(took > 6000, qPrintable(QString::number(took)));
            QStringList shown;
            for (int r = 0; r < 20; ++r)
                shown << w.MessageName[r]->text() + u'|' + w.Message[r]->text();
            QCOMPARE(shown, rows);

            QTest::mouseClick(w.SaveButton, Qt::LeftButton);
            const GroupRecord record = decodeGroupRecord(w.book().groupMessages().at(0));
            for (int r = 0; r < 20; ++r)
                QCOMPARE(record.names.at(r) + u'|' + record.texts.at(r), rows.at(r));
        }

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
    }

    // A device that answers every frame with "\r" and, a millisecond later, "A": the write
    // reads each answer whole, so every message goes out once and the device stores the
    // group. Waking at the first byte took each "\r" for a refusal: every frame went out twice
    // and the write ended in "Error Writing Messages!".
    //
    // A loaded machine may hold the simulator back between the two bytes of an answer for
    // longer than the 5 ms the write waits; the rest then counts for the next frame, one frame
    // more goes out, and the write still ends well. The test allows three such times.
    void writeWithAnswersInPieces()
    {
        const QString memoryFile = m_runtime.filePath("pieces.json");
        QProcess sim;
        QVERIFY2(Devsim::start(sim,
                               {"--kind", "generic", "--baud", "38400", "--name", "pieces", "--memory", memoryFile,
                                "--log", "--ack-bytes", "0D41", "--ack-gap", "1"},
                               "pieces"),
                 qPrintable(sim.readAllStandardError()));

        // Its wait until sent takes the frame's wire time, as a real line's does, so the
        // wait for the answer starts as the device has the whole frame.
        RealTimeRig<LinePacedPort> rig("pieces");
        QStringList received; // the message numbers the device took in, in order
        QString log;
        {
            Window1 w(rig.port, rig.clock, rig.dialogs, rig.prefs);
            w.Event_Open();
            w.show();
            QCOMPARE(w.ConnectedText->text(), QStringLiteral("Connected at 38400."));
            sim.readAllStandardOutput();

            QTest::mouseClick(w.WriteButton, Qt::LeftButton);
            QTRY_COMPARE(w.StatusField->text(), QStringLiteral("Write Successful!"));
            QCOMPARE(rig.dialogs.messages(), QStringList());

            const GroupRecord record = decodeGroupRecord(w.book().groupMessages().at(0));
            const QJsonArray stored
                = memory(memoryFile).value("groups").toArray().at(0).toObject().value("messages").toArray();
            QCOMPARE(stored.size(), 20);
            for (int m = 0; m < 20; ++m)
                QCOMPARE(stored.at(m).toString(), Protocol::messagePayload(record.names.at(m), record.texts.at(m)));

            // What the device took in, from its log, which may lag a little behind.
            QTRY_VERIFY((log += QString::fromLatin1(sim.readAllStandardOutput())).count(" RX <02>") >= 20);
            for (const QString &line : log.split(u'\n')) {
                const qsizetype at = line.indexOf(QStringLiteral(" RX <02>"));
                if (at >= 0)
                    received << line.mid(at + 8, 2);
            }
        }
        QStringList inOrder = received;
        inOrder.erase(std::unique(inOrder.begin(), inOrder.end()), inOrder.end());
        QStringList expected;
        for (int m = 1; m <= 20; ++m)
            expected << QString::number(m).rightJustified(2, u'0');
        QVERIFY2(inOrder == expected, qPrintable(log));
        QVERIFY2(received.size() <= 20 + 3, qPrintable(log));
        if (received.size() > 20)
            qWarning("%d frame(s) more than 20: the simulator was held back", int(received.size() - 20));

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
    }
};

QTEST_MAIN(tst_DevsimTransfer)
#include "tst_devsimtransfer.moc"
