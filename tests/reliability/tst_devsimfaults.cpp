// The same kinds of faults in real time: the real serial port and clock against the device
// simulator on a pseudo-terminal, misbehaving as told on its command line, or killed in the
// middle of a transfer. What the user sees, the message book unchanged, the window usable.
#include "FakeDialogs.h"
#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "link/DeviceLink.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortList.h"
#include "platform/qt/QtSerialPort.h"
#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "settings/Preferences.h"
#include "ui/Window1.h"
#include "widgets/BevelButton.h"
#include "widgets/Lamp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(QStringList)

namespace {

// The simulator on a port of its own, and a main window opened on it.
struct Rig
{
    // Each simulator gets a name of its own: a killed one leaves its link behind.
    explicit Rig(const QStringList &faults) : name(QStringLiteral("faulty%1").arg(++s_count))
    {
        sim.start(qEnvironmentVariable("WMMU_BINARY_DIR") + QStringLiteral("/bin/wendmoor-devsim"),
                  QStringList{"--kind", "r-quill", "--baud", "38400", "--name", name} + faults);
        if (!sim.waitForReadyRead(10000) || sim.readLine().trimmed() != name.toUtf8())
            qWarning("the simulator did not start: %s", sim.readAllStandardError().constData());
        {
            plist settings(QDir(resources.path()).filePath(QStringLiteral("AppData.plist")));
            settings.root->SetString(QStringLiteral("PortName"), name);
            settings.Save();
        }
        prefs = std::make_unique<Preferences>(dialogs, resources.path());
        prefs->LoadPreferences();
        window = std::make_unique<Window1>(port, clock, dialogs, *prefs);
        window->Event_Open();
        window->show();
    }
    ~Rig()
    {
        window.reset();
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }

    static inline int s_count = 0;
    QString name;
    QTemporaryDir resources;
    QProcess sim;
    FakeDialogs dialogs;
    QtSerialPort port;
    QtClock clock;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<Window1> window;
};

QStringList fieldRows(Window1 &w)
{
    QStringList rows;
    for (int r = 0; r < GroupRecord::kMessageCount; ++r)
        rows << w.MessageName[r]->text() + u'|' + w.Message[r]->text();
    return rows;
}

bool linkFailed(Window1 &w)
{
    return w.ConnectedIndicator->color() == QColor(0xFF, 0x00, 0x00) && !w.ReadButton->isEnabled()
           && !w.WriteButton->isEnabled();
}

bool linkConnected(Window1 &w)
{
    return w.ConnectedIndicator->color() == QColor(0x00, 0xFF, 0x00) && w.ReadButton->isEnabled()
           && w.WriteButton->isEnabled();
}

} // namespace

class tst_DevsimFaults : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_runtime;

private slots:
    void initTestCase()
    {
        // Our own runtime folder, so parallel runs and the user's simulators stay apart.
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QVERIFY(QtPortList::virtualPortFolder().startsWith(m_runtime.path()));
    }

    void readUnderFaults_data();
    void readUnderFaults();
    void deviceKilledMidWrite();
    void writeWithoutAnswers();
};

void tst_DevsimFaults::readUnderFaults_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("portGoes");
    // The empty memory's answer is some 80 bytes; 30 of them arrive.
    QTest::newRow("line drops mid-answer") << QStringList{"--drop-in-read", "30"} << true;
    QTest::newRow("answer cut short") << QStringList{"--partial-read", "30"} << false;
}

// The read fails with its message, at the two-second limit at the latest, and leaves the
// editor and the book as they were.
void tst_DevsimFaults::readUnderFaults()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, portGoes);
    Rig rig(faults);
    Window1 &w = *rig.window;
    QVERIFY(linkConnected(w));
    const QStringList fieldsBefore = fieldRows(w);
    const QStringList bookBefore = w.book().GroupMessages;

    QElapsedTimer timer;
    qint64 boxAfter = -1;
    rig.dialogs.onShow = [&](const FakeDialogs::Shown &) { boxAfter = timer.elapsed(); };
    timer.start();
    QTest::mouseClick(w.ReadButton, Qt::LeftButton);

    QCOMPARE(rig.dialogs.messages(), QStringList{QStringLiteral("Error Reading Messages!")});
    QVERIFY2(boxAfter >= 0 && boxAfter < 3000, qPrintable(QString::number(boxAfter)));
    QCOMPARE(fieldRows(w), fieldsBefore);
    QCOMPARE(w.book().GroupMessages, bookBefore);
    QVERIFY(!w.link().exchangeRunning());
    if (portGoes) {
        QVERIFY(!rig.dialogs.log().constLast().detail.isEmpty()); // the system's reason
        QTRY_VERIFY(linkFailed(w));
    } else {
        QVERIFY(linkConnected(w));
    }
    // Usable: the editor still switches groups.
    QTest::mouseClick(w.GroupButton[2], Qt::LeftButton);
    QCOMPARE(w.GroupName->text(), QStringLiteral("Group 3"));
}

// The simulator is killed while all groups go out: the write stops with its message and the
// system's reason, the link shows the loss, the book is as it was.
void tst_DevsimFaults::deviceKilledMidWrite()
{
    Rig rig({});
    Window1 &w = *rig.window;
    QVERIFY(linkConnected(w));
    const QStringList bookBefore = w.book().GroupMessages;
    QTimer::singleShot(400, &rig.sim, [&] { rig.sim.kill(); });

    QElapsedTimer timer;
    timer.start();
    w.WriteButton->chooseRow(1); // "Write All Groups"
    QTRY_VERIFY_WITH_TIMEOUT(!rig.dialogs.messages().isEmpty(), 10000);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    const QString message = rig.dialogs.messages().first();
    QVERIFY2(message == QStringLiteral("Error Writing Messages!") || message == QStringLiteral("Error Writing Group Name!"),
             qPrintable(message));
    QVERIFY(!rig.dialogs.log().first().detail.isEmpty());
    QTRY_VERIFY(linkFailed(w));
    QCOMPARE(rig.dialogs.messages().size(), 1); // told once, not again by the link
    QCOMPARE(w.book().GroupMessages, bookBefore);
    QVERIFY(!w.link().exchangeRunning());
    QTest::mouseClick(w.GroupButton[1], Qt::LeftButton);
    QCOMPARE(w.GroupName->text(), QStringLiteral("Group 2"));
}

// A device that takes frames but never answers them: six attempts of half a second each,
// then the message; the link stays up and the next read goes through.
void tst_DevsimFaults::writeWithoutAnswers()
{
    Rig rig({"--ack-silent"});
    Window1 &w = *rig.window;
    QVERIFY(linkConnected(w));
    const QStringList bookBefore = w.book().GroupMessages;
    QElapsedTimer timer;
    timer.start();
    w.WriteButton->chooseRow(0); // the shown group
    QTRY_VERIFY_WITH_TIMEOUT(!rig.dialogs.messages().isEmpty(), 10000);
    QCOMPARE(rig.dialogs.messages(), QStringList{QStringLiteral("Error Writing Group Name!")});
    QVERIFY2(timer.elapsed() >= 2500 && timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(w.book().GroupMessages, bookBefore);
    QTRY_VERIFY(!w.link().exchangeRunning());
    QVERIFY(linkConnected(w));

    QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    QCOMPARE(w.StatusField->text(), QStringLiteral("Read Successful!"));
    QCOMPARE(rig.dialogs.messages().size(), 1);
}

QTEST_MAIN(tst_DevsimFaults)
#include "tst_devsimfaults.moc"
