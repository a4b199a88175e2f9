#include "TransferRig.h"

#include "book/GroupEditor.h"
#include "book/GroupRecord.h"
#include "link/ConnectionControl.h"
#include "link/DeviceLink.h"
#include "transfer/Protocol.h"
#include "widgets/BevelButton.h"
#include "widgets/Lamp.h"
#include "widgets/ProgressWheel.h"
#include "widgets/ShutdownWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

using Answer = Dialogs::SaveAnswer;
Q_DECLARE_METATYPE(Dialogs::SaveAnswer)

namespace {
const QColor kGreen(0x00, 0xFF, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
const QString kExample = QStringLiteral("This is an example message");

// Write with the button: row -1 is a press on its face, 0 and 1 the menu's rows.
void pressWrite(Window1 &w, int row)
{
    if (row < 0) {
        const QRect arrow = w.WriteButton->menuArrowRect();
        const QPoint face((w.WriteButton->width() - arrow.width()) / 2, w.WriteButton->height() / 2);
        QTest::mouseClick(w.WriteButton, Qt::LeftButton, {}, face);
        return;
    }
    w.WriteButton->rowMenu()->actions().at(row)->trigger();
    QCoreApplication::processEvents(); // the row acts once the menu has closed
}

// The device takes frames but leaves the answers to the script: each frame gets the next
// answer of the list, then otherwise; an empty answer is silence.
void scriptAnswers(TransferRig &rig, const QStringList &answers, const QString &otherwise = QStringLiteral("A"))
{
    rig.device->faults().ackSilent = true;
    auto queue = std::make_shared<QStringList>(answers);
    rig.port.onWrite = [&rig, queue, otherwise](const QByteArray &bytes) {
        if (bytes.at(0) != 0x02 && bytes.at(0) != 0x1D)
            return;
        const QByteArray answer = (queue->isEmpty() ? otherwise : queue->takeFirst()).toUtf8();
        if (!answer.isEmpty())
            rig.clock.at(rig.clock.msecs() + 2, [&rig, answer] { rig.port.arrive(answer); });
    };
}

// Every frame's answer comes in pieces, each at its time after the start of the wait for it:
// at once for a group-name frame (the write does not wait for it to be sent), once a message
// frame is out on the line. The answer to frame number refused (from 0) has "N" for "A".
void scriptTimedAnswers(TransferRig &rig, const QList<int> &atMs, const QList<QByteArray> &pieces, int refused = -1)
{
    rig.device->faults().ackSilent = true;
    auto frames = std::make_shared<int>(0);
    auto answer = [&rig, atMs, pieces, refused, frames] {
        const bool refuse = (*frames)++ == refused;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QByteArray piece = pieces.at(i);
            if (refuse)
                piece.replace('A', 'N');
            rig.clock.at(rig.clock.msecs() + atMs.at(i), [&rig, piece] { rig.port.arrive(piece); });
        }
    };
    rig.port.onWrite = [answer](const QByteArray &bytes) {
        if (bytes.at(0) == 0x1D)
            answer();
    };
    rig.port.onSent = answer; // only message frames are waited for until sent
}

// The read answer comes from the script: each piece arrives at its time after the command.
void scriptReadAnswer(TransferRig &rig, const QList<int> &atMs, const QList<QByteArray> &pieces)
{
    rig.device->faults().readCutAt = 0; // the device's own answer stays away
    rig.port.onWrite = [&rig, atMs, pieces](const QByteArray &bytes) {
        if (bytes != QByteArray(1, 0x05))
            return;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QByteArray piece = pieces.at(i);
            rig.clock.at(rig.clock.msecs() + atMs.at(i), [&rig, piece] { rig.port.arrive(piece); });
        }
    };
}

// The device holds what the default book's first group holds, so reading it changes nothing.
void holdTheDefaultGroup(TransferRig &rig)
{
    rig.device->setGroup(0, DeviceModel::Group{"Group 1", {"Message1:" + kExample.toUtf8()}});
}

QStringList fieldRows(Window1 &w)
{
    QStringList rows;
    for (int r = 0; r < BookRules::kMessageCount; ++r)
        rows << w.MessageName[r]->text() + QLatin1Char('|') + w.Message[r]->text();
    return rows;
}

// Lamp, link text and the two transfer buttons, in one comparable line.
QString linkShown(Window1 &w)
{
    return QStringLiteral("%1 %2 read=%3 write=%4")
        .arg(w.ConnectedIndicator->color().name(), w.ConnectedText->text())
        .arg(w.ReadButton->isEnabled())
        .arg(w.WriteButton->isEnabled());
}

QString linkState(const QColor &lamp, const QString &text, bool read, bool write)
{
    return QStringLiteral("%1 %2 read=%3 write=%4").arg(lamp.name(), text).arg(read).arg(write);
}

// The status field as the user sees it: its text, or "(hidden)".
QString statusShown(Window1 &w)
{
    return w.StatusField->isVisible() ? w.StatusField->text() : QStringLiteral("(hidden)");
}
}

class tst_Transactions : public QObject
{
    Q_OBJECT

private slots:
    void readFillsTheEditor();
    void readDelimitersNeverReachTheRecord();
    void readAnswerArrivingInPieces_data();
    void readAnswerArrivingInPieces();
    void bytesWaitingBeforeTheReadStartTheAnswer();
    void readAtASlowLineSpeed_data();
    void readAtASlowLineSpeed();

    void writeFraming_data();
    void writeFraming();
    void writeSendsTheBookAsStored();
    void answersAndFailures_data();
    void answersAndFailures();
    void answerInPieces_data();
    void answerInPieces();
    void deviceAnsweringInPieces_data();
    void deviceAnsweringInPieces();
    void groupNameRefusedSixTimes();
    void allGroupsWithGroup4Failing();
    void saveQuestion_data();
    void saveQuestion();
    void deviceGoneMidTransfer_data();
    void deviceGoneMidTransfer();

    void noDevice_data();
    void noDevice();

    void traceWindowLifetime();
    void traceScrolling();

    void oneExchangeAtATime();
    void closeDuringATransferWaitsForItsEnd();
};

void tst_Transactions::readFillsTheEditor()
{
    TransferRig rig(2);
    rig.device->setGroup(0, DeviceModel::Group{"Club", {"AB:HELLO", ":CQ", "TEST", "", "N:A:B"}});
    Window1 &w = rig.open();
    const QStringList bookBefore = w.book().groupMessages();
    w.Trace->setChecked(true);

    QTest::mouseClick(w.ReadButton, Qt::LeftButton);

    QStringList expected;
    expected << "AB|HELLO"
             << "|:CQ"
             << "|TEST"
             << "|"
             << "N|A:B";
    while (expected.size() < BookRules::kMessageCount)
        expected << "|";
    QCOMPARE(fieldRows(w), expected);
    // What was read is an unsaved edit of the shown group; the book and the group name
    // stay as they were.
    QVERIFY(w.SaveButton->isEnabled());
    QCOMPARE(w.book().groupMessages(), bookBefore);
    QCOMPARE(w.GroupName->text(), QStringLiteral("Group 1"));

    QCOMPARE(statusShown(w), QStringLiteral("Read Successful!"));
    QVERIFY(w.StatusTimer->isActive());
    QVERIFY(!w.ProgressWheel1->isVisible());
    QCOMPARE(linkShown(w), linkState(kGreen, "Connected to Lumetta at 38400.", true, true));
    QCOMPARE(rig.dialogs.messages(), QStringList());

    QCOMPARE(rig.traceEntries(),
             QStringList({"WRITE: <0x05>",
                          "RESPONSE: <0x02>01AB:HELLO<0x0A>02:CQ<0x0A>03TEST<0x0A>04<0x0A>05N:A:B<0x0A>06<0x0A>07"
                          "<0x0A>08<0x0A>09<0x0A>10<0x0A>11<0x0A>12<0x0A>13<0x0A>14<0x0A>15<0x0A>16<0x0A>17<0x0A>"
                          "18<0x0A>19<0x0A>20<0x03>",
                          "Read Successful!"}));

    // Saving makes it part of the book.
    QTest::mouseClick(w.SaveButton, Qt::LeftButton);
    QVERIFY(w.book().groupMessages().at(0).startsWith(QStringLiteral("Group 1[AB[HELLO][:CQ][TEST][]N[A:B]")));
}

// The group record has no escape for "[" and "]": a device text holding them, once saved,
// would cut the record and move every later message.
void tst_Transactions::readDelimitersNeverReachTheRecord()
{
    TransferRig rig(2);
    // Nor do the wire's frame bytes, which would cut a frame when the row is written.
    rig.device->setGroup(0,
                         DeviceModel::Group{"Club",
                                            {"A]B:x[y]z", "[:]", "after",
                                             "a\x02"
                                             "b:c\x1d\x03"
                                             "d\x07"}});
    Window1 &w = rig.open();

    QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    QCOMPARE(fieldRows(w).mid(0, 4), QStringList({"AB|xyz", "|", "|after", "ab|cd\x07"}));

    QTest::mouseClick(w.SaveButton, Qt::LeftButton);
    const GroupRecord saved = decodeGroupRecord(w.book().groupMessages().at(0));
    QCOMPARE(saved.names.mid(0, 4), QStringList({"AB", "", "", "ab"}));
    QCOMPARE(saved.texts.mid(0, 4), QStringList({"xyz", "", "after", "cd\x07"}));
}

void tst_Transactions::readAnswerArrivingInPieces_data()
{
    QTest::addColumn<QList<int>>("atMs");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QString>("response"); // the trace's answer entry; empty: the read fails
    QTest::addColumn<QString>("row0");
    QTest::addColumn<QString>("row1");

    QTest::newRow("characters split between reads")
        << QList<int>{1, 3, 5}
        << QList<QByteArray>{"\x02"
                             "01Caf\xC3",
                             "\xA9 \xE2\x82", "\xAC\n02x:y\x03"}
        << "RESPONSE: <0x02>01Caf<0xE9> <0x20AC><0x0A>02x:y<0x03>" << QString::fromUtf8("|Café €") << "x|y";
    QTest::newRow("only the end marker") << QList<int>{1} << QList<QByteArray>{"\x03"} << "RESPONSE: <0x03>"
                                         << "|"
                                         << "|";
    QTest::newRow("end marker again in a later read")
        << QList<int>{1, 40}
        << QList<QByteArray>{"\x02"
                             "01A\x03Z",
                             "\x03"}
        // The end marker inside the line stays out of the row: it would end the row's frame.
        << "RESPONSE: <0x02>01A<0x03>Z<0x03>" << QStringLiteral("|AZ") << "|";
    QTest::newRow("end marker with more after it") << QList<int>{1}
                                                   << QList<QByteArray>{"\x02"
                                                                        "01A\x03Z"}
                                                   << QString() << QString() << QString();
    QTest::newRow("stops before its end marker") << QList<int>{1, 600}
                                                 << QList<QByteArray>{"\x02"
                                                                      "01AB:HI\n",
                                                                      "02"}
                                                 << QString() << QString() << QString();
    QTest::newRow("end marker after the limit") << QList<int>{1, 2100}
                                                << QList<QByteArray>{"\x02"
                                                                     "01AB:HI\n",
                                                                     "\x03"}
                                                << QString() << QString() << QString();
    QTest::newRow("silent") << QList<int>{} << QList<QByteArray>{} << QString() << QString() << QString();
}

void tst_Transactions::readAnswerArrivingInPieces()
{
    QFETCH(QList<int>, atMs);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, response);
    QFETCH(QString, row0);
    QFETCH(QString, row1);

    TransferRig rig(0);
    Window1 &w = rig.open();
    w.Trace->setChecked(true);
    const QStringList before = fieldRows(w);
    scriptReadAnswer(rig, atMs, pieces);
    qint64 commandAt = -1;
    qint64 boxAt = -1;
    auto onWrite = rig.port.onWrite;
    rig.port.onWrite = [&](const QByteArray &bytes) {
        commandAt = rig.clock.msecs();
        onWrite(bytes);
    };
    rig.dialogs.onShow = [&](const FakeDialogs::Shown &) { boxAt = rig.clock.msecs(); };

    QTest::mouseClick(w.ReadButton, Qt::LeftButton);

    QCOMPARE(linkShown(w), linkState(kGreen, "Connected at 38400.", true, true));
    if (response.isEmpty()) {
        QCOMPARE(rig.dialogs.messages(), QStringList{"Error Reading Messages!"});
        // Given up once more than 120 ticks (of 1/60 s) have passed since the command.
        QVERIFY2(boxAt - commandAt >= 2000 && boxAt - commandAt <= 2025,
                 qPrintable(QString::number(boxAt - commandAt)));
        QCOMPARE(fieldRows(w), before);
        QVERIFY(!w.SaveButton->isEnabled());
        QCOMPARE(statusShown(w), QStringLiteral("Reading Messages..."));
        QCOMPARE(rig.traceEntries(), QStringList({"WRITE: <0x05>", "Error Reading Messages!"}));
        return;
    }
    QCOMPARE(rig.dialogs.messages(), QStringList());
    QCOMPARE(statusShown(w), QStringLiteral("Read Successful!"));
    QCOMPARE(rig.traceEntries(), QStringList({"WRITE: <0x05>", response, "Read Successful!"}));
    const QStringList rows = fieldRows(w);
    QCOMPARE(rows.at(0), row0);
    QCOMPARE(rows.at(1), row1);
    for (int r = 2; r < rows.size(); ++r)
        QCOMPARE(rows.at(r), QStringLiteral("|"));
}

void tst_Transactions::bytesWaitingBeforeTheReadStartTheAnswer()
{
    TransferRig rig(1);
    rig.device->setGroup(0, DeviceModel::Group{"", {"AB:HELLO", "CQ"}});
    Window1 &w = rig.open();
    w.Trace->setChecked(true);
    // Bytes that arrive after the probe has flushed the line, before the read sends its
    // command: they are taken as they are, byte for byte.
    rig.port.onWrite = [&](const QByteArray &bytes) {
        if (bytes == QByteArray(1, 0x07))
            rig.clock.soon([&] { rig.port.arrive("Z\xE9"); });
    };

    QTest::mouseClick(w.ReadButton, Qt::LeftButton);

    QVERIFY(
        rig.traceEntries().value(1).startsWith(QStringLiteral("RESPONSE: Z<0xE9><0x02>01AB:HELLO<0x0A>02CQ<0x0A>")));
    // "Z" is the character dropped; the rest shifts into the first line.
    const QStringList rows = fieldRows(w);
    QCOMPARE(rows.at(0), QStringLiteral("01AB|HELLO"));
    QCOMPARE(rows.at(1), QStringLiteral("|CQ"));
}

namespace {
enum class Memory { Plain, FourByteCharacters };
}
Q_DECLARE_METATYPE(Memory)

void tst_Transactions::readAtASlowLineSpeed_data()
{
    QTest::addColumn<Memory>("memory");
    QTest::addColumn<int>("cutAt");    // bytes of the answer the device sends; -1: all
    QTest::addColumn<bool>("endless"); // filler after them, never the end marker
    QTest::addColumn<bool>("read");    // read whole; otherwise "Error Reading Messages!"
    QTest::addColumn<int>("minMs");    // from the command to the rows or the box
    QTest::addColumn<int>("maxMs");

    // Every row full, 1661 bytes: 3.46 s at 4800 bit/s, the first byte 2 ms after the command.
    QTest::newRow("full memory") << Memory::Plain << -1 << false << true << 3460 << 3475;
    // 79 characters of four bytes a row, 6401 bytes: the longest answer there is, 13.34 s.
    QTest::newRow("full memory of four-byte characters")
        << Memory::FourByteCharacters << -1 << false << true << 13335 << 13350;
    // Quiet since 1.73 s: given up at the 120 ticks, as ever.
    QTest::newRow("stops halfway") << Memory::Plain << 830 << false << false << 2000 << 2025;
    QTest::newRow("silent") << Memory::Plain << 0 << false << false << 2000 << 2025;
    // Still arriving at the 120 ticks, quiet from 2.50 s: given up 100 ms later.
    QTest::newRow("stops after the 120 ticks") << Memory::Plain << 1200 << false << false << 2600 << 2615;
    // Bytes without end: given up once the longest answer would have come, 2 s + 13.34 s.
    QTest::newRow("endless") << Memory::Plain << -1 << true << false << 15336 << 15345;
}

// A full memory takes longer than two seconds at 4800 bit/s: an answer still arriving at the
// 120 ticks is read on to its end marker, and lands in the editor and, saved, in the book.
void tst_Transactions::readAtASlowLineSpeed()
{
    QFETCH(Memory, memory);
    QFETCH(int, cutAt);
    QFETCH(bool, endless);
    QFETCH(bool, read);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    TransferRig rig(2, {}, 4800);
    QStringList names, texts, rows;
    DeviceModel::Group group;
    for (int m = 0; m < DeviceModel::kMessages; ++m) {
        // Eight characters of name, 71 of text: all a row holds.
        QString n, t;
        if (memory == Memory::Plain) {
            n = QStringLiteral("Name%1").arg(m + 1, 2, 10, QLatin1Char('0')).leftJustified(8, u'n');
            t = QStringLiteral("Text of message %1 ").arg(m + 1).leftJustified(71, u'.');
        } else {
            const char32_t clef = 0x1D11E, face = 0x1F600 + m;
            n = QString::fromUcs4(&clef, 1).repeated(8);
            t = QString::fromUcs4(&face, 1).repeated(71);
        }
        names << n;
        texts << t;
        rows << n + u'|' + t;
        group.messages << (n + u':' + t).toUtf8();
    }
    rig.device->setGroup(0, group);
    Window1 &w = rig.open();
    QCOMPARE(w.ConnectedText->text(), QStringLiteral("Connected to Lumetta at 4800."));
    const QStringList before = fieldRows(w);
    const QStringList bookBefore = w.book().groupMessages();
    rig.device->faults().readCutAt = cutAt;
    rig.device->faults().endless = endless;
    qint64 commandAt = -1;
    qint64 endAt = -1;
    rig.port.onWrite = [&](const QByteArray &bytes) {
        if (bytes == QByteArray(1, Protocol::kReadCommand))
            commandAt = rig.clock.msecs();
    };
    rig.dialogs.onShow = [&](const FakeDialogs::Shown &) { endAt = rig.clock.msecs(); };

    QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    if (read)
        endAt = rig.clock.msecs();

    QVERIFY2(endAt - commandAt >= minMs && endAt - commandAt <= maxMs, qPrintable(QString::number(endAt - commandAt)));
    QCOMPARE(linkShown(w), linkState(kGreen, "Connected to Lumetta at 4800.", true, true));
    if (!read) {
        QCOMPARE(rig.dialogs.messages(), QStringList{"Error Reading Messages!"});
        QCOMPARE(statusShown(w), QStringLiteral("Reading Messages..."));
        QCOMPARE(fieldRows(w), before);
        QVERIFY(!w.SaveButton->isEnabled());
        return;
    }
    QCOMPARE(rig.dialogs.messages(), QStringList());
    QCOMPARE(statusShown(w), QStringLiteral("Read Successful!"));
    QCOMPARE(fieldRows(w), rows);
    QCOMPARE(w.book().groupMessages(), bookBefore);
    QTest::mouseClick(w.SaveButton, Qt::LeftButton);
    QCOMPARE(w.book().groupMessages().at(0), encodeGroupRecord(QStringLiteral("Group 1"), names, texts));
}

void tst_Transactions::writeFraming_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("shownGroup");
    QTest::addColumn<bool>("menuLeftOver"); // the menu still on from an earlier R-Quill
    QTest::addColumn<int>("menuValueBefore");
    QTest::addColumn<int>("row"); // -1: the button's face
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("last");

    QTest::newRow("kind 0: messages only") << 0 << 2 << false << 0 << -1 << 20
                                           << QByteArray("\x02"
                                                         "01\x03")
                                           << QByteArray("\x02"
                                                         "20\x03");
    QTest::newRow("kind 1, group 10, current group") << 1 << 9 << false << 0 << 0 << 21
                                                     << QByteArray("\x1D"
                                                                   "10Group 10\x03")
                                                     << QByteArray("\x02"
                                                                   "1020\x03");
    QTest::newRow("kind 1, all groups") << 1 << 9 << false << 0 << 1 << 210
                                        << QByteArray("\x1D"
                                                      "01Group 1\x03")
                                        << QByteArray("\x02"
                                                      "1020\x03");
    QTest::newRow("kind 1, face after all groups") << 1 << 0 << false << 1 << -1 << 21
                                                   << QByteArray("\x1D"
                                                                 "01Group 1\x03")
                                                   << QByteArray("\x02"
                                                                 "0120\x03");
    QTest::newRow("kind 3, left-over menu, all groups") << 3 << 3 << true << 0 << 1 << 21
                                                        << QByteArray("\x1D"
                                                                      "00Group 4\x03")
                                                        << QByteArray("\x02"
                                                                      "20\x03");
    QTest::newRow("kind 4, face") << 4 << 0 << false << 0 << -1 << 21
                                  << QByteArray("\x1D"
                                                "00Group 1\x03")
                                  << QByteArray("\x02"
                                                "20\x03");
}

void tst_Transactions::writeFraming()
{
    QFETCH(int, kind);
    QFETCH(int, shownGroup);
    QFETCH(bool, menuLeftOver);
    QFETCH(int, menuValueBefore);
    QFETCH(int, row);
    QFETCH(int, frameCount);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, last);

    TransferRig rig(kind);
    Window1 &w = rig.open();
    QCOMPARE(w.WriteButton->HasMenu(), kind == 1);
    if (menuLeftOver)
        w.WriteButton->setHasMenu(true);
    w.WriteButton->setMenuValue(menuValueBefore);
    QTest::mouseClick(w.GroupButton[shownGroup], Qt::LeftButton);

    pressWrite(w, row);

    const QList<QByteArray> frames = rig.frames();
    QCOMPARE(frames.size(), frameCount);
    QCOMPARE(frames.first(), first);
    QCOMPARE(frames.last(), last);
    QCOMPARE(rig.dialogs.messages(), QStringList());
    QCOMPARE(statusShown(w), QStringLiteral("Write Successful!"));
    QCOMPARE(linkShown(w), linkState(kGreen, DeviceLink::connectStringFor(DeviceKind(kind)) + "38400.", true, true));
    QVERIFY(!w.ProgressWheel1->isVisible());
    QVERIFY(w.StatusTimer->isActive());
    QCOMPARE(w.WriteButton->MenuValue(), row < 0 ? 0 : row);
}

void tst_Transactions::writeSendsTheBookAsStored()
{
    // Fewer than twenty "]" in the record: the missing messages go out empty.
    QStringList book = MessageBook::defaultBook();
    book[4] = QStringLiteral("  Contest  [CQ[CQ TEST][TEST]CQ[] a [ b ]x:y[z:w][€ 5]");
    TransferRig rig(1, book);
    for (int g = 0; g < 10; ++g)
        rig.device->setGroup(g, DeviceModel::Group{"old", QList<QByteArray>(20, "old")});
    Window1 &w = rig.open();
    QTest::mouseClick(w.GroupButton[4], Qt::LeftButton);

    pressWrite(w, 0);

    QCOMPARE(statusShown(w), QStringLiteral("Write Successful!"));
    // Only the group name is trimmed; names and texts go out as stored, colons included.
    QCOMPARE(rig.device->group(4).name, QByteArray("Contest"));
    QList<QByteArray> expected{"CQ:CQ TEST", "TEST", "", " a : b ", "x:y:z:w", "\xE2\x82\xAC 5"};
    expected.resize(20);
    QCOMPARE(rig.device->group(4).messages, expected);
    QCOMPARE(rig.device->group(3).name, QByteArray("old"));
    QCOMPARE(rig.frames().at(3),
             QByteArray("\x02"
                        "0503\x03"));
}

void tst_Transactions::answersAndFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("otherwise");
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<QString>("box");     // empty: none
    QTest::addColumn<QString>("outcome"); // the trace's last entry
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("minMs"); // virtual time from the first frame to the end
    QTest::addColumn<int>("maxMs");

    QTest::newRow("lower-case a") << 2 << QStringList() << "a" << 21 << ""
                                  << "Write Successful!"
                                  << "Write Successful!" << 0 << 200;
    QTest::newRow("A amid noise") << 0 << QStringList() << "\x01?xAy" << 20 << ""
                                  << "Write Successful!"
                                  << "Write Successful!" << 0 << 200;
    // The refusals stay in the answer, so the silent third attempt gives up after one slice.
    QTest::newRow("refused twice, silent once, then acknowledged")
        << 2 << QStringList{"N", "N", "", "A"} << "A" << 24 << ""
        << "Write Successful!"
        << "Write Successful!" << 0 << 200;
    QTest::newRow("failures shared by name and messages")
        << 2 << QStringList{"N", "N", "A", "A", "N", "N", "N", "N"} << "A" << 8 << "Error Writing Messages!"
        << "Error Writing Messages!"
        << "Writing Messages..." << 0 << 200;
    QTest::newRow("silent to the group name") << 3 << QStringList() << "" << 6 << "Error Writing Group Name!"
                                              << "RESPONSE: "
                                              << "Writing Messages..." << 6 * 500 << 6 * 540;
    QTest::newRow("silent to the messages") << 0 << QStringList{"A", "A"} << "" << 8 << "Error Writing Messages!"
                                            << "Error Writing Messages!"
                                            << "Writing Messages..." << 6 * 500 << 6 * 540;
}

void tst_Transactions::answersAndFailures()
{
    QFETCH(int, kind);
    QFETCH(QStringList, answers);
    QFETCH(QString, otherwise);
    QFETCH(int, frameCount);
    QFETCH(QString, box);
    QFETCH(QString, outcome);
    QFETCH(QString, status);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    TransferRig rig(kind);
    Window1 &w = rig.open();
    w.Trace->setChecked(true);
    scriptAnswers(rig, answers, otherwise);
    qint64 firstFrameAt = -1;
    auto answer = rig.port.onWrite;
    rig.port.onWrite = [&](const QByteArray &bytes) {
        if (firstFrameAt < 0 && bytes.at(0) != 0x07)
            firstFrameAt = rig.clock.msecs();
        answer(bytes);
    };

    pressWrite(w, -1);

    QCOMPARE(rig.frames().size(), frameCount);
    QCOMPARE(rig.dialogs.messages(), box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(rig.traceEntries().last(), outcome);
    QCOMPARE(statusShown(w), status);
    QCOMPARE(linkShown(w), linkState(kGreen, DeviceLink::connectStringFor(DeviceKind(kind)) + "38400.", true, true));
    const qint64 took = rig.clock.msecs() - firstFrameAt;
    QVERIFY2(took >= minMs && took <= maxMs, qPrintable(QString::number(took)));
}

void tst_Transactions::answerInPieces_data()
{
    QTest::addColumn<QList<int>>("atMs"); // from the start of the wait for the answer
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("refused");      // the frame (from 0) whose answer has "N" for "A"; -1: none
    QTest::addColumn<QString>("response"); // the first answer as the trace shows it
    QTest::addColumn<int>("waitMs");       // each message's wait for its answer

    // Waking at the first byte would take "\r" for the whole answer, a refusal, and send the
    // frame again; its "A" would then count for the frame after, and so on to the end.
    QTest::newRow("\\r and A 1 ms apart") << QList<int>{1, 2} << QList<QByteArray>{"\r", "A"} << -1 << "\rA" << 5;
    QTest::newRow("a noise byte, then A") << QList<int>{1, 4} << QList<QByteArray>{"\x7f", "A"} << -1
                                          << "\x7f"
                                             "A"
                                          << 5;
    QTest::newRow("A at the end of the 5 ms") << QList<int>{5} << QList<QByteArray>{"A"} << -1 << "A" << 5;
    // Not there when the first round looks: the second one reads it.
    QTest::newRow("A just after the 5 ms") << QList<int>{6} << QList<QByteArray>{"A"} << -1 << "A" << 10;
    QTest::newRow("a refusal among split answers")
        << QList<int>{1, 3} << QList<QByteArray>{"\r", "A"} << 2 << "\rA" << 5;
}

// The wait for an acknowledgement lets events run for the whole 5 ms before it reads, so an
// answer arriving in pieces within them is judged whole: every frame goes out once (the
// refused one twice, one after the other), and the write ends well.
void tst_Transactions::answerInPieces()
{
    QFETCH(QList<int>, atMs);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, refused);
    QFETCH(QString, response);
    QFETCH(int, waitMs);

    TransferRig rig(2);
    Window1 &w = rig.open();
    w.Trace->setChecked(true);
    scriptTimedAnswers(rig, atMs, pieces, refused);
    // How long each message waited for its answer: from its last byte out to the next write.
    QList<qint64> waits;
    qint64 sentAt = -1;
    auto answer = rig.port.onSent;
    rig.port.onSent = [&] {
        sentAt = rig.clock.msecs();
        answer();
    };
    auto groupName = rig.port.onWrite;
    rig.port.onWrite = [&](const QByteArray &bytes) {
        if (sentAt >= 0)
            waits << rig.clock.msecs() - sentAt;
        sentAt = -1;
        groupName(bytes);
    };

    pressWrite(w, -1);

    QCOMPARE(rig.dialogs.messages(), QStringList());
    QCOMPARE(statusShown(w), QStringLiteral("Write Successful!"));
    QList<QByteArray> expected{QByteArray("\x1D"
                                          "00Group 1\x03")};
    for (int m = 1; m <= 20; ++m) {
        const QByteArray payload = m == 1 ? "Message1:" + kExample.toUtf8() : QByteArray();
        expected << "\x02" + QByteArray::number(m).rightJustified(2, '0') + payload + "\x03";
    }
    if (refused >= 0)
        expected.insert(refused, expected.at(refused));
    QCOMPARE(rig.frames(), expected);
    // The answer's CR breaks the trace window's line, as any CR in its text does.
    const QString trace = w.trace().window()->text();
    QVERIFY2(trace.startsWith(QStringLiteral("WRITE: <0x1D>00Group 1<0x03>\nRESPONSE: ")
                              + QString(response).replace(u'\r', u'\n') + u'\n'),
             qPrintable(trace.left(80)));
    QCOMPARE(trace.count(QStringLiteral("RESPONSE: ")), expected.size());
    QVERIFY(trace.endsWith(QStringLiteral("Write Successful!\n")));
    QCOMPARE(waits.size(), expected.size() - 2); // every message's but the last
    QCOMPARE(waits, QList<qint64>(waits.size(), waitMs));
}

void tst_Transactions::deviceAnsweringInPieces_data()
{
    // A group-name frame is not waited for until sent: at 38400 bit/s its answer starts some
    // 3.4 ms into the wait, so its last byte must come within 1.6 ms to be read whole.
    QTest::addColumn<QByteArray>("ackBytes");
    QTest::addColumn<int>("gapUs");
    QTest::addColumn<bool>("refuseOne"); // the device refuses message 5 of group 3 once

    QTest::newRow("\\r, then A 1.5 ms later") << QByteArray("\rA") << 1500 << false;
    QTest::newRow("noise, then A 1.6 ms later") << QByteArray("\x10\x7f"
                                                              "A")
                                                << 800 << false;
    QTest::newRow("a refusal among them") << QByteArray("\rA") << 1500 << true;
}

// "Write All Groups" to a simulated R-Quill whose answers come one byte at a time: each of the
// 210 frames is sent once (the refused one twice in a row), and the device holds the book.
void tst_Transactions::deviceAnsweringInPieces()
{
    QFETCH(QByteArray, ackBytes);
    QFETCH(int, gapUs);
    QFETCH(bool, refuseOne);

    TransferRig rig(1);
    for (int g = 0; g < 10; ++g)
        rig.device->setGroup(g, DeviceModel::Group{"old", QList<QByteArray>(20, "old")});
    Window1 &w = rig.open();
    rig.device->faults().ackBytes = ackBytes;
    rig.device->faults().ackGapUs = gapUs;
    const QByteArray refusedFrame("\x02"
                                  "0305\x03");
    if (refuseOne) {
        rig.device->setFrameLogger([&](DeviceModel::Direction direction, const QByteArray &bytes) {
            if (direction == DeviceModel::Direction::FromHost && bytes == refusedFrame
                && rig.device->faults().nakFirst == 0)
                rig.device->faults().nakFirst = 1; // this one
        });
    }

    pressWrite(w, 1);

    QCOMPARE(rig.dialogs.messages(), QStringList());
    QCOMPARE(statusShown(w), QStringLiteral("Write Successful!"));
    QList<QByteArray> expected;
    for (int g = 0; g < 10; ++g) {
        const QByteArray group = QByteArray::number(g + 1).rightJustified(2, '0');
        expected << "\x1D" + group + "Group " + QByteArray::number(g + 1) + "\x03";
        for (int m = 1; m <= 20; ++m) {
            const QByteArray payload = g == 0 && m == 1 ? "Message1:" + kExample.toUtf8() : QByteArray();
            expected << "\x02" + group + QByteArray::number(m).rightJustified(2, '0') + payload + "\x03";
        }
    }
    if (refuseOne)
        expected.insert(expected.indexOf(refusedFrame), refusedFrame);
    QCOMPARE(rig.frames(), expected);
    for (int g = 0; g < 10; ++g) {
        QCOMPARE(rig.device->group(g).name, "Group " + QByteArray::number(g + 1));
        QCOMPARE(rig.device->group(g).messages.at(1), QByteArray());
    }
    QCOMPARE(rig.device->framesStored(), 210);
}

void tst_Transactions::groupNameRefusedSixTimes()
{
    TransferRig rig(1);
    Window1 &w = rig.open();
    w.Trace->setChecked(true);
    scriptAnswers(rig, {}, QStringLiteral("N"));
    QList<qint64> sentAt;
    auto answer = rig.port.onWrite;
    rig.port.onWrite = [&](const QByteArray &bytes) {
        if (bytes.at(0) == 0x1D)
            sentAt << rig.clock.msecs();
        answer(bytes);
    };

    pressWrite(w, 0);

    QCOMPARE(rig.frames(),
             QList<QByteArray>(6,
                               QByteArray("\x1D"
                                          "01Group 1\x03")));
    // The answer is kept between attempts, so after the first refusal each attempt waits
    // no longer than one 5 ms slice.
    for (int i = 2; i < sentAt.size(); ++i)
        QVERIFY2(sentAt.at(i) - sentAt.at(i - 1) <= 5, qPrintable(QString::number(sentAt.at(i) - sentAt.at(i - 1))));
    QStringList expected;
    for (int i = 1; i <= 6; ++i)
        expected << "WRITE: <0x1D>01Group 1<0x03>"
                 << "RESPONSE: " + QString(i, QLatin1Char('N'));
    QCOMPARE(rig.traceEntries(), expected); // no outcome entry
    QCOMPARE(rig.dialogs.messages(), QStringList{"Error Writing Group Name!"});
    QCOMPARE(statusShown(w), QStringLiteral("Writing Messages..."));
    QCOMPARE(linkShown(w), linkState(kGreen, "Connected to R-Quill at 38400.", true, true));
}

void tst_Transactions::allGroupsWithGroup4Failing()
{
    TransferRig rig(1);
    for (int g = 0; g < 10; ++g)
        rig.device->setGroup(g, DeviceModel::Group{"old", QList<QByteArray>(20, "old")});
    // From the fifth message of group 4 on, the device refuses everything.
    rig.device->setFrameLogger([&](DeviceModel::Direction direction, const QByteArray &bytes) {
        if (direction == DeviceModel::Direction::FromHost
            && bytes.startsWith("\x02"
                                "0405"))
            rig.device->faults().nakAlways = true;
    });
    Window1 &w = rig.open();
    pressWrite(w, 1);

    QCOMPARE(rig.dialogs.messages(), QStringList{"Error Writing Messages!"});
    const QList<QByteArray> empty(20);
    QList<QByteArray> group1 = empty;
    group1[0] = "Message1:" + kExample.toUtf8();
    QCOMPARE(rig.device->group(0).messages, group1);
    for (int g = 0; g < 4; ++g)
        QCOMPARE(rig.device->group(g).name, QByteArray("Group ") + QByteArray::number(g + 1));
    QCOMPARE(rig.device->group(1).messages, empty);
    QCOMPARE(rig.device->group(2).messages, empty);
    QCOMPARE(rig.device->group(3).messages.mid(0, 4), empty.mid(0, 4));
    QCOMPARE(rig.device->group(3).messages.mid(4), QList<QByteArray>(16, "old"));
    for (int g = 4; g < 10; ++g) {
        QCOMPARE(rig.device->group(g).name, QByteArray("old"));
        QCOMPARE(rig.device->group(g).messages, QList<QByteArray>(20, "old"));
    }
    // Four messages of group 4 acknowledged, then six refusals of its fifth.
    QCOMPARE(rig.frames().size(), 3 * 21 + 1 + 4 + 6);
}

void tst_Transactions::saveQuestion_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("firstFrame"); // empty: nothing sent
    QTest::addColumn<bool>("saveEnabledAfter");
    QTest::addColumn<QString>("stored"); // message 1 text in the settings file afterwards

    QTest::newRow("Save") << Answer::Save
                          << QByteArray("\x1D"
                                        "00Group 1\x03")
                          << false << "edited";
    QTest::newRow("Don't Save") << Answer::DontSave
                                << QByteArray("\x1D"
                                              "00Group 1\x03")
                                << false << QString();
    QTest::newRow("Cancel") << Answer::Cancel << QByteArray() << true << QString();
}

void tst_Transactions::saveQuestion()
{
    QFETCH(Answer, answer);
    QFETCH(QByteArray, firstFrame);
    QFETCH(bool, saveEnabledAfter);
    QFETCH(QString, stored);

    TransferRig rig(2);
    Window1 &w = rig.open();
    w.Message[0]->selectAll();
    QTest::keyClicks(w.Message[0], QStringLiteral("edited"));
    QVERIFY(w.SaveButton->isEnabled());
    rig.dialogs.answer(answer);

    pressWrite(w, -1);

    QCOMPARE(rig.dialogs.questions(), QStringList{"Do you want to save changes to this group before writing?"});
    QCOMPARE(w.SaveButton->isEnabled(), saveEnabledAfter);
    QCOMPARE(w.Message[0]->text(), QStringLiteral("edited")); // the edits stay visible
    if (firstFrame.isEmpty()) {
        QCOMPARE(rig.port.written(), QByteArray()); // not even a probe
        QCOMPARE(statusShown(w), QStringLiteral("(hidden)"));
        QVERIFY(w.WriteButton->isEnabled() && w.ReadButton->isEnabled());
        QVERIFY(!w.link().exchangeRunning());
        return;
    }
    const QList<QByteArray> frames = rig.frames();
    QCOMPARE(frames.first(), firstFrame);
    const QByteArray sent = stored.isEmpty() ? "Message1:" + kExample.toUtf8() : "Message1:" + stored.toUtf8();
    QCOMPARE(frames.at(1),
             QByteArray("\x02"
                        "01"
                        + sent + "\x03"));
    QCOMPARE(statusShown(w), QStringLiteral("Write Successful!"));
    plist settings(rig.settingsFile());
    QStringList book;
    settings.root->GetList(QStringLiteral("GroupMessages"), book, 0);
    QCOMPARE(book.value(0).contains(QStringLiteral("[edited]")), !stored.isEmpty());
}

void tst_Transactions::deviceGoneMidTransfer_data()
{
    QTest::addColumn<int>("writeRow");         // -1: a read
    QTest::addColumn<QByteArray>("vanishAt");  // the frame after which the port goes; empty: mid-answer
    QTest::addColumn<bool>("eventsDuringBox"); // the loss is announced while the box is up
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("frames");

    QTest::newRow("read") << -1 << QByteArray() << false << "Error Reading Messages!" << 0;
    QTest::newRow("read, announced during the box") << -1 << QByteArray() << true << "Error Reading Messages!" << 0;
    QTest::newRow("write, group name") << 1
                                       << QByteArray("\x1D"
                                                     "01")
                                       << true << "Error Writing Group Name!" << 1;
    QTest::newRow("write, messages") << 1
                                     << QByteArray("\x02"
                                                   "0210")
                                     << false << "Error Writing Messages!" << 21 + 1 + 10;
    QTest::newRow("write, messages, announced during the box") << 1
                                                               << QByteArray("\x02"
                                                                             "0210")
                                                               << true << "Error Writing Messages!" << 21 + 1 + 10;
    // Gone during the transfer's own probe: the transfer has no box for that, so the link
    // tells of the loss.
    QTest::newRow("during the probe") << 0 << QByteArray("\x07") << true
                                      << ConnectionControl::lostPortMessage("ttyUSB0") << 0;
}

// A port that goes away in the middle of a transfer is told of once: in the transfer's own
// error box, with the system's reason as its detail.
void tst_Transactions::deviceGoneMidTransfer()
{
    QFETCH(int, writeRow);
    QFETCH(QByteArray, vanishAt);
    QFETCH(bool, eventsDuringBox);
    QFETCH(QString, message);
    QFETCH(int, frames);

    TransferRig rig(1);
    Window1 &w = rig.open();
    const QStringList fieldsBefore = fieldRows(w);
    const QStringList bookBefore = w.book().groupMessages();
    const QString reason = QStringLiteral("Input/output error");
    if (vanishAt.isEmpty()) {
        rig.device->faults().readCutAt = 30;
        rig.device->faults().dropAtCut = true;
    } else {
        rig.port.onWrite = [&](const QByteArray &bytes) {
            if (bytes.startsWith(vanishAt))
                rig.port.vanish(reason);
        };
    }
    if (eventsDuringBox)
        rig.dialogs.onShow = [](const FakeDialogs::Shown &) { QCoreApplication::processEvents(); };
    qint64 boxAfter = -1;
    const qint64 start = rig.clock.msecs();
    auto onShow = rig.dialogs.onShow;
    rig.dialogs.onShow = [&](const FakeDialogs::Shown &shown) {
        boxAfter = rig.clock.msecs() - start;
        if (onShow)
            onShow(shown);
    };

    if (writeRow < 0)
        QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    else
        pressWrite(w, writeRow);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(); // whatever the link still has to say

    QCOMPARE(rig.dialogs.messages(), QStringList{message});
    QCOMPARE(rig.dialogs.log().constLast().detail, reason);
    QCOMPARE(linkShown(w), linkState(kRed, "Connection Failed.", false, false));
    QCOMPARE(fieldRows(w), fieldsBefore);
    QCOMPARE(w.book().groupMessages(), bookBefore);
    QVERIFY(!w.ProgressWheel1->isVisible());
    QVERIFY(!w.link().exchangeRunning());
    QCOMPARE(rig.frames().size(), frames); // given up at once, no retries
    if (frames > 0 || writeRow < 0)
        QVERIFY2(boxAfter >= 0 && boxAfter < 500, qPrintable(QString::number(boxAfter))); // not left waiting
}

void tst_Transactions::noDevice_data()
{
    QTest::addColumn<bool>("write");
    QTest::newRow("read") << false;
    QTest::newRow("write") << true;
}

void tst_Transactions::noDevice()
{
    QFETCH(bool, write);
    TransferRig rig(1);
    Window1 &w = rig.open();
    w.Trace->setChecked(true);
    rig.device->faults().silent = true;
    QString duringProbe;
    rig.clock.soon([&] { duringProbe = statusShown(w) + (w.ProgressWheel1->isVisible() ? " (wheel)" : ""); });
    const qint64 start = rig.clock.msecs();

    if (write)
        pressWrite(w, 0);
    else
        QTest::mouseClick(w.ReadButton, Qt::LeftButton);

    QCOMPARE(duringProbe, QStringLiteral("Checking Connection... (wheel)"));
    QVERIFY(rig.clock.msecs() - start > 3500); // two passes over the four speeds
    QCOMPARE(statusShown(w), QStringLiteral("Connection Failed!"));
    QCOMPARE(linkShown(w), linkState(kRed, "Connection Failed.", false, false));
    QVERIFY(!w.ProgressWheel1->isVisible());
    QVERIFY(w.StatusTimer->isActive());
    QCOMPARE(rig.frames(), QList<QByteArray>());
    QVERIFY(rig.port.written().count('\x05') == 0);
    QCOMPARE(rig.dialogs.messages(), QStringList());
    QVERIFY(!w.trace().window()); // a probe writes no trace
}

void tst_Transactions::traceWindowLifetime()
{
    TransferRig rig(2);
    holdTheDefaultGroup(rig);
    Window1 &w = rig.open();

    // Off: no window, no entries.
    QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    QVERIFY(!w.trace().window());

    // A probe alone writes nothing, even with the trace on.
    w.Trace->setChecked(true);
    QTest::mouseClick(w.ReConnectButton, Qt::LeftButton);
    QVERIFY(!w.trace().window());

    QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    QPointer<TraceWindow> first = w.trace().window();
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->windowTitle(), QStringLiteral("Trace Output"));
    pressWrite(w, -1);
    QCOMPARE(w.trace().window(), first.data()); // one window, entries following on
    QCOMPARE(rig.traceEntries().size(), 3 + 2 * 21 + 1);

    // Closed by the user: the next transfer starts a fresh, empty one.
    first->close();
    QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    QVERIFY(w.trace().window() && w.trace().window() != first.data());
    QCOMPARE(rig.traceEntries().size(), 3);
    QTRY_VERIFY(!first);

    // Unticked in the middle of a write: nothing from that moment on.
    rig.device->setFrameLogger([&](DeviceModel::Direction direction, const QByteArray &bytes) {
        if (direction == DeviceModel::Direction::FromHost
            && bytes.startsWith("\x02"
                                "05"))
            w.Trace->setChecked(false);
    });
    pressWrite(w, -1);
    const QStringList entries = rig.traceEntries();
    QCOMPARE(entries.size(), 3 + 2 * 5 + 1);
    QCOMPARE(entries.last(), QStringLiteral("WRITE: <0x02>05<0x03>"));
}

void tst_Transactions::traceScrolling()
{
    TransferRig rig(2);
    holdTheDefaultGroup(rig);
    Window1 &w = rig.open();
    w.Trace->setChecked(true);

    pressWrite(w, -1);
    QScrollBar *bar = w.trace().window()->TextArea1->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum()); // the write's outcome is in view
    bar->setValue(0);
    // The first write's status timer must not hide this one's status while it runs.
    QVERIFY(w.StatusTimer->isActive());
    bool timerOff = false;
    rig.clock.soon([&] { timerOff = !w.StatusTimer->isActive(); });
    pressWrite(w, -1);
    QVERIFY(timerOff);
    QCOMPARE(bar->value(), bar->maximum());

    const int before = bar->value();
    QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    QCOMPARE(rig.traceEntries().last(), QStringLiteral("Read Successful!"));
    QVERIFY(bar->maximum() > before);
    QCOMPARE(bar->value(), before); // the read's entries leave the view where it is
}

void tst_Transactions::oneExchangeAtATime()
{
    TransferRig rig(1);
    holdTheDefaultGroup(rig);
    Window1 &w = rig.open();
    rig.device->faults().answerDelayMs = 300;

    // During a read: both buttons off, and a write or read that comes anyway is not run.
    bool offDuringRead = false;
    rig.port.onWrite = [&](const QByteArray &bytes) {
        if (bytes != QByteArray(1, 0x05))
            return;
        rig.clock.at(rig.clock.msecs() + 100, [&] {
            offDuringRead = !w.ReadButton->isEnabled() && !w.WriteButton->isEnabled();
            w.WriteButton->chooseRow(1);
            QTest::mouseClick(w.ReadButton, Qt::LeftButton);
        });
    };
    QTest::mouseClick(w.ReadButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(offDuringRead);
    QCOMPARE(rig.port.written().count('\x05'), 1);
    QCOMPARE(rig.frames(), QList<QByteArray>());
    QCOMPARE(statusShown(w), QStringLiteral("Read Successful!"));

    // ReConnect during a write runs once the write has ended.
    rig.port.clearWritten();
    rig.device->faults().answerDelayMs = 0;
    rig.port.onWrite = [&](const QByteArray &bytes) {
        if (bytes.startsWith("\x02"
                             "0110"))
            QTest::mouseClick(w.ReConnectButton, Qt::LeftButton);
    };
    pressWrite(w, 0);
    QCOMPARE(rig.port.written().count('\x07'), 1); // only the write's own probe so far
    QCOMPARE(statusShown(w), QStringLiteral("Write Successful!"));
    QTRY_COMPARE(rig.port.written().count('\x07'), 2);
    QVERIFY(rig.port.written().endsWith("\x02"
                                        "0120\x03"
                                        "\x07"));
    QCOMPARE(linkShown(w), linkState(kGreen, "Connected to R-Quill at 38400.", true, true));
}

void tst_Transactions::closeDuringATransferWaitsForItsEnd()
{
    TransferRig rig(1);
    Window1 &w = rig.open();
    int quits = 0;
    connect(&w, &Window1::quitRequested, this, [&] { ++quits; });
    bool closed = true;
    int quitsDuringWrite = -1;
    rig.device->setFrameLogger([&](DeviceModel::Direction direction, const QByteArray &bytes) {
        if (direction == DeviceModel::Direction::FromHost
            && bytes.startsWith("\x02"
                                "0301"))
            rig.clock.soon([&] { closed = w.close(); });
        if (direction == DeviceModel::Direction::FromHost
            && bytes.startsWith("\x02"
                                "1020"))
            quitsDuringWrite = quits;
    });

    pressWrite(w, 1);

    QVERIFY(!closed);
    QVERIFY(w.connection().quitting());
    QVERIFY(w.shutdownWindow() && w.shutdownWindow()->isVisible());
    QCOMPARE(quitsDuringWrite, 0);
    QCOMPARE(rig.dialogs.messages(), QStringList());
    QCOMPARE(rig.device->group(9).name, QByteArray("Group 10")); // written to the end
    QCOMPARE(rig.frames().size(), 210);
    QTRY_VERIFY(quits >= 1);
}

QTEST_MAIN(tst_Transactions)
#include "tst_transactions.moc"
