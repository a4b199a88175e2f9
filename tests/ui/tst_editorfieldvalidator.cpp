/*
 * Exercises EditorFieldValidator on a bare QLineEdit: brackets and frame control bytes are
 * refused, the character limit counts whole characters rather than UTF-16 units, and text set by
 * the program is never cut. userInput is data-driven: each row puts its initial text in through
 * setProgramText, moves the cursor to the end, then types, pastes, or selects everything and
 * pastes over it, and compares the field's text. The last test starts from a text longer than the
 * limit and checks that only shortening edits get through until the text fits again.
 */
#include "ui/EditorFieldValidator.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

class TestEditorFieldValidator : public QObject
{
    Q_OBJECT
private slots:
    void userInput_data();
    void userInput();
    void overlongProgramTextCanBeShortenedNotGrown();
};

void TestEditorFieldValidator::userInput_data()
{
    QTest::addColumn<QString>("initial"); // put there by the program
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("how"); // type, paste, or paste over the whole text
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("typed brackets refused") << "" << 80 << "type"
                                            << "a[b]c"
                                            << "abc";
    QTest::newRow("typing stops at the limit") << "" << 8 << "type"
                                               << "ABCDEFGHIJ"
                                               << "ABCDEFGH";
    // "Group 1" is 7 characters, so a limit of 12 leaves room for 5 of the 8 typed digits: "Group
    // 123456".
    QTest::newRow("limit of the group name") << "Group 1" << 12 << "type"
                                             << "23456789"
                                             << "Group 123456";
    QTest::newRow("pasted brackets dropped") << "x" << 80 << "paste"
                                             << "[CQ] test"
                                             << "xCQ test";
    // The \x02 and \x03 bytes are dropped, but the tab between them is kept.
    QTest::newRow("pasted frame bytes dropped") << "x" << 80 << "paste"
                                                << QStringLiteral("a\x02"
                                                                  "b\x03\tc")
                                                << QStringLiteral("xab\tc");
    // Three characters already there and a limit of 8 leave room for five: "12345" goes in and
    // "67" is dropped.
    QTest::newRow("paste cut to the room left") << "abc" << 8 << "paste"
                                                << "1234567"
                                                << "abc12345";
    // Ten emoji are 20 UTF-16 units; a limit of 8 counts characters, so eight emoji (16 units)
    // remain.
    QTest::newRow("characters, not UTF-16 units")
        << "" << 8 << "paste" << QString("\U0001F600").repeated(10) << QString("\U0001F600").repeated(8);
    // Seven characters leave room for one; the first emoji's surrogate pair goes in whole as that
    // one character, and the second is dropped rather than half-inserted.
    QTest::newRow("a pair at the limit is not split") << "1234567" << 8 << "paste"
                                                      << "\U0001F600\U0001F601"
                                                      << "1234567\U0001F600";
    // All three emoji share their leading surrogate, so counting has to go by whole pairs even
    // where neighbouring units are equal.
    QTest::newRow("same high surrogate as the neighbour") << "\U0001F600" << 2 << "paste"
                                                          << "\U0001F601\U0001F602"
                                                          << "\U0001F600\U0001F601";
    // Once its brackets are removed the pasted text is empty, and the selection it would have
    // replaced is left in place.
    QTest::newRow("brackets only: selection kept") << "keep me" << 80 << "replace"
                                                   << "[]"
                                                   << "keep me";
    // "new[1]" becomes "new1", four characters within the limit of 8, and it replaces all of
    // "old".
    QTest::newRow("replacing a selection") << "old" << 8 << "replace"
                                           << "new[1]"
                                           << "new1";
    QTest::newRow("program brackets stay editable") << "a]b" << 80 << "type"
                                                    << "c"
                                                    << "a]bc";
    // A limit of 0 means no limit: all 200 pasted characters stay.
    QTest::newRow("no limit") << "" << 0 << "paste" << QString(200, 'x') << QString(200, 'x');
}

void TestEditorFieldValidator::userInput()
{
    QFETCH(QString, initial);
    QFETCH(int, maxChars);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QLineEdit field;
    // The validator has the field as its QObject parent, so it is deleted with the field.
    field.setValidator(new EditorFieldValidator(&field, maxChars));
    // The initial text goes in through setProgramText, as the program would set it, and not
    // through the validator.
    EditorFieldValidator::setProgramText(&field, initial);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    // Moves the cursor to the end without selecting, so typed and pasted input is appended.
    field.end(false);

    if (how == QLatin1String("type")) {
        QTest::keyClicks(&field, input);
    } else {
        if (how == QLatin1String("replace"))
            field.selectAll();
        // Pasting through the clipboard gives the validator the whole string as one insertion,
        // unlike keyClicks, which sends one key at a time.
        QApplication::clipboard()->setText(input);
        field.paste();
    }
    QCOMPARE(field.text(), expected);
}

void TestEditorFieldValidator::overlongProgramTextCanBeShortenedNotGrown()
{
    QLineEdit field;
    field.setValidator(new EditorFieldValidator(&field, 8));
    // Twelve characters against a limit of 8.
    EditorFieldValidator::setProgramText(&field, QStringLiteral("0123456789AB")); // not cut by the limit
    QCOMPARE(field.text(), QStringLiteral("0123456789AB"));
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.end(false);

    // The text is already over the limit, so a typed character is refused.
    QTest::keyClick(&field, Qt::Key_X);
    QCOMPARE(field.text(), QStringLiteral("0123456789AB"));
    // A deletion is accepted even though the text is still over the limit.
    QTest::keyClick(&field, Qt::Key_Backspace);
    QCOMPARE(field.text(), QStringLiteral("0123456789A"));
    field.home(false);
    QTest::keyClick(&field, Qt::Key_Delete);
    QCOMPARE(field.text(), QStringLiteral("123456789A"));
    // Once within the limit, typing works up to it again.
    EditorFieldValidator::setProgramText(&field, QStringLiteral("123456"));
    // "123456" leaves room for two more characters, so the "z" is refused.
    QTest::keyClicks(&field, QStringLiteral("xyz"));
    QCOMPARE(field.text(), QStringLiteral("123456xy"));
}

QTEST_MAIN(TestEditorFieldValidator)
#include "tst_editorfieldvalidator.moc"
