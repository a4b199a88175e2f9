// Faults on the line during a read and a write, on the simulated device and virtual time:
// the device vanishing, the port closed under the transfer, noise before and inside the
// answers, answers cut short, answers that never end, a device slower than the limits, and
// bursts larger than any answer. For each: what the user is told and sees, the message book
// unchanged, no second exchange started on the port meanwhile, and the window usable after.
#include "TransferRig.h"

#include "book/GroupEditor.h"
#include "book/GroupRecord.h"
#include "link/DeviceLink.h"
#include "transfer/Protocol.h"
#include "widgets/BevelButton.h"
#include "widgets/Lamp.h"
#include "widgets/ProgressWheel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

enum class Fault {
    Vanishes,      // the adapter goes away in the middle
    PortClosed,    // the port is closed under the transfer
    NoiseBefore,   // junk bytes ahead of every answer
    NoiseInside,   // junk bytes in the middle of the answer
    CutShort,      // the answer stops early, the line stays up
    NeverEnds,     // bytes keep coming, never the end of an answer
    Slow,          // every answer later than the transfer waits
    BurstWaiting,  // 64 KiB of junk already in the port when the transfer starts
    BurstArriving, // 64 KiB of junk arriving at once during the transfer
};

// The outcome the user sees.
enum class Link { Connected, Failed };

constexpr int kBurst = 64 * 1024;
const QByteArray kNoise = QByteArrayLiteral("\x10\x7f#?~\x01");

// What the device holds: message k is "Nk:device text k" (with a UTF-8 character in it).
DeviceModel::Group deviceGroup()
{
    DeviceModel::Group g;
    g.name = "Device";
    for (int m = 0; m < DeviceModel::kMessages; ++m)
        g.messages.append(QStringLiteral("N%1:device text %1 \u00e9").arg(m + 1).toUtf8());
    return g;
}

QStringList fieldRows(Window1 &w)
{
    QStringList rows;
    for (int r = 0; r < BookRules::kMessageCount; ++r)
        rows << w.MessageName[r]->text() + u'|' + w.Message[r]->text();
    return rows;
}

QStringList deviceRows()
{
    QStringList rows;
    for (int r = 0; r < BookRules::kMessageCount; ++r)
        rows << QStringLiteral("N%1|device text %1 \u00e9").arg(r + 1);
    return rows;
}

bool linkIs(Window1 &w, Link link)
{
    const bool connected = w.ConnectedIndicator->color() == QColor(0x00, 0xFF, 0x00);
    const bool buttons = w.ReadButton->isEnabled() && w.WriteButton->isEnabled();
    if (link == Link::Connected)
        return connected && buttons && w.ConnectedText->text().startsWith(QStringLiteral("Connected to "));
    return w.ConnectedIndicator->color() == QColor(0xFF, 0x00, 0x00) && !w.ReadButton->isEnabled()
        && !w.WriteButton->isEnabled() && w.ConnectedText->text() == QStringLiteral("Connection Failed.");
}

// Bytes that keep arriving every 10 ms (virtual) until stopped.
struct Stream
{
    void start(TransferRig &rig, QByteArray bytes)
    {
        running = true;
        tick = [this, &rig, bytes] {
            if (!running)
                return;
            rig.port.arrive(bytes);
            rig.clock.at(rig.clock.msecs() + 10, tick);
        };
        rig.clock.soon(tick);
    }
    bool running = false;
    std::function<void()> tick;
};

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Link)

class tst_TransferFaults : public QObject
{
    Q_OBJECT
private slots:
    void readUnderFaults_data();
    void readUnderFaults();
    void writeUnderFaults_data();
    void writeUnderFaults();
};

void tst_TransferFaults::readUnderFaults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message"); // the box shown; empty: none
    QTest::addColumn<QString>("status");
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("filled"); // the editor shows what arrived

    const QString error = QStringLiteral("Error Reading Messages!");
    const QString reading = QStringLiteral("Reading Messages...");
    const QString done = QStringLiteral("Read Successful!");
    QTest::newRow("device vanishes mid-answer") << Fault::Vanishes << error << reading << Link::Failed << false;
    QTest::newRow("port closed under the read") << Fault::PortClosed << error << reading << Link::Failed << false;
    // Bytes in front of the answer are its first line's start (only the very first one is
    // dropped): the read goes through with that row garbled.
    QTest::newRow("noise before the answer") << Fault::NoiseBefore << QString() << done << Link::Connected << true;
    QTest::newRow("noise inside the answer") << Fault::NoiseInside << QString() << done << Link::Connected << true;
    QTest::newRow("answer cut short") << Fault::CutShort << error << reading << Link::Connected << false;
    // Read on past the two seconds, as an answer still arriving is, until the longest
    // answer there is would have come in whole.
    QTest::newRow("answer never ends") << Fault::NeverEnds << error << reading << Link::Connected << false;
    QTest::newRow("device slower than the limit") << Fault::Slow << error << reading << Link::Connected << false;
    QTest::newRow("burst waiting in the port") << Fault::BurstWaiting << QString() << done << Link::Connected << true;
    QTest::newRow("burst arriving mid-answer") << Fault::BurstArriving << QString() << done << Link::Connected << true;
}

void tst_TransferFaults::readUnderFaults()
{
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QFETCH(QString, status);
    QFETCH(Link, link);
    QFETCH(bool, filled);

    TransferRig rig(2);
    rig.device->setGroup(0, deviceGroup());
    Window1 &w = rig.open();
    QVERIFY(linkIs(w, Link::Connected));
    const QStringList bookBefore = w.book().groupMessages();
    const QStringList fieldsBefore = fieldRows(w);

    Stream stream;
    qint64 commandAt = -1;
    int commandsDuringRead = 0;
    rig.port.onWrite = [&](const QByteArray &bytes) {
        if (bytes.contains(Protocol::kReadCommand) || bytes.contains('\x07') || bytes.contains(Protocol::kMessageStart))
            commandsDuringRead += commandAt >= 0 ? 1 : 0;
        if (bytes != QByteArray(1, Protocol::kReadCommand) || commandAt >= 0)
            return;
        commandAt = rig.clock.msecs();
        // Mid-exchange, the user tries to start another one; none may reach the port.
        rig.clock.at(commandAt + 50, [&] {
            w.WriteButton->chooseRow(1);
            QTest::mouseClick(w.ReadButton, Qt::LeftButton);
        });
        switch (fault) {
        case Fault::PortClosed: rig.clock.at(commandAt + 100, [&] { rig.port.close(); }); break;
        case Fault::NoiseBefore:
            rig.port.arrive(kNoise); // ahead of the device's first byte
            break;
        case Fault::NoiseInside:
            // At 38400 bit/s the answer takes about 250 ms; this lands in its fourth line.
            rig.clock.at(commandAt + 40, [&] { rig.port.arrive(kNoise); });
            break;
        case Fault::Slow: // the whole answer, just after the limit
            rig.clock.at(commandAt + 2050, [&] { rig.port.arrive(rig.device->readAnswer()); });
            break;
        case Fault::NeverEnds: stream.start(rig, "more bytes, never the end marker "); break;
        case Fault::BurstArriving:
            rig.clock.at(commandAt + 20, [&] { rig.port.arrive(QByteArray(kBurst, 'x')); });
            break;
        default: break;
        }
    };
    DeviceModel::Faults &faults = rig.device->faults();
    switch (fault) {
    case Fault::Vanishes:
        faults.readCutAt = 300;
        faults.dropAtCut = true;
        break;
    case Fault::CutShort: faults.readCutAt = 300; break;
    case Fault::NeverEnds: faults.readCutAt = 0; break;
    case Fault::Slow:
        faults.readCutAt = 0; // the device's own answer stays away
        break;
    case Fault::BurstWaiting: rig.port.arrive(QByteArray(kBurst, 'x')); break;
    default: break;
    }

    qint64 boxAt = -1;
    rig.dialogs.onShow = [&](const FakeDialogs::Shown &) { boxAt = rig.clock.msecs(); };
    QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    stream.running = false;

    QCOMPARE(rig.dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(w.StatusField->text(), status);
    QVERIFY(linkIs(w, link));
    QVERIFY(!w.ProgressWheel1->isVisible());
    QVERIFY(!w.link().exchangeRunning());
    QCOMPARE(commandsDuringRead, 0);
    QCOMPARE(rig.port.written().count(Protocol::kReadCommand), 1);
    QCOMPARE(w.book().groupMessages(), bookBefore); // a read fills the editor only
    if (!message.isEmpty()) {
        // Told at the limit of two seconds at the latest, not left waiting; bytes that keep
        // coming are read on until the longest answer would have come in whole.
        const bool endless = fault == Fault::NeverEnds;
        const qint64 limitMs = endless ? Protocol::readAnswerCapMs(38400) : 2000;
        QVERIFY2(boxAt >= commandAt + (endless ? limitMs : 0) && boxAt - commandAt <= limitMs + 100,
                 qPrintable(QString::number(boxAt - commandAt)));
    }
    const QStringList rows = fieldRows(w);
    if (!filled) {
        QCOMPARE(rows, fieldsBefore);
    } else {
        // Whatever arrived was split into rows; every row fits its fields, and the rows the
        // junk did not reach are the device's.
        const QStringList expected = deviceRows();
        int same = 0;
        for (int r = 0; r < rows.size(); ++r) {
            QVERIFY(w.MessageName[r]->text().size() <= w.MessageName[r]->maxLength());
            QVERIFY(w.Message[r]->text().size() <= w.Message[r]->maxLength());
            same += rows.at(r) == expected.at(r) ? 1 : 0;
        }
        QVERIFY2(same >= BookRules::kMessageCount - 2, qPrintable(rows.join(u'\n')));
    }

    // The window is still usable: another group can be shown, and where the port is still
    // there, the next read goes through.
    rig.dialogs.clear();
    if (w.SaveButton->isEnabled())
        rig.dialogs.answer(Dialogs::SaveAnswer::DontSave);
    QTest::mouseClick(w.GroupButton[1], Qt::LeftButton);
    QCOMPARE(w.GroupName->text(), QStringLiteral("Group 2"));
    QTest::mouseClick(w.GroupButton[0], Qt::LeftButton);
    if (link == Link::Connected) {
        faults = DeviceModel::Faults();
        rig.port.onWrite = nullptr;
        rig.clock.yieldFor(1000); // the tail of the fault
        rig.port.readAll();
        QTest::mouseClick(w.ReadButton, Qt::LeftButton);
        QCOMPARE(w.StatusField->text(), QStringLiteral("Read Successful!"));
        QCOMPARE(fieldRows(w), deviceRows());
    }
    QCOMPARE(rig.dialogs.messages(), QStringList());
}

void tst_TransferFaults::writeUnderFaults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Link>("link");

    const QString messages = QStringLiteral("Error Writing Messages!");
    const QString groupName = QStringLiteral("Error Writing Group Name!");
    QTest::newRow("device vanishes mid-write") << Fault::Vanishes << messages << Link::Failed;
    QTest::newRow("port closed under the write") << Fault::PortClosed << messages << Link::Failed;
    // The wait for an acknowledgement reads once its 5 ms are up: junk on the line before the
    // device answers is read along with the "A" that follows it.
    QTest::newRow("noise before every answer") << Fault::NoiseBefore << QString() << Link::Connected;
    // Any "A" in what comes back acknowledges, so junk sent along with it does no harm.
    QTest::newRow("noise inside every answer") << Fault::NoiseInside << QString() << Link::Connected;
    QTest::newRow("no answer at all") << Fault::CutShort << groupName << Link::Connected;
    QTest::newRow("answers that never end") << Fault::NeverEnds << groupName << Link::Connected;
    // Each answer comes after its wait has ended and counts for the next attempt or frame:
    // every frame still reaches the device, and the device stores them all.
    QTest::newRow("device slower than the limit") << Fault::Slow << QString() << Link::Connected;
    QTest::newRow("burst waiting in the port") << Fault::BurstWaiting << QString() << Link::Connected;
    QTest::newRow("burst arriving mid-write") << Fault::BurstArriving << QString() << Link::Connected;
}

void tst_TransferFaults::writeUnderFaults()
{
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QFETCH(Link, link);

    // An R-Quill: all ten groups, each a group-name frame and twenty message frames.
    QStringList book;
    for (int g = 0; g < BookRules::kGroupCount; ++g) {
        QStringList names, texts;
        for (int m = 0; m < BookRules::kMessageCount; ++m) {
            names << QStringLiteral("G%1M%2").arg(g + 1).arg(m + 1);
            texts << QStringLiteral("text %1.%2").arg(g + 1).arg(m + 1);
        }
        book << encodeGroupRecord(QStringLiteral("Group %1").arg(g + 1), names, texts);
    }
    TransferRig rig(1, book);
    Window1 &w = rig.open();
    QVERIFY(linkIs(w, Link::Connected));
    const QStringList bookBefore = w.book().groupMessages();

    Stream stream;
    int probesDuringWrite = 0;
    bool writing = false;
    const QByteArray faultFrame = QByteArrayLiteral("\x02"
                                                    "0305"); // group 3, message 5
    rig.port.onWrite = [&](const QByteArray &bytes) {
        if (writing && (bytes.contains('\x07') || bytes.contains(Protocol::kReadCommand)))
            ++probesDuringWrite;
        const bool frame = bytes.startsWith(Protocol::kMessageStart) || bytes.startsWith(Protocol::kGroupNameStart);
        if (frame && fault == Fault::NoiseBefore)
            rig.port.arrive(kNoise); // on the line before the device has answered
        if (!bytes.startsWith(faultFrame) || writing)
            return;
        writing = true;
        rig.clock.at(rig.clock.msecs() + 1, [&] {
            w.WriteButton->chooseRow(1);
            QTest::mouseClick(w.ReadButton, Qt::LeftButton);
        });
        switch (fault) {
        case Fault::Vanishes: rig.port.vanish(QStringLiteral("Input/output error")); break;
        case Fault::PortClosed: rig.clock.at(rig.clock.msecs() + 1, [&] { rig.port.close(); }); break;
        case Fault::BurstArriving: rig.port.arrive(QByteArray(kBurst, 'x')); break;
        default: break;
        }
    };
    DeviceModel::Faults &faults = rig.device->faults();
    switch (fault) {
    case Fault::CutShort: faults.ackSilent = true; break;
    case Fault::NeverEnds:
        faults.ackSilent = true;
        stream.start(rig, "NNNN");
        break;
    case Fault::NoiseInside:
    case Fault::Slow:
        // From the first frame on (the probe before it answers as usual): junk sent along
        // with every answer, or every answer sent after the wait for it has ended (30 ticks).
        rig.device->setFrameLogger([&](DeviceModel::Direction d, const QByteArray &bytes) {
            if (d != DeviceModel::Direction::FromHost || !bytes.startsWith(Protocol::kGroupNameStart))
                return;
            if (fault == Fault::NoiseInside)
                faults.noise = kNoise;
            else
                faults.answerDelayMs = 600;
        });
        break;
    case Fault::BurstWaiting: rig.port.arrive(QByteArray(kBurst, 'x')); break;
    default: break;
    }

    w.WriteButton->chooseRow(1); // "Write All Groups"
    QCoreApplication::processEvents();
    stream.running = false;

    QCOMPARE(rig.dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(w.StatusField->text(),
             message.isEmpty() ? QStringLiteral("Write Successful!") : QStringLiteral("Writing Messages..."));
    QVERIFY(linkIs(w, link));
    QVERIFY(!w.ProgressWheel1->isVisible());
    QVERIFY(!w.link().exchangeRunning());
    QCOMPARE(probesDuringWrite, 0);
    QCOMPARE(w.book().groupMessages(), bookBefore);
    // Frames go out in order, one group after the other; retries repeat the frame before.
    QByteArray last;
    for (const QByteArray &frame : rig.frames()) {
        QVERIFY2(frame >= last || frame.at(0) == 0x1D || last.at(0) == 0x1D, frame.constData());
        last = frame;
    }
    if (message.isEmpty()) {
        for (int g = 0; g < BookRules::kGroupCount; ++g) {
            const GroupRecord record = decodeGroupRecord(book.at(g));
            QCOMPARE(rig.device->group(g).name, QStringLiteral("Group %1").arg(g + 1).toUtf8());
            for (int m = 0; m < BookRules::kMessageCount; ++m)
                QCOMPARE(rig.device->group(g).messages.at(m),
                         Protocol::messagePayload(record.names.at(m), record.texts.at(m)).toUtf8());
        }
    }

    // Still usable: groups switch, and where the port is still there a read goes through.
    rig.dialogs.clear();
    QTest::mouseClick(w.GroupButton[4], Qt::LeftButton);
    QCOMPARE(w.GroupName->text(), QStringLiteral("Group 5"));
    if (link == Link::Connected) {
        rig.device->setFrameLogger(nullptr);
        faults = DeviceModel::Faults();
        rig.port.onWrite = nullptr;
        rig.clock.yieldFor(1000); // what was still on its way
        rig.port.readAll();
        QTest::mouseClick(w.ReadButton, Qt::LeftButton);
        QCOMPARE(w.StatusField->text(), QStringLiteral("Read Successful!"));
    }
    QCOMPARE(rig.dialogs.questions(), QStringList());
}

QTEST_MAIN(tst_TransferFaults)
#include "tst_transferfaults.moc"
