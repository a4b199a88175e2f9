/*
 * Checks the message book model that sits between stored group records and the twenty editable
 * rows of one group. A book is a list of ten records, each holding a group name and its messages;
 * the model keeps the records, the group names parsed from them, a saved copy of those names, and
 * a snapshot of the rows as last loaded. The tests load a book with setGroupMessages, take the
 * names with takeAllGroupNames, and snapshot the rows. They then check when isDirty reports
 * unsaved edits and which record commit rewrites.
 */
#include "book/MessageBook.h"

#include <QTest>

class TestMessageBook : public QObject
{
    Q_OBJECT
private slots:
    void defaultBook();
    void shortStoredListTakesDefaultsForMissingGroups();
    void isDirty_data();
    void isDirty();
    void unsavedGroupNameStaysDirtyElsewhere();
    void commitRewritesOnlyTheShownGroup();
};

void TestMessageBook::defaultBook()
{
    // The default book is what a new settings file starts from, so its exact shape is pinned here.
    const QStringList book = MessageBook::defaultBook();
    QCOMPARE(book.size(), 10);
    // Only the first group carries an example message, which makes its record 63 characters long.
    QCOMPARE(book.at(0).size(), 63);
    QCOMPARE(book.at(0), QStringLiteral("Group 1[Message1[This is an example message]]]]]]]]]]]]]]]]]]]]"));
    // The other nine default groups hold nothing but their name followed by "[[".
    QCOMPARE(book.at(1), QStringLiteral("Group 2[["));
    QCOMPARE(book.at(9), QStringLiteral("Group 10[["));

    MessageBook model;
    // A fresh model already holds ten empty records, before any book is given to it.
    QCOMPARE(model.groupMessages(), QStringList(10, QString()));
    model.setGroupMessages(book);
    // The group names are parsed out of the records here. Taking them also sets the saved copy, so
    // oldGroupNames matches right away and no rename is pending.
    model.takeAllGroupNames();
    QCOMPARE(model.groupNames().at(0), QStringLiteral("Group 1"));
    QCOMPARE(model.groupNames().at(9), QStringLiteral("Group 10"));
    QCOMPARE(model.oldGroupNames(), model.groupNames());
}

void TestMessageBook::shortStoredListTakesDefaultsForMissingGroups()
{
    // An empty stored list comes back as the whole default book.
    QCOMPARE(MessageBook::withAllGroups({}), MessageBook::defaultBook());
    // Records that were given are kept exactly as they are, even odd ones such as "Mine[a[b]".
    // Only the missing indices, 2 to 9 here, are filled from the default book.
    const QStringList padded = MessageBook::withAllGroups({QStringLiteral("Mine[a[b]"), QStringLiteral("Two[")});
    QCOMPARE(padded.size(), 10);
    QCOMPARE(padded.at(0), QStringLiteral("Mine[a[b]"));
    QCOMPARE(padded.at(1), QStringLiteral("Two["));
    QCOMPARE(padded.at(2), QStringLiteral("Group 3[["));
    QCOMPARE(padded.at(9), QStringLiteral("Group 10[["));

    // A list longer than ten is returned unchanged, not cut back to ten.
    QStringList twelve(12, QStringLiteral("x["));
    QCOMPARE(MessageBook::withAllGroups(twelve), twelve);
}

void TestMessageBook::isDirty_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dirty");

    // The snapshot holds row 3 as "cq" / "cq test".
    QTest::newRow("as snapshotted") << 3 << "cq"
                                    << "cq test" << false;
    // Rows are compared without regard to case, so "CQ TEST" against the snapshot's "cq test"
    // counts as clean.
    QTest::newRow("case of the text only") << 3 << "cq"
                                           << "CQ TEST" << false;
    QTest::newRow("case of the name only") << 3 << "CQ"
                                           << "cq test" << false;
    QTest::newRow("a character added") << 3 << "cq"
                                       << "cq test!" << true;
    QTest::newRow("name changed") << 3 << "de"
                                  << "cq test" << true;
    // Row 19 is the last of the twenty rows. Filling a row that was empty in the snapshot counts
    // as an edit.
    QTest::newRow("another row filled") << 19 << ""
                                        << "x" << true;
}

void TestMessageBook::isDirty()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, dirty);

    MessageBook book;
    // The rows are kept as two parallel lists of twenty, names and texts.
    QStringList names(20, QString()), texts(20, QString());
    names[3] = QStringLiteral("cq");
    texts[3] = QStringLiteral("cq test");
    // The snapshot becomes the baseline that isDirty compares against.
    book.snapshotRows(names, texts);
    QVERIFY(!book.isDirty(names, texts));

    names[row] = name;
    texts[row] = text;
    QCOMPARE(book.isDirty(names, texts), dirty);
}

void TestMessageBook::unsavedGroupNameStaysDirtyElsewhere()
{
    MessageBook book;
    book.setGroupMessages(MessageBook::defaultBook());
    book.takeAllGroupNames();
    const QStringList rows(20, QString());
    book.snapshotRows(rows, rows);

    // Index 2 is the third group, whose stored name is "Group 3". The rename is compared against
    // the saved names, not only against the group on show.
    book.setGroupName(2, QStringLiteral("Renamed"));
    book.setCurrentGroup(5); // the user went on to another group without saving
    QVERIFY(book.isDirty(rows, rows));
    // Typing the old name back in another case leaves nothing unsaved, because names are compared
    // without regard to case.
    book.setGroupName(2, QStringLiteral("GROUP 3")); // typed back, case aside
    QVERIFY(!book.isDirty(rows, rows));

    book.setGroupName(2, QStringLiteral("Renamed"));
    book.setCurrentGroup(2);
    // Snapshotting the current group's name makes "Renamed" the new baseline for group 2, so the
    // same rename no longer counts as dirty.
    book.snapshotCurrentGroupName();
    QVERIFY(!book.isDirty(rows, rows));
}

void TestMessageBook::commitRewritesOnlyTheShownGroup()
{
    MessageBook book;
    book.setGroupMessages(MessageBook::defaultBook());
    book.takeAllGroupNames();
    book.setCurrentGroup(4);
    // The new name is set on the group that is on show, so commit stores it together with the
    // rows.
    book.setGroupName(4, QStringLiteral("Contest"));
    QStringList names(20, QString()), texts(20, QString());
    names[0] = QStringLiteral("CQ");
    texts[0] = QStringLiteral("CQ TEST");
    // Commit rebuilds the current group's record from its name and the rows. Only row 0 is filled,
    // so the other nineteen rows each come out as "[]".
    book.commit(names, texts);

    QCOMPARE(book.groupMessages().at(4), QStringLiteral("Contest[CQ[CQ TEST]") + QStringLiteral("[]").repeated(19));
    // Every record except index 4 must still equal the default book, which shows that commit
    // touched no other group.
    QStringList others = MessageBook::defaultBook();
    others.removeAt(4);
    QStringList after = book.groupMessages();
    after.removeAt(4);
    QCOMPARE(after, others);
}

// The model needs no application object, so the tests run with none at all.
QTEST_APPLESS_MAIN(TestMessageBook)
#include "tst_messagebook.moc"
