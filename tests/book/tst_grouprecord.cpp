#include "book/GroupRecord.h"
#include "book/TextLength.h"

#include <QTest>

namespace {
QStringList emptyRows()
{
    return QStringList(GroupRecord::kMessageCount, QString());
}

QStringList rowsWith(std::initializer_list<std::pair<int, QString>> set)
{
    QStringList rows = emptyRows();
    for (const auto &[row, value] : set)
        rows[row] = value;
    return rows;
}
}

class TestGroupRecord : public QObject
{
    Q_OBJECT
private slots:
    void encodeWritesAllTwentyMessages_data();
    void encodeWritesAllTwentyMessages();
    void decode_data();
    void decode();
    void roundTrip_data();
    void roundTrip();
    void charCounting_data();
    void charCounting();
};

void TestGroupRecord::encodeWritesAllTwentyMessages_data()
{
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("record");

    QString allEmpty = QStringLiteral("Empty[");
    for (int i = 0; i < 20; ++i)
        allEmpty += QStringLiteral("[]");
    QTest::newRow("all empty") << "Empty" << emptyRows() << emptyRows() << allEmpty;

    QString contest = QStringLiteral("Contest[CQ[CQ TEST]");
    for (int i = 0; i < 19; ++i)
        contest += QStringLiteral("[]");
    QTest::newRow("one message") << "Contest" << rowsWith({{0, "CQ"}}) << rowsWith({{0, "CQ TEST"}}) << contest;

    QString blanks = QStringLiteral(" Net [ a [ b ]");
    for (int i = 0; i < 18; ++i)
        blanks += QStringLiteral("[]");
    blanks += QStringLiteral("z[]");
    QTest::newRow("nothing trimmed, last row")
        << " Net " << rowsWith({{0, " a "}, {19, "z"}}) << rowsWith({{0, " b "}}) << blanks;
}

void TestGroupRecord::encodeWritesAllTwentyMessages()
{
    QFETCH(QString, groupName);
    QFETCH(QStringList, names);
    QFETCH(QStringList, texts);
    QFETCH(QString, record);
    QCOMPARE(encodeGroupRecord(groupName, names, texts), record);
    QCOMPARE(record.count(QLatin1Char('[')), 21);
    QCOMPARE(record.count(QLatin1Char(']')), 20);
}

void TestGroupRecord::decode_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("default group 1") << QStringLiteral("Group 1[Message1[This is an example message")
            + QString(20, QLatin1Char(']'))
                                     << "Group 1" << rowsWith({{0, "Message1"}})
                                     << rowsWith({{0, "This is an example message"}});
    QTest::newRow("default group 10") << "Group 10[["
                                      << "Group 10" << emptyRows() << emptyRows();
    QTest::newRow("second [ drops the rest of the field")
        << "G[ab[cd[ef]x[y]"
        << "G" << rowsWith({{0, "ab"}, {1, "x"}}) << rowsWith({{0, "cd"}, {1, "y"}});
    QTest::newRow("no brackets") << "Net"
                                 << "Net" << rowsWith({{0, "Net"}}) << emptyRows();
    QTest::newRow("empty record") << ""
                                  << "" << emptyRows() << emptyRows();
    QTest::newRow("field without [ is a name") << "G[only]"
                                               << "G" << rowsWith({{0, "only"}}) << emptyRows();
    QTest::newRow("] in the group name stays in it") << "A]B[n[t]"
                                                     << "A]B" << rowsWith({{0, "n"}}) << rowsWith({{0, "t"}});

    QString surplus = QStringLiteral("Many[");
    QStringList names = emptyRows(), texts = emptyRows();
    for (int k = 1; k <= 25; ++k) {
        surplus += QStringLiteral("n%1[t%1]").arg(k);
        if (k <= 20) {
            names[k - 1] = QStringLiteral("n%1").arg(k);
            texts[k - 1] = QStringLiteral("t%1").arg(k);
        }
    }
    QTest::newRow("twenty-five fields keep twenty") << surplus << "Many" << names << texts;
}

void TestGroupRecord::decode()
{
    QFETCH(QString, record);
    QFETCH(QString, groupName);
    QFETCH(QStringList, names);
    QFETCH(QStringList, texts);
    const GroupRecord group = decodeGroupRecord(record);
    QCOMPARE(group.groupName, groupName);
    QCOMPARE(group.names, names);
    QCOMPARE(group.texts, texts);
}

void TestGroupRecord::roundTrip_data()
{
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");

    QStringList names, texts;
    for (int r = 0; r < 20; ++r) {
        names.append(QStringLiteral("N%1").arg(r));
        texts.append(QStringLiteral("text %1: <&> \u00e9\U0001F600").arg(r));
    }
    QTest::newRow("every row filled") << "Full" << names << texts;
    QTest::newRow("only texts") << "" << emptyRows() << texts;
    QTest::newRow("name without text") << "G]x" << rowsWith({{7, "CQ"}}) << emptyRows();
}

void TestGroupRecord::roundTrip()
{
    QFETCH(QString, groupName);
    QFETCH(QStringList, names);
    QFETCH(QStringList, texts);
    const GroupRecord group = decodeGroupRecord(encodeGroupRecord(groupName, names, texts));
    QCOMPARE(group.groupName, groupName);
    QCOMPARE(group.names, names);
    QCOMPARE(group.texts, texts);
}

void TestGroupRecord::charCounting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("take");
    QTest::addColumn<QString>("left");

    QTest::newRow("ascii") << "abcdef" << 6 << 3 << "abc";
    QTest::newRow("pairs count once") << "a\U0001F600b\U0001F601" << 4 << 2 << "a\U0001F600";
    QTest::newRow("never split a pair") << "\U0001F600\U0001F601" << 2 << 1 << "\U0001F600";
    QTest::newRow("more than there is") << "ab" << 2 << 5 << "ab";
    QTest::newRow("below zero") << "ab" << 2 << -3 << "";
    QTest::newRow("lone surrogate counts once") << QString(QChar(0xD800)) + "x" << 2 << 1 << QString(QChar(0xD800));
}

void TestGroupRecord::charCounting()
{
    QFETCH(QString, text);
    QFETCH(int, chars);
    QFETCH(int, take);
    QFETCH(QString, left);
    QCOMPARE(TextLength::chars(text), chars);
    QCOMPARE(TextLength::leftChars(text, take), left);
    // The row budget counts characters too: 80 with an empty name, 79 otherwise.
    QCOMPARE(TextLength::rowCharsLeft(QString(), text), 80 - chars);
    QCOMPARE(TextLength::rowCharsLeft(QStringLiteral("n"), text), 78 - chars);
}

QTEST_APPLESS_MAIN(TestGroupRecord)
#include "tst_grouprecord.moc"
