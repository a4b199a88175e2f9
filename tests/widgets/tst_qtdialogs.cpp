/*
 * Checks the save question and the plain message box that QtDialogs puts up, by arming a
 * zero-delay timer before each blocking call so the timer fires inside the box's own modal loop.
 * whenBoxOpens is that timer: it finds the active modal QMessageBox, records in m_boxSeen that one
 * appeared, runs the test's checks and answer on it, and closes the box if it is still up. Each
 * test then compares what the blocking call returned and verifies m_boxSeen, so a box that never
 * opened fails instead of passing silently.
 */
#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// The real boxes are modal: each test opens one, inspects and answers it from a timer.
class TestQtDialogs : public QObject
{
    Q_OBJECT

private slots:
    void saveQuestionLooksRight();
    void saveQuestionAnswers_data();
    void saveQuestionAnswers();
    void messageBox_data();
    void messageBox();

private:
    // Runs inspect on the modal box as soon as it is up.
    void whenBoxOpens(std::function<void(QMessageBox *)> inspect);
    // Set by the timer only when a message box was actually found, and cleared at each arming so a
    // box from an earlier test cannot count.
    bool m_boxSeen = false;
};

void TestQtDialogs::whenBoxOpens(std::function<void(QMessageBox *)> inspect)
{
    m_boxSeen = false;
    // A zero delay is enough because askSave or message is called right after this returns and
    // blocks in the box's modal loop, where the queued timer then fires with the box already
    // active.
    QTimer::singleShot(0, this, [this, inspect] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return; // the caller's QVERIFY(m_boxSeen) fails; the box would stay up otherwise
        m_boxSeen = true;
        // A failed QCOMPARE inside inspect only returns from that lambda and leaves the box open,
        // which is why the visibility check follows.
        inspect(box);
        if (box->isVisible()) // inspection failed before answering: don't hang
            box->reject();
    });
}

void TestQtDialogs::saveQuestionLooksRight()
{
    QtDialogs dialogs;
    whenBoxOpens([](QMessageBox *box) {
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->text(), QStringLiteral("Do you want to save changes before closing?"));
        QCOMPARE(box->informativeText(), QStringLiteral("If you don't save, your changes will be lost. "));
        // Save and Don't Save are found by caption below, while Cancel is fetched as the standard
        // Cancel button, so three buttons in all.
        const QList<QAbstractButton *> buttons = box->buttons();
        QCOMPARE(buttons.size(), 3);
        QStringList captions;
        for (QAbstractButton *b : buttons)
            captions << b->text();
        QVERIFY(captions.contains(QStringLiteral("Save")));
        QVERIFY(captions.contains(QStringLiteral("Don't Save")));
        QAbstractButton *cancel = box->button(QMessageBox::Cancel);
        QVERIFY(cancel);
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Save"));
        QCOMPARE(box->escapeButton(), cancel);
        // The roles decide how keys answer: Save must accept, Don't Save must be destructive, and
        // the remaining Cancel must reject.
        for (QAbstractButton *b : buttons) {
            if (b->text() == QStringLiteral("Save"))
                QCOMPARE(box->buttonRole(b), QMessageBox::AcceptRole);
            else if (b->text() == QStringLiteral("Don't Save"))
                QCOMPARE(box->buttonRole(b), QMessageBox::DestructiveRole);
            else
                QCOMPARE(box->buttonRole(b), QMessageBox::RejectRole);
        }
        // Answering Cancel ends the modal loop so askSave returns, and the comparison below
        // expects exactly that answer.
        cancel->click();
    });
    QCOMPARE(dialogs.askSave(QStringLiteral("Do you want to save changes before closing?")),
             Dialogs::SaveAnswer::Cancel);
    QVERIFY(m_boxSeen);
}

void TestQtDialogs::saveQuestionAnswers_data()
{
    QTest::addColumn<QString>("press"); // a button caption, or a key
    QTest::addColumn<Dialogs::SaveAnswer>("expected");
    QTest::newRow("Save") << QStringLiteral("Save") << Dialogs::SaveAnswer::Save;
    QTest::newRow("Don't Save") << QStringLiteral("Don't Save") << Dialogs::SaveAnswer::DontSave;
    // Lowercase "cancel" is a keyword for the standard Cancel button, not a caption to match.
    QTest::newRow("cancel button") << QStringLiteral("cancel") << Dialogs::SaveAnswer::Cancel;
    // Return activates the default button, which saveQuestionLooksRight requires to be Save.
    QTest::newRow("Return takes the default") << QStringLiteral("Return") << Dialogs::SaveAnswer::Save;
    QTest::newRow("Escape cancels") << QStringLiteral("Escape") << Dialogs::SaveAnswer::Cancel;
}

void TestQtDialogs::saveQuestionAnswers()
{
    QFETCH(QString, press);
    QFETCH(Dialogs::SaveAnswer, expected);
    // A shown parent lets the check inside the box confirm it is attached to the window given to
    // setParentWindow.
    QWidget parent;
    parent.show();
    QtDialogs dialogs;
    dialogs.setParentWindow(&parent);
    whenBoxOpens([press, &parent](QMessageBox *box) {
        QCOMPARE(box->parentWidget(), &parent); // sits on the window that asks
        if (press == QStringLiteral("Return")) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (press == QStringLiteral("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (press == QStringLiteral("cancel")) {
            box->button(QMessageBox::Cancel)->click();
        } else {
            // Any other value is matched against the captions; with no match nothing is clicked
            // and whenBoxOpens rejects the box.
            for (QAbstractButton *b : box->buttons())
                if (b->text() == press)
                    b->click();
        }
    });
    QCOMPARE(dialogs.askSave(QStringLiteral("Do you want to save changes before writing?")), expected);
    QVERIFY(m_boxSeen);
}

void TestQtDialogs::messageBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");
    // An empty detail must leave the informative text empty, so the box shows only the main text.
    QTest::newRow("plain") << QStringLiteral("Error Writing Messages!") << QString();
    QTest::newRow("with detail") << QStringLiteral("The settings could not be saved.")
                                 << QStringLiteral("/tmp/x/AppData.plist: Permission denied");
}

void TestQtDialogs::messageBox()
{
    QFETCH(QString, text);
    QFETCH(QString, detail);
    QtDialogs dialogs;
    whenBoxOpens([text, detail](QMessageBox *box) {
        QCOMPARE(box->text(), text);
        QCOMPARE(box->informativeText(), detail);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        // A single button, answered with Return so message() returns and the test can verify
        // m_boxSeen.
        QCOMPARE(box->buttons().size(), 1);
        QTest::keyClick(box, Qt::Key_Return);
    });
    dialogs.message(text, detail);
    QVERIFY(m_boxSeen);
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
