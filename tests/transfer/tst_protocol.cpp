/*
 * Qt Test cases for the transfer protocol's pure functions: building message and group-name
 * frames, judging acknowledgements, splitting a read answer into name/text rows, the time limits
 * of a read, and the text helpers of the trace. Most test slots pair with a _data slot whose rows
 * QFETCH reads; the test calls one Protocol or TraceText function per row and compares the result.
 * No state is shared between tests, and QTEST_APPLESS_MAIN runs them without an application
 * object.
 */
#include "transfer/Protocol.h"
#include "transfer/TraceText.h"

#include <QRandomGenerator>
#include <QTest>

using Protocol::Row;

class tst_Protocol : public QObject
{
    Q_OBJECT

private slots:
    void messageFrame_data();
    void messageFrame();
    void groupNameFrame_data();
    void groupNameFrame();
    void acknowledgement_data();
    void acknowledgement();
    void parseReadAnswer_data();
    void parseReadAnswer();
    void readRowWrittenBackIsTheLineRead();
    void readAnswerCap_data();
    void readAnswerCap();
    void readGoesOnPastLimit_data();
    void readGoesOnPastLimit();
    void hex2_data();
    void hex2();
    void escaped_data();
    void escaped();
};

void tst_Protocol::messageFrame_data()
{
    // Group and message are zero-based indices here; the frames show them one-based as two decimal
    // digits.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("frame");

    // Kind 0 sends no group field, so group 4 is ignored: message 0 becomes "01", and name and
    // text are joined by a colon between the 0x02 start and 0x03 end bytes.
    QTest::newRow("kind 0: number only") << 0 << 4 << 0 << "CQ"
                                         << "CQ TEST"
                                         << QByteArray("\x02"
                                                       "01CQ:CQ TEST\x03");
    // Message index 19 becomes "20"; with empty name and text only the number is left.
    QTest::newRow("kind 0: last message") << 0 << 0 << 19 << ""
                                          << ""
                                          << QByteArray("\x02"
                                                        "20\x03");
    // Kind 1 puts the group before the message: group 9 gives "10" and message 19 gives "20", so
    // the frame holds "1020". An empty name adds no colon.
    QTest::newRow("kind 1: group then message") << 1 << 9 << 19 << ""
                                                << "TEST"
                                                << QByteArray("\x02"
                                                              "1020TEST\x03");
    QTest::newRow("kind 1: first group") << 1 << 0 << 0 << "N"
                                         << "T"
                                         << QByteArray("\x02"
                                                       "0101N:T\x03");
    // Kind 3 leaves out the group even when one is given, so group 7 does not appear in the frame.
    QTest::newRow("kind 3: no group field") << 3 << 7 << 2 << ""
                                            << "x"
                                            << QByteArray("\x02"
                                                          "03x\x03");
    // A name is only sent together with text; alone it is dropped, leaving just "06".
    QTest::newRow("name without text sends nothing") << 2 << 0 << 5 << "CQ"
                                                     << ""
                                                     << QByteArray("\x02"
                                                                   "06\x03");
    // Unlike the group name, a message's name and text keep their blanks, and colons in the text
    // go out unchanged.
    QTest::newRow("blanks and colons kept") << 4 << 0 << 0 << " a "
                                            << " b:c "
                                            << QByteArray("\x02"
                                                          "01 a : b:c \x03");
    QTest::newRow("text as UTF-8") << 0 << 0 << 0 << ""
                                   << QString::fromUtf8("\xE2\x82\xAC"
                                                        "5")
                                   << QByteArray("\x02"
                                                 "01\xE2\x82\xAC"
                                                 "5\x03");
}

void tst_Protocol::messageFrame()
{
    QFETCH(int, kind);
    QFETCH(int, group);
    QFETCH(int, message);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QByteArray, frame);
    // The int column is cast back to DeviceKind because the test data stores kinds as plain ints.
    QCOMPARE(Protocol::messageFrame(DeviceKind(kind), group, message, name, text), frame);
    // Twenty messages, and a group name for every kind but the generic one.
    QCOMPARE(Protocol::commandsPerGroup(DeviceKind(kind)), kind == 0 ? 20 : 21);
}

void tst_Protocol::groupNameFrame_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("frame");

    // Group-name frames start with 0x1D instead of 0x02, and the name is trimmed of blanks and
    // tabs; kind 1 numbers group 9 as "10".
    QTest::newRow("kind 1 group 10, trimmed") << 1 << 9 << "  Contest \t"
                                              << QByteArray("\x1D"
                                                            "10Contest\x03");
    QTest::newRow("kind 1 group 1") << 1 << 0 << "A B"
                                    << QByteArray("\x1D"
                                                  "01A B\x03");
    // Kinds other than 1 always send "00" as the group number, whatever group is given.
    QTest::newRow("kind 2 uses 00") << 2 << 5 << "Net"
                                    << QByteArray("\x1D"
                                                  "00Net\x03");
    QTest::newRow("kind 4 empty name") << 4 << 0 << ""
                                       << QByteArray("\x1D"
                                                     "00\x03");
}

void tst_Protocol::groupNameFrame()
{
    QFETCH(int, kind);
    QFETCH(int, group);
    QFETCH(QString, name);
    QFETCH(QByteArray, frame);
    // Every row uses a kind with a group-name command, which matches commandsPerGroup returning 21
    // for these kinds.
    QVERIFY(Protocol::hasGroupNameCommand(DeviceKind(kind)));
    QCOMPARE(Protocol::groupNameFrame(DeviceKind(kind), group, name), frame);
}

void tst_Protocol::acknowledgement_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("A") << "A" << true;
    QTest::newRow("lower case") << "a" << true;
    // An "A" anywhere in the answer counts, in either case, even among noise bytes.
    QTest::newRow("inside noise") << "\x01xyzAq" << true;
    QTest::newRow("N") << "N" << false;
    QTest::newRow("silence") << "" << false;
}

void tst_Protocol::acknowledgement()
{
    QFETCH(QString, answer);
    QFETCH(bool, acknowledged);
    QCOMPARE(Protocol::isAcknowledged(answer), acknowledged);
}

void tst_Protocol::parseReadAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<Row>>("expectedFirstRows");

    // A line without a colon is all text, and lines missing from the answer come back as empty
    // rows.
    QTest::newRow("name and text; no name") << QStringLiteral("\x02"
                                                              "01AB:HELLO\n02CQ\n03TEST\x03")
                                            << QList<Row>{{"AB", "HELLO"}, {"", "CQ"}, {"", "TEST"}, {"", ""}};
    // The text runs to the end of the line, colons and all.
    QTest::newRow("a time") << QStringLiteral("\x02"
                                              "01Time:10:30 start\x03")
                            << QList<Row>{{"Time", "10:30 start"}};
    QTest::newRow("an address") << QStringLiteral("\x02"
                                                  "01URL:http://x.org:8080/a\x03")
                                << QList<Row>{{"URL", "http://x.org:8080/a"}};
    QTest::newRow("hours") << QStringLiteral("\x02"
                                             "01\n02Open:9:00-17:00 Mon:Fri\x03")
                           << QList<Row>{{"", ""}, {"Open", "9:00-17:00 Mon:Fri"}};
    QTest::newRow("second colon stays in the text") << QStringLiteral("\x02"
                                                                      "05N:A:B\x03")
                                                    << QList<Row>{{"N", "A:B"}};
    // No name before the colon, nothing after it, or more than a name may hold: all text.
    QTest::newRow("nothing before the colon") << QStringLiteral("\x02"
                                                                "01:-)\n02:CQ\x03")
                                              << QList<Row>{{"", ":-)"}, {"", ":CQ"}};
    QTest::newRow("nothing after the colon") << QStringLiteral("\x02"
                                                               "01TODO:\x03")
                                             << QList<Row>{{"", "TODO:"}};
    // The colon comes after more characters than a name may hold, so the whole line stays text.
    QTest::newRow("too long for a name") << QStringLiteral("\x02"
                                                           "01Meeting at noon: bring the documents\x03")
                                         << QList<Row>{{"", "Meeting at noon: bring the documents"}};
    // Message 1 takes a name of 10 characters, the others one of 8.
    QTest::newRow("names at their limits")
        << QStringLiteral("\x02"
                          "01ABCDEFGHIJ:one\n02ABCDEFGH:two\n"
                          "03ABCDEFGHI:three\n04ABCDEFGHIJK:four\x03")
        << QList<Row>{{"ABCDEFGHIJ", "one"}, {"ABCDEFGH", "two"}, {"", "ABCDEFGHI:three"}, {"", "ABCDEFGHIJK:four"}};
    // The line after its number is "NAME:" plus 75 characters, 80 in all, and it still splits
    // normally.
    QTest::newRow("a line of 80 characters") << QStringLiteral("\x02"
                                                               "01NAME:")
            + QString(75, u'x')
            + QStringLiteral("\x03") << QList<Row>{{"NAME", QString(75, u'x')}};
    // Without any lines every row is empty; the loop in parseReadAnswer checks the rows beyond
    // these two.
    QTest::newRow("only the end marker") << QStringLiteral("\x03") << QList<Row>{{"", ""}, {"", ""}};
    // The first two characters of each line are taken as its number, even when they are not
    // digits: "1" leaves nothing, and "2:x" loses "2:" and leaves "x".
    QTest::newRow("short line") << QStringLiteral("\x02"
                                                  "1\n2:x\x03")
                                << QList<Row>{{"", ""}, {"", "x"}};
    QTest::newRow("other control characters stay") << QStringLiteral("\x02"
                                                                     "01a\tb\x03")
                                                   << QList<Row>{{"", "a\tb"}};
    // The parser drops one leading character for the start marker and two for the number, by
    // position alone: in "zz\x0201X" the characters "z", "z" and 0x02 are dropped, so the text is
    // "01X".
    QTest::newRow("waiting bytes shift into line 1") << QStringLiteral("zz\x02"
                                                                       "01X\x03")
                                                     << QList<Row>{{"", "01X"}};
    // Characters are counted as code points, not UTF-16 units. The first emoji fills the
    // start-marker slot, and the second emoji with "1" fills the number, which leaves "N:T".
    QTest::newRow("non-BMP characters count as one") << QString::fromUtf8("\xF0\x9F\x98\x80"
                                                                          "\xF0\x9F\x98\x80"
                                                                          "1N:T\x03")
                                                     << QList<Row>{{"N", "T"}};
}

void tst_Protocol::parseReadAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QList<Row>, expectedFirstRows);
    const QList<Row> rows = Protocol::parseReadAnswer(answer);
    // The parse gives twenty rows whatever the answer holds, so every row index below is in range.
    QCOMPARE(rows.size(), 20);
    QCOMPARE(rows.mid(0, expectedFirstRows.size()), expectedFirstRows);
    for (qsizetype r = expectedFirstRows.size(); r < rows.size(); ++r)
        QCOMPARE(rows.at(r), Row{});
}

// Whatever a line holds, the row it gives goes back out as the very same bytes.
void tst_Protocol::readRowWrittenBackIsTheLineRead()
{
    const QString alphabet = QStringLiteral("ab :-/0");
    // A fixed seed makes the 5000 random cases the same on every run.
    QRandomGenerator random(20261213);
    for (int i = 0; i < 5000; ++i) {
        QString content;
        // Up to 13 characters from an alphabet rich in colons and blanks, the characters that
        // decide where a name ends.
        for (int n = int(random.bounded(14)); n > 0; --n)
            content += alphabet.at(random.bounded(int(alphabet.size())));
        // Only the chosen row carries the content; every other line is just its number, so nothing
        // from them can leak into that row.
        const int row = int(random.bounded(BookRules::kMessageCount));
        QString answer = QStringLiteral("\x02");
        for (int r = 0; r < BookRules::kMessageCount; ++r)
            answer += QStringLiteral("%1%2\n").arg(r + 1, 2, 10, QLatin1Char('0')).arg(r == row ? content : QString());
        // The last LF is replaced by the end marker, so the answer is framed like a real one.
        answer.back() = QChar(Protocol::kEnd);
        const Row parsed = Protocol::parseReadAnswer(answer).at(row);
        // The parsed name must respect that row's own limit, which differs between message 1 and
        // the others.
        QVERIFY2(parsed.name.size() <= BookRules::messageNameMaxChars(row), qPrintable(content));
        // messagePayload rebuilds the line from name and text; getting the content back shows that
        // the split neither loses nor adds a character.
        QCOMPARE(Protocol::messagePayload(parsed.name, parsed.text), content);
    }
}

void tst_Protocol::readAnswerCap_data()
{
    QTest::addColumn<double>("baud");
    QTest::addColumn<qint64>("capMs");
    // 6401 bytes at ten bits each, rounded up, after the 2000 ms of the 120 ticks.
    QTest::newRow("38400") << 38400.0 << qint64(2000 + 1667);
    QTest::newRow("19200") << 19200.0 << qint64(2000 + 3334);
    QTest::newRow("9600") << 9600.0 << qint64(2000 + 6668);
    QTest::newRow("4800") << 4800.0 << qint64(2000 + 13336);
    // A speed of 0 is treated as the slowest one, 4800.
    QTest::newRow("unknown speed: the slowest") << 0.0 << qint64(2000 + 13336);
    // At 64010 bit/s the answer takes exactly 1000 ms, so no rounding is added.
    QTest::newRow("a speed without rounding") << 64010.0 << qint64(2000 + 1000);
}

void tst_Protocol::readAnswerCap()
{
    QFETCH(double, baud);
    QFETCH(qint64, capMs);
    // Twenty lines of 2 digits, 79 characters of four bytes and a colon; 19 LFs; start and end.
    QCOMPARE(Protocol::kLongestReadAnswerBytes, 6401);
    QCOMPARE(Protocol::readAnswerCapMs(baud), capMs);
}

void tst_Protocol::readGoesOnPastLimit_data()
{
    QTest::addColumn<qint64>("sinceCommandMs");
    QTest::addColumn<qint64>("sinceLastByteMs"); // -1: no byte yet
    QTest::addColumn<double>("baud");
    QTest::addColumn<bool>("goesOn");
    // Past the 2000 ms limit, with no byte received at all, the read stops.
    QTest::newRow("silent device") << qint64(2017) << qint64(-1) << 4800.0 << false;
    // The last byte came 300 ms ago, longer than the 100 ms of quiet allowed, so the read stops.
    QTest::newRow("stopped before the limit") << qint64(2017) << qint64(300) << 4800.0 << false;
    QTest::newRow("still arriving") << qint64(2017) << qint64(2) << 4800.0 << true;
    // 99 ms of quiet still counts as arriving; at 100 ms the read stops.
    QTest::newRow("quiet just under 100 ms") << qint64(3000) << qint64(99) << 4800.0 << true;
    QTest::newRow("quiet for 100 ms") << qint64(3000) << qint64(100) << 4800.0 << false;
    // At 4800 bit/s the cap is 2000 + 13336 = 15336 ms: at 15335 the read goes on, and at 15336 it
    // stops even though bytes are still coming.
    QTest::newRow("arriving, just before the cap at 4800") << qint64(15335) << qint64(1) << 4800.0 << true;
    QTest::newRow("arriving, at the cap at 4800") << qint64(15336) << qint64(1) << 4800.0 << false;
    // At 38400 bit/s the cap is 2000 + 1667 = 3667 ms.
    QTest::newRow("arriving, at the cap at 38400") << qint64(3667) << qint64(0) << 38400.0 << false;
    QTest::newRow("arriving at 38400, before its cap") << qint64(3666) << qint64(0) << 38400.0 << true;
}

void tst_Protocol::readGoesOnPastLimit()
{
    QFETCH(qint64, sinceCommandMs);
    QFETCH(qint64, sinceLastByteMs);
    QFETCH(double, baud);
    QFETCH(bool, goesOn);
    QCOMPARE(Protocol::readGoesOnPastLimit(sinceCommandMs, sinceLastByteMs, baud), goesOn);
}

void tst_Protocol::hex2_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    // Hex2 writes uppercase digits padded to at least two, and longer values keep all their
    // digits: 8364 gives "20AC".
    QTest::newRow("5") << 5 << "05";
    QTest::newRow("29") << 29 << "1D";
    QTest::newRow("200") << 200 << "C8";
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("8364") << 8364 << "20AC";
}

void tst_Protocol::hex2()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QCOMPARE(TraceText::Hex2(n), text);
}

void tst_Protocol::escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trace");
    // Control bytes are shown as <0xNN> in hex, and printable ASCII is kept as it is.
    QTest::newRow("read answer") << QStringLiteral("\x02"
                                                   "01AB:HI\n02CQ\x03")
                                 << "<0x02>01AB:HI<0x0A>02CQ<0x03>";
    // Characters outside ASCII are shown by their code point.
    QTest::newRow("euro sign") << QString(QChar(0x20AC)) << "<0x20AC>";
    // Tilde (0x7E) is printable and stays; DEL (0x7F) is escaped.
    QTest::newRow("DEL and tilde") << QStringLiteral("~\x7F") << "~<0x7F>";
    // A surrogate pair is shown as one code point, 0x1F600, and not as two UTF-16 units.
    QTest::newRow("beyond the BMP") << QString::fromUtf8("\xF0\x9F\x98\x80") << "<0x1F600>";
}

void tst_Protocol::escaped()
{
    QFETCH(QString, text);
    QFETCH(QString, trace);
    QCOMPARE(TraceText::escaped(text), trace);
}

QTEST_APPLESS_MAIN(tst_Protocol)
#include "tst_protocol.moc"
