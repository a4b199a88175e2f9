/*
 * Checks the bracketed text form of a message group and the limits on its parts, with no
 * application object (QTEST_APPLESS_MAIN). Each data function builds its expected rows from
 * emptyRows or rowsWith, so every comparison covers all kMessageCount rows. The encode rows pin
 * the exact string, with the group name, "[", then name "[" text "]" for each row. The decode rows
 * feed broken or surplus records, roundTrip checks that decoding undoes encoding, charCounting
 * counts by code point rather than UTF-16 unit, and rules checks each problem message on both
 * sides of its limit.
 */
#include "book/BookRules.h"
#include "book/GroupRecord.h"
#include "book/TextLength.h"

#include <QTest>

namespace {
// One empty string per message row; the encode data pairs it with twenty "[]", so it assumes
// kMessageCount is 20.
QStringList emptyRows()
{
    return QStringList(BookRules::kMessageCount, QString());
}

// Only the listed rows are set, by index, and the rest stay empty; each index must be below
// kMessageCount, because QStringList::operator[] does not grow the list.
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
    void rules_data();
    void rules();
};

void TestGroupRecord::encodeWritesAllTwentyMessages_data()
{
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("record");

    // Every row is written even when both its name and text are empty, so an empty group still
    // gives "Empty[" followed by twenty "[]".
    QString allEmpty = QStringLiteral("Empty[");
    for (int i = 0; i < 20; ++i)
        allEmpty += QStringLiteral("[]");
    QTest::newRow("all empty") << "Empty" << emptyRows() << emptyRows() << allEmpty;

    QString contest = QStringLiteral("Contest[CQ[CQ TEST]");
    for (int i = 0; i < 19; ++i)
        contest += QStringLiteral("[]");
    QTest::newRow("one message") << "Contest" << rowsWith({{0, "CQ"}}) << rowsWith({{0, "CQ TEST"}}) << contest;

    // Nothing is trimmed: the spaces around the group, name and text stay. Row 19 has a name and
    // no text, so "z[]" follows the 18 empty rows between rows 0 and 19.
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
    // One "[" after the group name plus one per row, and one "]" per row: 21 and 20. This holds
    // only because no name or text in this data contains a bracket.
    QCOMPARE(record.count(QLatin1Char('[')), 21);
    QCOMPARE(record.count(QLatin1Char(']')), 20);
}

void TestGroupRecord::decode_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");

    // The first "]" ends row 0; the 19 that follow are empty fields, which leave their rows empty.
    QTest::newRow("default group 1") << QStringLiteral("Group 1[Message1[This is an example message")
            + QString(20, QLatin1Char(']'))
                                     << "Group 1" << rowsWith({{0, "Message1"}})
                                     << rowsWith({{0, "This is an example message"}});
    QTest::newRow("default group 10") << "Group 10[["
                                      << "Group 10" << emptyRows() << emptyRows();
    // Field "ab[cd[ef" gives name "ab" and text "cd", and "ef" is lost; the next field "x[y" fills
    // row 1.
    QTest::newRow("second [ drops the rest of the field")
        << "G[ab[cd[ef]x[y]"
        << "G" << rowsWith({{0, "ab"}, {1, "x"}}) << rowsWith({{0, "cd"}, {1, "y"}});
    // With no "[" the whole record is the group name, and it is also read as row 0's name.
    QTest::newRow("no brackets") << "Net"
                                 << "Net" << rowsWith({{0, "Net"}}) << emptyRows();
    QTest::newRow("empty record") << ""
                                  << "" << emptyRows() << emptyRows();
    QTest::newRow("field without [ is a name") << "G[only]"
                                               << "G" << rowsWith({{0, "only"}}) << emptyRows();
    // The group name ends only at the first "[", so a "]" before it stays in the name; this
    // matches the group rule, which allows "]".
    QTest::newRow("] in the group name stays in it") << "A]B[n[t]"
                                                     << "A]B" << rowsWith({{0, "n"}}) << rowsWith({{0, "t"}});

    // Fields 21 to 25 are well formed but have no row, so decoding drops them and the expected
    // lists hold only n1..n20 and t1..t20.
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
        // Markup characters, an accented letter and a character outside the BMP check that
        // encoding neither escapes nor splits anything.
        texts.append(QStringLiteral("text %1: <&> \u00e9\U0001F600").arg(r));
    }
    QTest::newRow("every row filled") << "Full" << names << texts;
    QTest::newRow("only texts") << "" << emptyRows() << texts;
    // A group name holding "]" and a name at row 7 with no text both survive the round trip.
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
    // Each emoji is two UTF-16 units but counts as one character, so "a😀b😁" counts 4 and taking 2
    // keeps "a😀".
    QTest::newRow("pairs count once") << "a\U0001F600b\U0001F601" << 4 << 2 << "a\U0001F600";
    QTest::newRow("never split a pair") << "\U0001F600\U0001F601" << 2 << 1 << "\U0001F600";
    QTest::newRow("more than there is") << "ab" << 2 << 5 << "ab";
    // A negative count takes nothing rather than failing.
    QTest::newRow("below zero") << "ab" << 2 << -3 << "";
    // An unpaired high surrogate is not merged with the "x" after it: it counts as one character,
    // and taking 1 keeps it alone.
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
    QCOMPARE(BookRules::rowCharsLeft(QString(), text), 80 - chars);
    // The name's own characters come off the 79 too: "n" leaves 78, so with "abcdef" the budget
    // left is 72.
    QCOMPARE(BookRules::rowCharsLeft(QStringLiteral("n"), text), 78 - chars);
}

// The rules the editor applies and an import is checked against, at their edges.
void TestGroupRecord::rules_data()
{
    QTest::addColumn<QString>("what"); // group, name, text or row
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");

    const QString smile = QStringLiteral("\U0001F600");
    // Twelve characters is the largest group name allowed; thirteen is the first that fails.
    QTest::newRow("group name of 12") << "group" << 0 << QString(12, 'g') << ""
                                      << "";
    QTest::newRow("group name of 13") << "group" << 0 << QString(13, 'g') << ""
                                      << "the group name is longer than 12 characters";
    // Twelve emoji are 24 UTF-16 units but only 12 characters, so they pass.
    QTest::newRow("group name in characters") << "group" << 0 << smile.repeated(12) << ""
                                              << "";
    QTest::newRow("group name with [") << "group" << 0 << "a[b"
                                       << ""
                                       << "the group name holds \"[\"";
    QTest::newRow("group name with ]") << "group" << 0 << "a]b"
                                       << ""
                                       << "";
    QTest::newRow("message 1 name of 10") << "name" << 0 << QString(10, 'n') << ""
                                          << "";
    QTest::newRow("message 1 name of 11") << "name" << 0 << QString(11, 'n') << ""
                                          << "the name is longer than 10 characters";
    // Row 0 allows names of up to 10 characters, and every other row up to 8.
    QTest::newRow("message 2 name of 9") << "name" << 1 << QString(9, 'n') << ""
                                         << "the name is longer than 8 characters";
    QTest::newRow("message 20 name of 8") << "name" << 19 << QString(8, 'n') << ""
                                          << "";
    QTest::newRow("name with ]") << "name" << 3 << "a]"
                                 << ""
                                 << "the name holds \"[\" or \"]\"";
    QTest::newRow("text of 80") << "text" << 0 << "" << QString(80, 't') << "";
    QTest::newRow("text of 81") << "text" << 0 << "" << QString(81, 't') << "the text is longer than 80 characters";
    QTest::newRow("text with [") << "text" << 0 << ""
                                 << "x["
                                 << "the text holds \"[\" or \"]\"";
    // A row without a name gets the full 80; with the name "n", 78 text characters make 79 and
    // pass, but 79 make 80 and fail.
    QTest::newRow("row of 80 without a name") << "row" << 0 << "" << QString(80, 't') << "";
    QTest::newRow("row of 79 with a name") << "row" << 0 << "n" << QString(78, 't') << "";
    QTest::newRow("row of 80 with a name")
        << "row" << 0 << "n" << QString(79, 't') << "name and text together are longer than 79 characters";
}

void TestGroupRecord::rules()
{
    QFETCH(QString, what);
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    // Any value of "what" other than group, name or text is checked with rowProblem. An empty
    // expected problem means the input passes.
    if (what == QLatin1String("group"))
        QCOMPARE(BookRules::groupNameProblem(name), problem);
    else if (what == QLatin1String("name"))
        QCOMPARE(BookRules::messageNameProblem(row, name), problem);
    else if (what == QLatin1String("text"))
        QCOMPARE(BookRules::messageTextProblem(text), problem);
    else
        QCOMPARE(BookRules::rowProblem(name, text), problem);
}

QTEST_APPLESS_MAIN(TestGroupRecord)
#include "tst_grouprecord.moc"
