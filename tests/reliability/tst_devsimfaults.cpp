// The same kinds of faults in real time: the real serial port and clock against the device
// simulator on a pseudo-terminal, misbehaving as told on its command line, or killed in the
// middle of a transfer. What the user sees, the message book unchanged, the window usable.
#include "FakeDialogs.h"
#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "link/DeviceLink.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortList.h"
#include "platform/qt/SystemSerialPort.h"
#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "settings/Preferences.h"
#include "transfer/Protocol.h"
#include "ui/Window1.h"
#include "widgets/BevelButton.h"
#include "widgets/Lamp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// What the simulated device holds in its first group: message k is "Nk:device text k".
QStringList deviceRows()
{
    QStringList rows;
    for (int r = 0; r < BookRules::kMessageCount; ++r)
        rows << QStringLiteral("N%1|device text %1 \u00e9").arg(r + 1);
    return rows;
}

// The simulator on a port of its own, and a main window opened on it.
struct Rig
{
    // Each simulator gets a name of its own: a killed one leaves its link behind.
    explicit Rig(const QStringList &faults) : name(QStringLiteral("faulty%1").arg(++s_count))
    {
        QJsonArray messages;
        for (const QString &row : deviceRows())
            messages.append(QString(row).replace(u'|', u':'));
        const QJsonObject group{{"name", "Device"}, {"messages", messages}};
        QFile memory(memoryPath());
        if (!memory.open(QIODevice::WriteOnly)
            || memory.write(QJsonDocument(QJsonObject{{"groups", QJsonArray{group}}}).toJson()) < 0)
            qWarning("cannot write the device's memory");
        memory.close();
        sim.start(qEnvironmentVariable("WMMU_BINARY_DIR") + QStringLiteral("/bin/wendmoor-devsim"),
                  QStringList{"--kind", "r-quill", "--baud", "38400", "--name", name, "--log", "--memory", memoryPath()}
                      + faults);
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

    QString memoryPath() const { return QDir(resources.path()).filePath(QStringLiteral("device.json")); }
    // The device's memory as the simulator last saved it.
    QJsonObject memory() const
    {
        QFile file(memoryPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    // How many commands starting with this byte ("<07>", "<1D>" ...) the simulator has
    // logged as taken in since forgetLog(). Its log may lag a little behind the utility.
    int taken(const QString &start)
    {
        log += QString::fromLatin1(sim.readAllStandardOutput());
        return int(log.count(QStringLiteral(" RX ") + start));
    }
    void forgetLog()
    {
        QCoreApplication::processEvents();
        sim.readAllStandardOutput();
        log.clear();
    }

    static inline int s_count = 0;
    QString log;
    QString name;
    QTemporaryDir resources;
    QProcess sim;
    FakeDialogs dialogs;
    SystemSerialPort port;
    QtClock clock;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<Window1> window;
};

QStringList fieldRows(Window1 &w)
{
    QStringList rows;
    for (int r = 0; r < BookRules::kMessageCount; ++r)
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

// Once the next transfer has found the device, at its first wait: the user picks "Write All
// Groups" and clicks Read. Neither may start an exchange of its own.
struct ClicksMidway
{
    explicit ClicksMidway(Window1 &w)
    {
        connection = QObject::connect(&w.link(), &DeviceLink::sensingChanged, &w, [this, &w](bool sensing) {
            if (sensing)
                return;
            QObject::disconnect(connection);
            QTimer::singleShot(0, &w, [this, &w] {
                during = w.link().exchangeRunning();
                w.WriteButton->chooseRow(1);
                QTest::mouseClick(w.ReadButton, Qt::LeftButton);
            });
        });
    }
    ~ClicksMidway() { QObject::disconnect(connection); }

    QMetaObject::Connection connection;
    bool during = false; // the clicks came while the transfer ran
};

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
    void writeUnderFaults_data();
    void writeUnderFaults();
    void deviceKilledMidWrite();
    void writeWithoutAnswers();
    void deviceNeverFound_data();
    void deviceNeverFound();
};

void tst_DevsimFaults::readUnderFaults_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("message"); // the box shown; empty: none, the read goes through
    QTest::addColumn<bool>("portGoes");
    const QString error = QStringLiteral("Error Reading Messages!");
    // The device's answer is some 450 bytes; 30 of them arrive.
    QTest::newRow("line drops mid-answer") << QStringList{"--drop-in-read", "30"} << error << true;
    QTest::newRow("answer cut short") << QStringList{"--partial-read", "30"} << error << false;
    // Junk in the middle of a line garbles that row only.
    QTest::newRow("noise inside the answer") << QStringList{"--noise-inside", "107f233f7e01"} << QString() << false;
    QTest::newRow("answer never ends") << QStringList{"--endless"} << error << false;
    // 64 KiB of junk at once ahead of the answer: all of it lands in the first row.
    QTest::newRow("burst before the answer") << QStringList{"--burst", "65536"} << QString() << false;
}

// A read that fails shows its message soon after its limit (two seconds; 3.7 s for bytes that
// keep coming: the longest answer's time at 38400 bit/s added) and leaves the editor as it
// was; one that goes through fills the rows the junk did not reach with the device's
// messages. Either way the book is unchanged, the device took one probe and one read command
// (clicks meanwhile start nothing), and the window is usable after.
void tst_DevsimFaults::readUnderFaults()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, message);
    QFETCH(bool, portGoes);
    Rig rig(faults);
    Window1 &w = *rig.window;
    QVERIFY(linkConnected(w));
    const QStringList fieldsBefore = fieldRows(w);
    const QStringList bookBefore = w.book().groupMessages();
    rig.forgetLog();

    QElapsedTimer timer;
    qint64 boxAfter = -1;
    rig.dialogs.onShow = [&](const FakeDialogs::Shown &) { boxAfter = timer.elapsed(); };
    ClicksMidway clicks(w);
    timer.start();
    QTest::mouseClick(w.ReadButton, Qt::LeftButton);

    QCOMPARE(rig.dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(w.book().groupMessages(), bookBefore);
    QVERIFY(!w.link().exchangeRunning());
    QVERIFY(clicks.during);
    QTRY_COMPARE(rig.taken("<05>"), 1);
    QCOMPARE(rig.taken("<07>"), 1);
    QCOMPARE(rig.taken("<02>") + rig.taken("<1D>"), 0);
    if (!message.isEmpty()) {
        // At most 3.7 s from the command; the rest is room for a loaded machine.
        QVERIFY2(boxAfter >= 0 && boxAfter < 6000, qPrintable(QString::number(boxAfter)));
        QCOMPARE(fieldRows(w), fieldsBefore);
    } else {
        QCOMPARE(w.StatusField->text(), QStringLiteral("Read Successful!"));
        const QStringList rows = fieldRows(w), expected = deviceRows();
        int same = 0;
        for (int r = 0; r < rows.size(); ++r) {
            QVERIFY(w.MessageName[r]->text().size() <= w.MessageName[r]->maxLength());
            QVERIFY(w.Message[r]->text().size() <= w.Message[r]->maxLength());
            same += rows.at(r) == expected.at(r) ? 1 : 0;
        }
        QVERIFY2(same == BookRules::kMessageCount - 1, qPrintable(rows.join(u'\n')));
    }
    if (portGoes) {
        QVERIFY(!rig.dialogs.log().constLast().detail.isEmpty()); // the system's reason
        QTRY_VERIFY(linkFailed(w));
    } else {
        QVERIFY(linkConnected(w));
    }
    // Usable: the editor still switches groups (what was read counts as unsaved edits), and
    // where the line is still up the device is still found: the next read fares the same,
    // whatever of the last answer was still on its way.
    if (w.SaveButton->isEnabled())
        rig.dialogs.answer(Dialogs::SaveAnswer::DontSave);
    QTest::mouseClick(w.GroupButton[2], Qt::LeftButton);
    QCOMPARE(w.GroupName->text(), QStringLiteral("Group 3"));
    if (!portGoes) {
        QTest::mouseClick(w.GroupButton[0], Qt::LeftButton);
        rig.dialogs.clear();
        QTest::mouseClick(w.ReadButton, Qt::LeftButton);
        QCOMPARE(rig.dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(w.StatusField->text(),
                 message.isEmpty() ? QStringLiteral("Read Successful!") : QStringLiteral("Reading Messages..."));
        QVERIFY(linkConnected(w));
    }
}

void tst_DevsimFaults::writeUnderFaults_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("message"); // empty: the write goes through
    // How far the write gets depends on the machine's pace: it goes through, or ends with
    // either of its boxes.
    QTest::addColumn<bool>("anyOutcome");
    // Any "A" in what comes back acknowledges, so junk arriving along with it does no harm.
    QTest::newRow("noise inside every answer") << QStringList{"--noise-inside", "107f233f7e01"} << QString() << false;
    // Filler, never an acknowledgement: six attempts at the first group's name.
    QTest::newRow("answers that never end")
        << QStringList{"--endless"} << QStringLiteral("Error Writing Group Name!") << false;
    // Each wait reads what the terminal has passed on within its 5 ms: some of the 64 KiB of
    // junk of every answer, sometimes the "A" behind it, and the junk of one answer meets the
    // wait of the next frame. Whether the "A"s keep up with the frames is the pace of the two
    // programs and the terminal between them.
    QTest::newRow("burst before every answer") << QStringList{"--burst", "65536"} << QString() << true;
}

// "Write All Groups" against a device whose answers misbehave: the message (or none), the
// book unchanged, the device holding the book where the write went through, one probe and no
// read command taken meanwhile, and the window usable after.
void tst_DevsimFaults::writeUnderFaults()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, message);
    QFETCH(bool, anyOutcome);
    Rig rig(faults);
    Window1 &w = *rig.window;
    QVERIFY(linkConnected(w));
    const QStringList bookBefore = w.book().groupMessages();
    rig.forgetLog();

    ClicksMidway clicks(w);
    w.WriteButton->chooseRow(1);
    QTRY_VERIFY_WITH_TIMEOUT(!w.link().exchangeRunning(), 10000);

    if (anyOutcome) {
        const QStringList shown = rig.dialogs.messages();
        QVERIFY2(shown.size() <= 1, qPrintable(shown.join(u',')));
        message = shown.value(0);
        QVERIFY2(message.isEmpty() || message == QStringLiteral("Error Writing Group Name!")
                     || message == QStringLiteral("Error Writing Messages!"),
                 qPrintable(message));
    }
    QCOMPARE(rig.dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(w.StatusField->text(),
             message.isEmpty() ? QStringLiteral("Write Successful!") : QStringLiteral("Writing Messages..."));
    QCOMPARE(w.book().groupMessages(), bookBefore);
    QVERIFY(linkConnected(w));
    QVERIFY(clicks.during);
    if (message.isEmpty()) {
        const QJsonArray groups = rig.memory().value("groups").toArray();
        QCOMPARE(groups.size(), BookRules::kGroupCount);
        for (int g = 0; g < BookRules::kGroupCount; ++g) {
            const GroupRecord record = decodeGroupRecord(bookBefore.at(g));
            const QJsonObject group = groups.at(g).toObject();
            QCOMPARE(group.value("name").toString(), record.groupName);
            QStringList expected, stored;
            for (int m = 0; m < BookRules::kMessageCount; ++m) {
                expected << Protocol::messagePayload(record.names.at(m), record.texts.at(m));
                stored << group.value("messages").toArray().at(m).toString();
            }
            QCOMPARE(stored, expected);
        }
    }
    if (!anyOutcome) {
        if (message.isEmpty()) {
            QTRY_COMPARE(rig.taken("<1D>"), BookRules::kGroupCount);
        } else {
            QTRY_COMPARE(rig.taken("<1D>"), 6);
            QCOMPARE(rig.taken("<02>"), 0);
        }
    }
    QCOMPARE(rig.taken("<07>"), 1);
    QCOMPARE(rig.taken("<05>"), 0);

    QTest::mouseClick(w.GroupButton[4], Qt::LeftButton);
    QCOMPARE(w.GroupName->text(), QStringLiteral("Group 5"));
    QCOMPARE(rig.dialogs.questions(), QStringList());
}

// The simulator is killed while all groups go out: the write stops with its message and the
// system's reason, the link shows the loss, the book is as it was.
void tst_DevsimFaults::deviceKilledMidWrite()
{
    Rig rig({});
    Window1 &w = *rig.window;
    QVERIFY(linkConnected(w));
    const QStringList bookBefore = w.book().groupMessages();
    QTimer::singleShot(400, &rig.sim, [&] { rig.sim.kill(); });

    QElapsedTimer timer;
    timer.start();
    w.WriteButton->chooseRow(1); // "Write All Groups"
    QTRY_VERIFY_WITH_TIMEOUT(!rig.dialogs.messages().isEmpty(), 10000);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    const QString message = rig.dialogs.messages().first();
    QVERIFY2(message == QStringLiteral("Error Writing Messages!")
                 || message == QStringLiteral("Error Writing Group Name!"),
             qPrintable(message));
    QVERIFY(!rig.dialogs.log().first().detail.isEmpty());
    QTRY_VERIFY(linkFailed(w));
    QCOMPARE(rig.dialogs.messages().size(), 1); // told once, not again by the link
    QCOMPARE(w.book().groupMessages(), bookBefore);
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
    const QStringList bookBefore = w.book().groupMessages();
    QElapsedTimer timer;
    timer.start();
    w.WriteButton->chooseRow(0); // the shown group
    QTRY_VERIFY_WITH_TIMEOUT(!rig.dialogs.messages().isEmpty(), 10000);
    QCOMPARE(rig.dialogs.messages(), QStringList{QStringLiteral("Error Writing Group Name!")});
    QVERIFY2(timer.elapsed() >= 2500 && timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(w.book().groupMessages(), bookBefore);
    QTRY_VERIFY(!w.link().exchangeRunning());
    QVERIFY(linkConnected(w));

    QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    QCOMPARE(w.StatusField->text(), QStringLiteral("Read Successful!"));
    QCOMPARE(rig.dialogs.messages().size(), 1);
}

void tst_DevsimFaults::deviceNeverFound_data()
{
    QTest::addColumn<QStringList>("faults");
    // Junk ahead of the identification byte breaks the run the probe accepts.
    QTest::newRow("noise before every answer") << QStringList{"--noise", "7f"};
    // The probe waits half a second for its answer.
    QTest::newRow("slower than the limits") << QStringList{"--slow", "700"};
}

// A device that hears the probe but whose answers are never good enough is not found at the
// window's opening: the link shows the failure, the transfers stay off, the book is the one
// the settings gave, and the window is usable.
void tst_DevsimFaults::deviceNeverFound()
{
    QFETCH(QStringList, faults);
    Rig rig(faults);
    Window1 &w = *rig.window;
    QVERIFY2(linkFailed(w), qPrintable(w.ConnectedText->text()));
    QCOMPARE(w.ConnectedText->text(), QStringLiteral("Connection Failed."));
    QVERIFY(rig.dialogs.messages().isEmpty());
    QCOMPARE(w.book().groupMessages(), MessageBook::defaultBook());
    // Both passes of the sweep reached the device at its own speed, and nothing else did.
    QTRY_COMPARE(rig.taken("<07>"), 2);
    QCOMPARE(rig.taken("<05>") + rig.taken("<02>") + rig.taken("<1D>"), 0);

    QTest::mouseClick(w.ReadButton, Qt::LeftButton); // off: nothing happens
    QCOMPARE(rig.taken("<05>"), 0);
    QTest::mouseClick(w.GroupButton[4], Qt::LeftButton);
    QCOMPARE(w.GroupName->text(), QStringLiteral("Group 5"));
}

QTEST_MAIN(tst_DevsimFaults)
#include "tst_devsimfaults.moc"
