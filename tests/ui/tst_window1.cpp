/*
 * Drives the main window through WindowRig's fakes. The tests check layout geometry and captions,
 * the state just after construction, loading stored books, the per-row character budget, the
 * change tracking that enables Save, the Save / Don't Save / Cancel questions on group switch and
 * close, the round trip through the settings file, an unwritable settings folder, accessible
 * names, and legibility under a dark scheme. Most tests open the window through rig.open(), which
 * loads preferences and runs Event_Open. layout and stateWhenCreated construct Window1 directly so
 * they see it before any handler runs. Answers to questions are queued on FakeDialogs before the
 * action that asks. Tests that close the window call SavePreferences afterwards, as the
 * application's own close step does.
 */
#include "WindowRig.h"

#include "Legibility.h"
#include "book/GroupEditor.h"
#include "link/ConnectionControl.h"
#include "link/DeviceLink.h"
#include "ui/EditorFieldValidator.h"
#include "widgets/BevelButton.h"
#include "widgets/Lamp.h"
#include "widgets/ProgressWheel.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

using Answer = Dialogs::SaveAnswer;
// Registering the enum as a metatype lets QTest use it as a data column and read it back with
// QFETCH.
Q_DECLARE_METATYPE(Dialogs::SaveAnswer)

namespace {
// Row 0's text in the default book: 26 characters. With the name "Message1" it leaves a counter of
// 45 (80 - 26 - 8 - 1).
const QString kDefaultRow0Text = QStringLiteral("This is an example message");

// Returns the visible text of a label, button or line edit, and an empty string for anything else
// (combo box, lamp, wheel). Layout rows for those widgets therefore expect no text.
QString textOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *f = qobject_cast<QLineEdit *>(w))
        return f->text();
    return {};
}

// Returns 0 when the field has no EditorFieldValidator, the same value a validator gives for "no
// limit", so DummyField's 0 does not tell the two cases apart.
int maxCharsOf(const QLineEdit *field)
{
    auto *v = qobject_cast<const EditorFieldValidator *>(field->validator());
    return v ? v->maxChars() : 0;
}

// Selects everything in the field and types text over it, as the user would.
void retype(QLineEdit *field, const QString &text)
{
    // Typing over a selection replaces it in one edit. An empty text is sent as Delete, because
    // keyClicks with an empty string sends no key at all.
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
}

}

class TestWindow1 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void layout_data();
    void layout();
    void stateWhenCreated();
    void startUpWithDefaultBook();
    void storedBookVariants_data();
    void storedBookVariants();

    void rowBudgetWhileTyping_data();
    void rowBudgetWhileTyping();
    void fillJudgesOnlyTheNewContents_data();
    void fillJudgesOnlyTheNewContents();
    void fillOfTheShownRowJudgesSaveAgain();
    void changeTrackingFollowsTheSnapshots();
    void bracketsAreRefused_data();
    void bracketsAreRefused();

    void groupSwitch_data();
    void groupSwitch();
    void ownButtonReloadsWithoutQuestion();
    void dontSaveKeepsTheTypedGroupName();
    void saveWritesTheSettingsFile();

    void closeQuestion_data();
    void closeQuestion();
    void closeWithoutEditsAsksNothing();
    void closeDuringProbeIsDeferred();
    void editsDuringOpeningProbeCount_data();
    void editsDuringOpeningProbeCount();
    void restartShowsWhatWasSaved();
    void unwritableSettingsFolder();

    void accessibleNames_data();
    void accessibleNames();
    void everyControlIsNamed();
    void lightLookUnderADarkScheme();
};

// The version is set before any window exists. After Event_Open the title ends in "v2.0"; a window
// that has only been constructed shows the bare title.
void TestWindow1::initTestCase()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
}

void TestWindow1::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    // Each row's name is also the objectName to look up. The text defaults to empty, which matches
    // textOf for widgets without text.
    auto row = [](const char *name, int l, int t, int w, int h, const QString &text = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << QRect(l, t, w, h) << text;
    };
    row("SerialPortLabel", 11, 14, 74, 20, "Serial Port:");
    row("SerialPortMenu", 91, 13, 145, 20);
    row("ConnectedIndicator", 257, 15, 15, 15);
    row("ConnectedText", 278, 13, 212, 20, "Not Connected");
    row("ReConnectButton", 500, 13, 92, 20, "ReConnect");
    // Before opening, group buttons carry a single space; Event_Open gives them their group names.
    row("GroupButton_0", 20, 48, 105, 20, " ");
    row("GroupButton_4", 488, 48, 105, 20, " ");
    row("GroupButton_5", 20, 73, 105, 20, " ");
    row("GroupButton_7", 254, 73, 105, 20, " ");
    row("GroupButton_9", 488, 73, 105, 20, " ");
    row("StatusField", 441, 101, 152, 20, "Checking Connection...");
    row("ProgressWheel1", 420, 104, 16, 16);
    row("Label4", 16, 108, 100, 20, "Current Group:");
    row("GroupName", 122, 107, 114, 22, "");
    // DummyField has zero width, so it is in the layout and the tab chain but never seen. Group
    // switches and saves park focus on it.
    row("DummyField", 5, 127, 0, 22, "");
    row("Trace", 250, 128, 69, 20, "Trace");
    row("SaveButton", 324, 128, 80, 20, "Save");
    row("ReadButton", 419, 128, 80, 20, "Read");
    row("WriteButton", 514, 128, 80, 20, "Write");
    row("Label2", 26, 136, 46, 15, "Name");
    row("Label3", 111, 136, 102, 18, "Message");
    row("Label1_0", 5, 156, 13, 22, "1");
    row("Label1_9", 5, 354, 13, 20, "10");
    row("Label1_19", 5, 574, 13, 20, "20");
    row("MessageName_0", 20, 156, 85, 22, "");
    row("MessageName_19", 20, 574, 85, 22, "");
    row("Message_0", 105, 156, 490, 22, "");
    row("Message_12", 105, 420, 490, 22, "");
    // Counters read 79 as built; once the window is open, they show the real budget (80 for an
    // empty row).
    row("Counter_0", 596, 157, 13, 22, "79");
    row("Counter_9", 596, 355, 13, 20, "79");
    row("Counter_19", 596, 575, 13, 20, "79");
}

void TestWindow1::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    // The window is built from loaded preferences but never opened or shown, so every geometry and
    // caption is the one laid out at construction.
    WindowRig rig;
    rig.prefs->LoadPreferences();
    Window1 w(rig.port, rig.clock, rig.dialogs, *rig.prefs);
    auto *control = w.findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(textOf(control), text);
}

void TestWindow1::stateWhenCreated()
{
    WindowRig rig;
    rig.prefs->LoadPreferences();
    Window1 w(rig.port, rig.clock, rig.dialogs, *rig.prefs);

    QCOMPARE(w.windowTitle(), QStringLiteral("Wendmoor Message Management Utility"));
    // The central widget's size is fixed at 615 by 614.
    QCOMPARE(w.centralWidget()->size(), QSize(615, 614));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Equal minimum and maximum sizes are what keep the window from being resized; the flags also
    // drop the maximize button.
    QCOMPARE(w.minimumSize(), w.maximumSize()); // not resizable
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);

    // Before any handler runs.
    QVERIFY(!w.SaveButton->isEnabled());
    QVERIFY(!w.ReadButton->isEnabled());
    QVERIFY(!w.WriteButton->isEnabled());
    QVERIFY(w.ReConnectButton->isEnabled());
    // A grey lamp: no connection has been checked yet.
    QCOMPARE(w.ConnectedIndicator->color(), QColor(0xB3, 0xB3, 0xB3));
    QVERIFY(w.StatusField->isHidden());
    QVERIFY(w.ProgressWheel1->isHidden());
    QVERIFY(!w.Trace->isChecked());
    QCOMPARE(w.SerialPortMenu->count(), 0);
    // The port menu takes no Tab focus, which is why it is missing from the expected tab chain
    // below.
    QCOMPARE(w.SerialPortMenu->focusPolicy() & Qt::TabFocus, 0);
    // The Write button has its two rows from the start, but no menu while no device is attached.
    QCOMPARE(w.WriteButton->rowCount(), 2);
    QCOMPARE(w.WriteButton->rowText(0), QStringLiteral("Write Current Group"));
    QCOMPARE(w.WriteButton->rowText(1), QStringLiteral("Write All Groups"));
    QVERIFY(!w.WriteButton->HasMenu());
    QCOMPARE(w.WriteButton->MenuValue(), 0);
    for (int r = 0; r < 20; ++r) {
        QCOMPARE(w.Counter[r]->text(), QStringLiteral("79"));
        QCOMPARE(w.Counter[r]->alignment() & Qt::AlignRight, Qt::AlignRight);
        QCOMPARE(w.MessageName[r]->property("index").toInt(), r);
        // Row 0's name takes up to 10 characters, every other row's name up to 8; every text takes
        // up to 80.
        QCOMPARE(maxCharsOf(w.MessageName[r]), r == 0 ? 10 : 8);
        QCOMPARE(maxCharsOf(w.Message[r]), 80);
        QCOMPARE(w.Counter[r]->font().pixelSize(), 10);
        QCOMPARE(w.Label1[r]->font().pixelSize(), 10);
    }
    QCOMPARE(maxCharsOf(w.GroupName), 12);
    QCOMPARE(maxCharsOf(w.DummyField), 0);
    QCOMPARE(w.GroupName->font().pixelSize(), 12);
    QCOMPARE(w.GroupButton[3]->font().pixelSize(), 12);

    // The window's own properties.
    QVERIFY(w.connection().portName().isEmpty());
    // Port 0 before opening; after opening with no stored port it is -1.
    QCOMPARE(w.connection().port(), 0);
    QVERIFY(!w.editor().startup() && !w.connection().startup());
    QVERIFY(!w.connection().quitting());
    // The book holds ten empty records until Event_Open applies the loaded settings.
    QCOMPARE(w.book().groupMessages(), QStringList(10, QString()));
    QCOMPARE(w.book().groupNames(), QStringList(10, QString()));
    QCOMPARE(w.book().oldGroupNames(), QStringList(10, QString()));
    QCOMPARE(w.book().currentGroup(), 0);
    QCOMPARE(w.link().baudRate(), 0.0);
    QCOMPARE(int(w.link().deviceKind()), 0);
    QCOMPARE(w.link().connectString(), QStringLiteral("Connected at"));
    QVERIFY(!w.link().sensingStatus());
    // StatusTimer fires once, 2000 ms after being started; ShutdownTimer ticks every 10 ms once
    // started.
    QVERIFY(w.StatusTimer->isSingleShot());
    QCOMPARE(w.StatusTimer->interval(), 2000);
    QVERIFY(!w.StatusTimer->isActive());
    QCOMPARE(w.ShutdownTimer->interval(), 10);
    QVERIFY(!w.ShutdownTimer->isActive());

    // Tab order: group buttons 1-9, the hidden field, button 10, the group name, the rows,
    // then the command buttons.
    QStringList expected;
    for (int g = 0; g < 9; ++g)
        expected << QStringLiteral("GroupButton_%1").arg(g);
    expected << "DummyField"
             << "GroupButton_9"
             << "GroupName";
    for (int r = 0; r < 20; ++r)
        expected << QStringLiteral("MessageName_%1").arg(r) << QStringLiteral("Message_%1").arg(r);
    expected << "ReadButton"
             << "SaveButton"
             << "Trace"
             << "ReConnectButton"
             << "WriteButton";
    QStringList chain;
    QWidget *at = w.GroupButton[0];
    // Walks nextInFocusChain from GroupButton_0 until it wraps back, keeping only widgets that
    // take Tab focus, so labels, counters and the port menu drop out.
    do {
        if (at->focusPolicy() & Qt::TabFocus)
            chain << at->objectName();
        at = at->nextInFocusChain();
    } while (at != w.GroupButton[0]);
    QCOMPARE(chain, expected);
}

void TestWindow1::startUpWithDefaultBook()
{
    WindowRig rig;
    // No settings file exists, so opening falls back to the default book.
    Window1 &w = rig.open();

    QCOMPARE(w.windowTitle(), QStringLiteral("Wendmoor Message Management Utility v2.0"));
    QCOMPARE(w.GroupName->text(), QStringLiteral("Group 1"));
    for (int g = 0; g < 10; ++g) {
        QCOMPARE(w.GroupButton[g]->text(), QStringLiteral("Group %1").arg(g + 1));
        // Only the shown group's button is marked as default.
        QCOMPARE(w.GroupButton[g]->isDefault(), g == 0);
    }
    QCOMPARE(w.MessageName[0]->text(), QStringLiteral("Message1"));
    QCOMPARE(w.Message[0]->text(), kDefaultRow0Text);
    QCOMPARE(w.Counter[0]->text(), QStringLiteral("45"));
    for (int r = 1; r < 20; ++r) {
        QVERIFY(w.MessageName[r]->text().isEmpty());
        QVERIFY(w.Message[r]->text().isEmpty());
        QCOMPARE(w.Counter[r]->text(), QStringLiteral("80"));
    }
    QVERIFY(!w.SaveButton->isEnabled());
    QVERIFY(!w.editor().startup() && !w.connection().startup());
    QCOMPARE(w.connection().port(), -1);
    QCOMPARE(w.book().groupMessages(), MessageBook::defaultBook());

    // No stored position: centred on the main screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Allows one pixel either way, since halving an odd size rounds.
    QVERIFY(qAbs(w.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(w.geometry().center().y() - screen.center().y()) <= 1);
    // An empty log means nothing was shown to the user during a normal start.
    QVERIFY(rig.dialogs.log().isEmpty());
}

void TestWindow1::storedBookVariants_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("shown"); // the group buttons' captions
    QTest::addColumn<int>("kept");          // records held in memory

    QStringList defaults;
    for (int g = 1; g <= 10; ++g)
        defaults << QStringLiteral("Group %1").arg(g);
    // An empty stored list gives the ten default groups.
    QTest::newRow("empty array: the default book") << QStringList() << defaults << 10;

    QStringList padded = defaults;
    // "Net[" decodes to the group name "Net". "R&D[a[b]" gives "R&D", and a button caption doubles
    // the & so it shows as a literal ampersand rather than a shortcut mark. The other eight groups
    // are filled from the defaults.
    padded[0] = "Net";
    padded[1] = "R&&D";
    QTest::newRow("short list completed") << QStringList{"Net[", "R&D[a[b]"} << padded << 10;

    // Twelve stored records: the buttons show the first ten names, but all twelve are kept.
    QStringList twelve;
    QStringList names;
    for (int g = 0; g < 12; ++g) {
        twelve << QStringLiteral("G%1[").arg(g);
        if (g < 10)
            names << QStringLiteral("G%1").arg(g);
    }
    QTest::newRow("records beyond the tenth kept") << twelve << names << 12;
}

void TestWindow1::storedBookVariants()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, shown);
    QFETCH(int, kept);

    WindowRig rig;
    writeSettings(rig.settingsFile(), stored);
    Window1 &w = rig.open();
    QStringList captions;
    for (QPushButton *b : w.GroupButton)
        captions << b->text();
    QCOMPARE(captions, shown);
    // kept counts records in memory, which can exceed the ten buttons.
    QCOMPARE(w.book().groupMessages().size(), kept);

    // Closing writes every record back, the extra ones included.
    w.close();
    // Closing stores the book in the settings tree; SavePreferences writes the file, as the
    // application does at its end.
    rig.prefs->SavePreferences();
    QCOMPARE(storedGroupMessages(rig.settingsFile()).size(), kept);
    // An exact match is checked only for the twelve-record row; the other rows were completed with
    // defaults, so the file no longer equals what was stored.
    if (kept == 12)
        QCOMPARE(storedGroupMessages(rig.settingsFile()), stored);
}

void TestWindow1::rowBudgetWhileTyping_data()
{
    QTest::addColumn<QString>("name"); // the row as the program filled it
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("intoName"); // type into the name field, else the text
    QTest::addColumn<int>("cursor");    // where typing starts; -1 at the end
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("counter");

    // The row budget is 80 characters: the text's length, plus the name's length and one more when
    // there is a name. For example, "abc" with 76 characters leaves 80 - 76 - 3 - 1 = 0.
    const QString a79(79, 'a'), a76(76, 'a'), a80(80, 'a');
    QTest::newRow("79 chars, one more fits") << "" << a79 << false << -1 << "b"
                                             << "" << a79 + "b"
                                             << "0";
    QTest::newRow("a further one changes nothing") << "" << a79 << false << -1 << "bc"
                                                   << "" << a79 + "b"
                                                   << "0";
    QTest::newRow("full row, typed at the name's end") << "abc" << a76 << true << -1 << "X"
                                                       << "abc" << a76 << "0";
    // At the name's start "X" goes in, and the row stays within budget by cutting the name's end:
    // "abc" becomes "Xab".
    QTest::newRow("full row, typed at the name's start") << "abc" << a76 << true << 0 << "X"
                                                         << "Xab" << a76 << "0";
    // A first name character would cost two (the character plus the one for having a name), and
    // the row has nothing left, so the name stays empty.
    QTest::newRow("80 chars, a first name character") << "" << a80 << true << -1 << "N"
                                                      << "" << a80 << "0";
    // "CQ" costs 2, plus 1 for having a name: 80 - 3 = 77.
    QTest::newRow("a name costs one more") << ""
                                           << "" << true << -1 << "CQ"
                                           << "CQ"
                                           << ""
                                           << "77";
    // '\b' stands for a Backspace key: two of them leave 74 characters and give 2 back.
    QTest::newRow("deleting gives back") << "abc" << a76 << false << -1 << "\b\b"
                                         << "abc" << QString(74, 'a') << "2";
}

void TestWindow1::rowBudgetWhileTyping()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, intoName);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedText);
    QFETCH(QString, counter);

    WindowRig rig;
    Window1 &w = rig.open();
    // Row 4 is a row other than the first, so its name limit is 8.
    const int row = 4;
    w.editor().fillRow(row, name, text);
    QCOMPARE(w.MessageName[row]->text(), name);
    QCOMPARE(w.Message[row]->text(), text);

    QLineEdit *field = intoName ? w.MessageName[row] : w.Message[row];
    // -1 puts the cursor at the end of the field's text.
    field->setCursorPosition(cursor < 0 ? int(field->text().size()) : cursor);
    for (QChar c : typed) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, QString(c));
    }
    QCOMPARE(w.MessageName[row]->text(), expectedName);
    QCOMPARE(w.Message[row]->text(), expectedText);
    QCOMPARE(w.Counter[row]->text(), counter);
    // When typing into a name was cut short, the cursor must end up at the end of the name. For
    // example, in the "name's start" row "Xab" is shorter than "abcX", so the cursor is expected
    // at 3.
    if (field->text().size() < (name + typed).size() && intoName)
        QCOMPARE(field->cursorPosition(), int(field->text().size())); // cut: cursor at the end
}

void TestWindow1::fillJudgesOnlyTheNewContents_data()
{
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("counter");

    const QString smile = QStringLiteral("\U0001F600");
    // A fill replaces both fields together, so the old 80-character text does not count: 8 + 1 +
    // 70 = 79 leaves 1.
    QTest::newRow("new name beside a long old text")
        << "" << QString(80, 'a') << "ABCDEFGH" << QString(70, 'b') << "ABCDEFGH" << QString(70, 'b') << "1";
    QTest::newRow("new text beside a long old name")
        << "ABCDEFGHIJ" << QString(69, 'a') << "" << QString(80, 'b') << "" << QString(80, 'b') << "0";
    // The new name costs 9, so the 80-character text is cut to 71 and the counter reaches 0.
    QTest::newRow("new contents over budget: text cut")
        << "x"
        << "y"
        << "ABCDEFGH" << QString(80, 'b') << "ABCDEFGH" << QString(71, 'b') << "0";
    // The name alone takes the whole budget: 79 characters plus 1 for having a name. The text "t"
    // has no room left.
    QTest::newRow("name alone over budget") << ""
                                            << "" << QString(85, 'n') << "t" << QString(79, 'n') << ""
                                            << "0";
    QTest::newRow("characters, not UTF-16 units") << ""
                                                  << ""
                                                  << "" << smile.repeated(80) << "" << smile.repeated(80) << "0";
    QTest::newRow("a pair is never split") << ""
                                           << ""
                                           << "" << smile.repeated(81) << "" << smile.repeated(80) << "0";
    // The per-field limit of 10 does not apply to a fill, so the 12-character name stays; 80 - 12
    // - 1 - 1 = 66.
    QTest::newRow("limits do not cut program text") << ""
                                                    << ""
                                                    << "LONGERTHAN10"
                                                    << "x"
                                                    << "LONGERTHAN10"
                                                    << "x"
                                                    << "66";
}

void TestWindow1::fillJudgesOnlyTheNewContents()
{
    QFETCH(QString, oldName);
    QFETCH(QString, oldText);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedText);
    QFETCH(QString, counter);

    WindowRig rig;
    Window1 &w = rig.open();
    // The first fill puts the old contents in place; the spies are attached only after it, so they
    // count only the second fill's changes.
    w.editor().fillRow(0, oldName, oldText);
    // Each field takes its new contents once, already cut (laying out a text costs).
    QSignalSpy nameSets(w.MessageName[0], &QLineEdit::textChanged);
    QSignalSpy textSets(w.Message[0], &QLineEdit::textChanged);
    w.editor().fillRow(0, name, text);
    // At most one change signal per field means each field was set once with its already-cut
    // value, not set in full and then cut.
    QVERIFY(nameSets.count() <= 1);
    QVERIFY(textSets.count() <= 1);
    QCOMPARE(w.MessageName[0]->text(), expectedName);
    QCOMPARE(w.Message[0]->text(), expectedText);
    QCOMPARE(w.Counter[0]->text(), counter);
}

// A row arriving over budget whose cut is what the row already shows still has Save judged
// again, as when it was set in full first: after "Don't save" a typed group name is unsaved.
void TestWindow1::fillOfTheShownRowJudgesSaveAgain()
{
    WindowRig rig;
    Window1 &w = rig.open();
    GroupEditor &editor = w.editor();
    const QString longText(100, 'x');
    // 100 characters with the name "nm" are cut to 77 (80 - 2 - 1).
    editor.fillRow(0, QStringLiteral("nm"), longText);
    // Calls the group-name handler directly, as typing would, so the editor holds an unsaved name.
    editor.GroupName_TextChange(QStringLiteral("Typed"));
    // Disabling Save here stands in for what the "Don't save" answer leaves behind.
    editor.setSaveEnabled(false);
    // The same arguments produce the same cut text, so neither field changes, yet Save must still
    // be judged again.
    editor.fillRow(0, QStringLiteral("nm"), longText);
    QVERIFY(editor.saveEnabled());
    QVERIFY(w.SaveButton->isEnabled());
}

void TestWindow1::changeTrackingFollowsTheSnapshots()
{
    WindowRig rig;
    // One stored record: group "Contest", row 0 named "cq" with the text "cq test".
    writeSettings(rig.settingsFile(), {QStringLiteral("Contest[cq[cq test]")});
    Window1 &w = rig.open();
    QVERIFY(!w.SaveButton->isEnabled());

    w.Message[0]->end(false);
    QTest::keyClicks(w.Message[0], QStringLiteral("!"));
    QVERIFY(w.SaveButton->isEnabled());
    QTest::keyClick(w.Message[0], Qt::Key_Backspace);
    // Removing the typed character brings the text back to its snapshot, which disables Save
    // again.
    QVERIFY(!w.SaveButton->isEnabled()); // typed back: unchanged again

    retype(w.Message[0], QStringLiteral("CQ TEST"));
    QCOMPARE(w.Message[0]->text(), QStringLiteral("CQ TEST"));
    // Compared with the snapshot without regard to case, "CQ TEST" equals "cq test".
    QVERIFY(!w.SaveButton->isEnabled()); // letter case alone is no change
    retype(w.MessageName[0], QStringLiteral("CQ"));
    QVERIFY(!w.SaveButton->isEnabled());

    // Renaming the group updates its button and the book's name list right away, before any save.
    retype(w.GroupName, QStringLiteral("Sprint"));
    QCOMPARE(w.GroupButton[0]->text(), QStringLiteral("Sprint"));
    QCOMPARE(w.book().groupNames().at(0), QStringLiteral("Sprint"));
    QVERIFY(w.SaveButton->isEnabled());
    retype(w.GroupName, QStringLiteral("contest"));
    // "contest" matches the stored "Contest" apart from case, so Save goes off, while the button
    // still shows the case as typed.
    QVERIFY(!w.SaveButton->isEnabled());
    QCOMPARE(w.GroupButton[0]->text(), QStringLiteral("contest"));
}

void TestWindow1::bracketsAreRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("group name") << "GroupName";
    QTest::newRow("message name") << "MessageName_3";
    QTest::newRow("message text") << "Message_3";
}

void TestWindow1::bracketsAreRefused()
{
    QFETCH(QString, field);
    WindowRig rig;
    Window1 &w = rig.open();
    // Each data row names a field by its objectName.
    auto *edit = w.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    retype(edit, QStringLiteral("a[b]"));
    QCOMPARE(edit->text(), QStringLiteral("ab"));
    edit->end(false);
    // The pasted "]x[" keeps only "x".
    QApplication::clipboard()->setText(QStringLiteral("]x["));
    edit->paste();
    QCOMPARE(edit->text(), QStringLiteral("abx"));

    // Saved and read back, the group has its twenty messages where they were.
    w.MessageName[19]->setText(QStringLiteral("last"));
    QTest::mouseClick(w.SaveButton, Qt::LeftButton);
    const GroupRecord group = decodeGroupRecord(w.book().groupMessages().at(0));
    QCOMPARE(group.names.at(19), QStringLiteral("last"));
    QCOMPARE(group.groupName, w.GroupName->text());
}

void TestWindow1::groupSwitch_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("shownGroup");
    QTest::addColumn<bool>("saveEnabled");
    QTest::addColumn<bool>("editStored");

    // The message is edited only in the "edited" rows, and only those rows queue an answer; the
    // click then goes to the third group's button.
    QTest::newRow("clean: no question") << false << Answer::Save << 2 << false << false;
    QTest::newRow("Save") << true << Answer::Save << 2 << false << true;
    QTest::newRow("Don't Save") << true << Answer::DontSave << 2 << false << false;
    // Cancel stays on group 0 with Save still enabled.
    QTest::newRow("Cancel") << true << Answer::Cancel << 0 << true << false;
}

void TestWindow1::groupSwitch()
{
    QFETCH(bool, edited);
    QFETCH(Answer, answer);
    QFETCH(int, shownGroup);
    QFETCH(bool, saveEnabled);
    QFETCH(bool, editStored);

    WindowRig rig;
    writeSettings(rig.settingsFile(), {QStringLiteral("One[a[first]"), QStringLiteral("Two[b[second]")});
    Window1 &w = rig.open();
    if (edited) {
        retype(w.Message[0], QStringLiteral("edited"));
        rig.dialogs.answer(answer);
    }

    QTest::mouseClick(w.GroupButton[2], Qt::LeftButton);

    const QStringList expectedQuestions = edited
        ? QStringList{QStringLiteral("Do you want to save changes to this group before changing?")}
        : QStringList{};
    QCOMPARE(rig.dialogs.questions(), expectedQuestions);
    QCOMPARE(w.book().currentGroup(), shownGroup);
    QCOMPARE(w.SaveButton->isEnabled(), saveEnabled);
    // The default marker moves to whichever group ends up shown.
    QCOMPARE(w.GroupButton[shownGroup]->isDefault(), true);
    QCOMPARE(w.GroupButton[shownGroup == 0 ? 2 : 0]->isDefault(), false);
    // After the switch, or after the cancelled switch, focus is parked on the hidden DummyField.
    QCOMPARE(w.focusWidget(), w.DummyField);
    // Group 3 has no stored record, so it shows the default name "Group 3" and empty rows.
    QCOMPARE(w.GroupName->text(), shownGroup == 0 ? QStringLiteral("One") : QStringLiteral("Group 3"));
    if (shownGroup == 0)
        QCOMPARE(w.Message[0]->text(), QStringLiteral("edited")); // cancelled: edits still there
    else
        QVERIFY(w.Message[0]->text().isEmpty());

    // Only Save puts the edit into record 0; Don't Save and Cancel leave "first".
    const QString record = decodeGroupRecord(w.book().groupMessages().at(0)).texts.at(0);
    QCOMPARE(record, editStored ? QStringLiteral("edited") : QStringLiteral("first"));
    // The settings file holds the same row-0 text as the book in memory.
    QCOMPARE(decodeGroupRecord(storedGroupMessages(rig.settingsFile()).value(0)).texts.at(0), record);

    // Back to the first group: it shows what its record holds.
    QTest::mouseClick(w.GroupButton[0], Qt::LeftButton);
    if (shownGroup != 0)
        QCOMPARE(w.Message[0]->text(), record);
}

void TestWindow1::ownButtonReloadsWithoutQuestion()
{
    WindowRig rig;
    Window1 &w = rig.open();
    retype(w.Message[0], QStringLiteral("unsaved"));
    retype(w.GroupName, QStringLiteral("Typed"));
    QVERIFY(w.SaveButton->isEnabled());

    // Clicking the button of the group already shown reloads its rows without asking. The typed
    // group name and Save's state are left as they were.
    QTest::mouseClick(w.GroupButton[0], Qt::LeftButton);
    QVERIFY(rig.dialogs.questions().isEmpty());
    QCOMPARE(w.Message[0]->text(), kDefaultRow0Text);
    QCOMPARE(w.GroupName->text(), QStringLiteral("Typed")); // the name stays as typed
    QVERIFY(w.SaveButton->isEnabled());                     // the button keeps its state
}

void TestWindow1::dontSaveKeepsTheTypedGroupName()
{
    WindowRig rig;
    Window1 &w = rig.open();
    retype(w.GroupName, QStringLiteral("Renamed"));
    rig.dialogs.answer(Answer::DontSave);
    QTest::mouseClick(w.GroupButton[5], Qt::LeftButton);

    // Don't Save leaves Save disabled, the button showing "Renamed", and the record keeping "Group
    // 1", while the editor still counts as dirty.
    QVERIFY(!w.SaveButton->isEnabled());
    QCOMPARE(w.GroupButton[0]->text(), QStringLiteral("Renamed"));
    QCOMPARE(decodeGroupRecord(w.book().groupMessages().at(0)).groupName, QStringLiteral("Group 1"));
    QVERIFY(w.editor().isDirty());
    // Any edit in the group now shown shows the unsaved name again.
    QTest::keyClicks(w.Message[7], QStringLiteral("x"));
    QTest::keyClick(w.Message[7], Qt::Key_Backspace);
    QVERIFY(w.SaveButton->isEnabled());
}

void TestWindow1::saveWritesTheSettingsFile()
{
    WindowRig rig;
    Window1 &w = rig.open();
    // A fresh rig has no settings file until something is saved.
    QVERIFY(!QFile::exists(rig.settingsFile()));
    QTest::mouseClick(w.GroupButton[3], Qt::LeftButton);
    retype(w.GroupName, QStringLiteral("Contest"));
    retype(w.MessageName[0], QStringLiteral("CQ"));
    retype(w.Message[0], QStringLiteral("CQ TEST"));
    // Focus is moved to another row first, so the check below shows that saving moves it to
    // DummyField.
    w.MessageName[5]->setFocus();
    QTest::mouseClick(w.SaveButton, Qt::LeftButton);

    QVERIFY(!w.SaveButton->isEnabled());
    QCOMPARE(w.focusWidget(), w.DummyField);
    // A record is the group name, then "[", then twenty "name[text]" pairs; the nineteen empty
    // rows give "[]" each.
    const QString record = QStringLiteral("Contest[CQ[CQ TEST]") + QStringLiteral("[]").repeated(19);
    QCOMPARE(w.book().groupMessages().at(3), record);
    QStringList expected = MessageBook::defaultBook();
    expected[3] = record;
    // Saving writes the file right away: the default book with the fourth group replaced.
    QCOMPARE(storedGroupMessages(rig.settingsFile()), expected);
    QVERIFY(rig.dialogs.log().isEmpty());
}

void TestWindow1::closeQuestion_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("storedText");

    // Save stores the edit, Don't Save keeps the default text, and Cancel leaves the window open.
    QTest::newRow("Save") << Answer::Save << true << "edited";
    QTest::newRow("Don't Save") << Answer::DontSave << true << kDefaultRow0Text;
    QTest::newRow("Cancel") << Answer::Cancel << false << QString();
}

void TestWindow1::closeQuestion()
{
    QFETCH(Answer, answer);
    QFETCH(bool, closed);
    QFETCH(QString, storedText);

    WindowRig rig;
    Window1 &w = rig.open();
    retype(w.Message[0], QStringLiteral("edited"));
    rig.dialogs.answer(answer);
    // close() returns whether the window closed.
    QCOMPARE(w.close(), closed);
    QCOMPARE(rig.dialogs.questions(), QStringList{QStringLiteral("Do you want to save changes before closing?")});
    QCOMPARE(w.isVisible(), !closed);
    // The file is written even when closing was cancelled, and it must still lack the unsaved
    // edit.
    rig.prefs->SavePreferences(); // the application's close step

    if (!closed) {
        QCOMPARE(w.Message[0]->text(), QStringLiteral("edited"));
        QVERIFY(w.SaveButton->isEnabled());
        QVERIFY(!storedGroupMessages(rig.settingsFile()).join(QString()).contains(QStringLiteral("edited")));
        return;
    }
    QCOMPARE(decodeGroupRecord(storedGroupMessages(rig.settingsFile()).value(0)).texts.at(0), storedText);
}

void TestWindow1::closeWithoutEditsAsksNothing()
{
    WindowRig rig;
    // "ttyGone0" is not among the simulated ports, yet it is kept as the port name and stored
    // back.
    writeSettings(rig.settingsFile(), MessageBook::defaultBook(), 40, 30, QStringLiteral("ttyGone0"));
    Window1 &w = rig.open();
    QCOMPARE(w.connection().portName(), QStringLiteral("ttyGone0"));
    QVERIFY(w.close());
    QVERIFY(rig.dialogs.log().isEmpty());
    QVERIFY(!w.isVisible());

    // Stored into the tree at close; the file itself is written at the application's end.
    plist before(rig.settingsFile());
    QCOMPARE(before.root->GetString(QStringLiteral("PortName")), QStringLiteral("ttyGone0"));
    rig.prefs->SavePreferences();
    plist after(rig.settingsFile());
    QCOMPARE(after.root->GetInteger(QStringLiteral("Top")), 40);
    QCOMPARE(after.root->GetInteger(QStringLiteral("Left")), 30);
    QCOMPARE(after.root->GetString(QStringLiteral("PortName")), QStringLiteral("ttyGone0"));
    QCOMPARE(storedGroupMessages(rig.settingsFile()).size(), 10);
}

void TestWindow1::closeDuringProbeIsDeferred()
{
    WindowRig rig;
    Window1 &w = rig.open();
    w.move(200, 150);
    int quits = 0;
    connect(&w, &Window1::quitRequested, this, [&] { ++quits; });

    // Holding an exchange open makes closing wait.
    w.link().beginExchange(); // the port is in use, as by a probe
    // Closing during the exchange is refused for now: quitting is set, the shutdown timer runs,
    // and a small window is shown centred on the main one.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(w.connection().quitting());
    QVERIFY(w.ShutdownTimer->isActive());
    ShutdownWindow *shutdown = w.shutdownWindow();
    QVERIFY(shutdown && shutdown->isVisible());
    QCOMPARE(shutdown->windowTitle(), QStringLiteral("V5 Utility"));
    QCOMPARE(shutdown->geometry().center(), w.geometry().center());

    // Ticks while the probe runs do nothing.
    QTest::qWait(40);
    QCOMPARE(quits, 0);
    w.link().endExchange();
    // Once the exchange ends, a later tick emits quitRequested; QTRY_VERIFY waits for it.
    QTRY_VERIFY(quits >= 1);
    QVERIFY(w.connection().quitting());
}

void TestWindow1::editsDuringOpeningProbeCount_data()
{
    QTest::addColumn<QString>("field"); // "text" or "group"
    QTest::newRow("row 2's text") << QStringLiteral("text");
    QTest::newRow("group name") << QStringLiteral("group");
}

// The stored port's device never answers, so the opening's sweep runs its full course with
// the window on screen; what the user types meanwhile must be kept like any other edit.
void TestWindow1::editsDuringOpeningProbeCount()
{
    QFETCH(QString, field);
    WindowRig rig;
    writeSettings(rig.settingsFile(), MessageBook::defaultBook(), 40, 30, QStringLiteral("ttyS0"));
    bool typedWhileConnecting = false;
    // The callback is scheduled on the fake clock and runs while open() is still in its connection
    // attempt, as typedWhileConnecting confirms. rig.window is already set by then, because open()
    // assigns it before calling Event_Open.
    rig.clock.at(500, [&] {
        Window1 &w = *rig.window;
        typedWhileConnecting = w.ConnectedText->text() == QStringLiteral("Connecting... ");
        retype(field == QStringLiteral("text") ? w.Message[1] : w.GroupName, QStringLiteral("typed early"));
    });
    Window1 &w = rig.open();
    QVERIFY(typedWhileConnecting);
    QCOMPARE(w.ConnectedText->text(), QStringLiteral("Connection Failed."));
    // The sweep ended in failure, but the early edit survived it and still enables Save.
    QVERIFY(w.SaveButton->isEnabled());

    rig.dialogs.answer(Answer::Save);
    QVERIFY(w.close());
    QCOMPARE(rig.dialogs.questions(), QStringList{QStringLiteral("Do you want to save changes before closing?")});
    rig.prefs->SavePreferences();
    const GroupRecord stored = decodeGroupRecord(storedGroupMessages(rig.settingsFile()).value(0));
    if (field == QStringLiteral("text"))
        QCOMPARE(stored.texts.at(1), QStringLiteral("typed early"));
    else
        QCOMPARE(stored.groupName, QStringLiteral("typed early"));
}

void TestWindow1::restartShowsWhatWasSaved()
{
    // The first rig lives until the test ends, so its temporary folder is still there when the
    // second rig reads the same settings.
    WindowRig first;
    {
        Window1 &w = first.open();
        w.setGeometry(QRect(QPoint(123, 77), w.size()));
        w.connection().setPortName(QStringLiteral("ttyUSB7")); // the port last chosen
        QTest::mouseClick(w.GroupButton[6], Qt::LeftButton);
        retype(w.GroupName, QStringLiteral("Field Day"));
        retype(w.MessageName[2], QStringLiteral("FD"));
        retype(w.Message[2], QStringLiteral("CQ FD "));
        // Pasting an accented letter and an emoji checks that text outside ASCII survives the
        // round trip through the file.
        QApplication::clipboard()->setText(QStringLiteral("\u00e9\U0001F600"));
        w.Message[2]->paste();
        QTest::mouseClick(w.SaveButton, Qt::LeftButton);
        QVERIFY(w.close());
        // Writes position, port name and book, as the application's end would.
        first.prefs->SavePreferences();
    }

    WindowRig second(first.resourcesDir);
    Window1 &w = second.open();
    QCOMPARE(w.geometry().topLeft(), QPoint(123, 77));
    QCOMPARE(w.connection().portName(), QStringLiteral("ttyUSB7"));
    QCOMPARE(w.GroupButton[6]->text(), QStringLiteral("Field Day"));
    // The stored group name shows on its button, but its rows appear only once it is chosen.
    QTest::mouseClick(w.GroupButton[6], Qt::LeftButton);
    QCOMPARE(w.GroupName->text(), QStringLiteral("Field Day"));
    QCOMPARE(w.MessageName[2]->text(), QStringLiteral("FD"));
    QCOMPARE(w.Message[2]->text(), QStringLiteral("CQ FD \u00e9\U0001F600"));
    QVERIFY(!w.SaveButton->isEnabled());
}

void TestWindow1::unwritableSettingsFolder()
{
    // A file where the Resources folder should be, and where the user's configuration folder
    // would be made: no write can succeed, whoever runs this.
    QTemporaryDir dir;
    // A plain file named Resources means neither the settings folder nor a configuration folder
    // beneath it can be created.
    const QString notAFolder = dir.filePath(QStringLiteral("Resources"));
    {
        QFile blocker(notAFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Qt finds the user's configuration folder through XDG_CONFIG_HOME on Unix. It is pointed
    // under the blocking file only while the window opens, then restored.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(notAFolder + QStringLiteral("/config")));
    WindowRig rig(notAFolder);
    Window1 &w = rig.open();
    qputenv("XDG_CONFIG_HOME", oldConfig);

    retype(w.Message[1], QStringLiteral("kept in memory"));
    QTest::mouseClick(w.SaveButton, Qt::LeftButton);
    // The first failed write shows exactly one message, naming the settings file and giving the
    // system's reason as its detail.
    QCOMPARE(rig.dialogs.messages().size(), 1);
    const FakeDialogs::Shown told = rig.dialogs.log().constLast();
    QVERIFY2(told.text.contains(QDir::toNativeSeparators(rig.prefs->PreferenceFile)), qPrintable(told.text));
    QVERIFY(!told.detail.isEmpty()); // the system's reason
    QVERIFY(rig.prefs->lastSaveFailed());
    // Save is disabled even though the write failed, and the edit stays in the book in memory.
    QVERIFY(!w.SaveButton->isEnabled());
    QCOMPARE(decodeGroupRecord(w.book().groupMessages().at(0)).texts.at(1), QStringLiteral("kept in memory"));

    // Told once per run: later failures stay quiet, and the program goes on.
    retype(w.Message[2], QStringLiteral("again"));
    QTest::mouseClick(w.SaveButton, Qt::LeftButton);
    QVERIFY(w.close());
    rig.prefs->SavePreferences();
    // The second failed save and the save at close add no message; the edit is still kept in
    // memory.
    QCOMPARE(rig.dialogs.messages().size(), 1);
    QCOMPARE(decodeGroupRecord(w.book().groupMessages().at(0)).texts.at(2), QStringLiteral("again"));
}

// What a screen reader says of a widget.
QString spoken(QWidget *w, QAccessible::Text what = QAccessible::Name)
{
    // With no accessible interface the result is an empty string, which everyControlIsNamed counts
    // as unnamed.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(what) : QString();
}

void TestWindow1::accessibleNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("port menu") << "SerialPortMenu"
                               << "Serial port";
    QTest::newRow("lamp") << "ConnectedIndicator"
                          << "Connection lamp";
    QTest::newRow("reconnect") << "ReConnectButton"
                               << "ReConnect";
    // A group button's accessible name follows its position, not the group's current name.
    QTest::newRow("first group") << "GroupButton_0"
                                 << "Group 1";
    QTest::newRow("fourth group") << "GroupButton_3"
                                  << "Group 4";
    QTest::newRow("last group") << "GroupButton_9"
                                << "Group 10";
    QTest::newRow("progress wheel") << "ProgressWheel1"
                                    << "Transfer in progress";
    QTest::newRow("group name") << "GroupName"
                                << "Current group name";
    QTest::newRow("trace") << "Trace"
                           << "Trace";
    QTest::newRow("save") << "SaveButton"
                          << "Save";
    QTest::newRow("read") << "ReadButton"
                          << "Read";
    QTest::newRow("write") << "WriteButton"
                           << "Write";
    QTest::newRow("first name") << "MessageName_0"
                                << "Message 1 name";
    QTest::newRow("third name") << "MessageName_2"
                                << "Message 3 name";
    QTest::newRow("third text") << "Message_2"
                                << "Message 3 text";
    QTest::newRow("last text") << "Message_19"
                               << "Message 20 text";
    // A row label speaks its row number, counted from 1.
    QTest::newRow("row number") << "Label1_4"
                                << "5";
}

void TestWindow1::accessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    WindowRig rig;
    Window1 &w = rig.open();
    auto *widget = w.findChild<QWidget *>(control);
    QVERIFY(widget);
    QCOMPARE(spoken(widget), name);
}

// Every control speaks a name, those the keyboard reaches each a different one; a group
// button tells its group's name, and a counter what its number counts.
void TestWindow1::everyControlIsNamed()
{
    WindowRig rig;
    Window1 &w = rig.open();
    QStringList unnamed;
    QStringList focusable;
    // Only direct children of the central widget are taken, so parts inside a control are not
    // counted on their own.
    const auto controls = w.centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // 26 fixed controls, plus a name, a text, a counter and a number label for each row.
    QCOMPARE(controls.size(), 26 + 4 * BookRules::kMessageCount); // every control, each row of four
    for (QWidget *control : controls) {
        const QString name = spoken(control);
        if (name.trimmed().isEmpty())
            unnamed << control->objectName();
        if (control->focusPolicy() != Qt::NoFocus)
            focusable << name;
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u' ')));
    // A set no smaller than the list means no two focusable controls share a name.
    QCOMPARE(QSet<QString>(focusable.begin(), focusable.end()).size(), focusable.size());

    QCOMPARE(spoken(w.GroupButton[1], QAccessible::Description), QStringLiteral("Group 2"));
    w.GroupButton[1]->click();
    retype(w.GroupName, QStringLiteral("Shopping"));
    // After renaming, the name stays "Group 2" and only the description follows the typed name.
    QCOMPARE(spoken(w.GroupButton[1]), QStringLiteral("Group 2"));
    QCOMPARE(spoken(w.GroupButton[1], QAccessible::Description), QStringLiteral("Shopping"));
    // A counter speaks its number as its name, and its description says which message it counts
    // for.
    QCOMPARE(spoken(w.Counter[6]), w.Counter[6]->text());
    QCOMPARE(spoken(w.Counter[6], QAccessible::Description), QStringLiteral("Characters left in message 7"));
}

// A dark desktop leaves the window as it is drawn: black text on its light grey and white.
void TestWindow1::lightLookUnderADarkScheme()
{
    // DarkScheme is created before the rig, so the window opens under it and stays under it for
    // the whole test.
    DarkScheme dark;
    WindowRig rig;
    Window1 &w = rig.open();
    const QList<QWidget *> texts{w.SerialPortLabel, w.ConnectedText, w.ReConnectButton, w.GroupButton[0],
                                 w.GroupButton[7],  w.Label4,        w.GroupName,       w.Trace,
                                 w.Label2,          w.Label3,        w.Label1[0],       w.Label1[19],
                                 w.MessageName[0],  w.Message[0],    w.Counter[0],      w.Counter[19]};
    // The screenshot is saved only when WMMU_BINARY_DIR is set and the folder can be made; it
    // plays no part in the check.
    const QString build = qEnvironmentVariable("WMMU_BINARY_DIR");
    if (!build.isEmpty() && QDir().mkpath(build + QStringLiteral("/screenshots")))
        w.grab().save(build + QStringLiteral("/screenshots/main-window-dark-scheme.png"));
    // An empty list passes; otherwise its lines are joined into the failure message.
    const QStringList problems = legibilityProblems(texts);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

QTEST_MAIN(TestWindow1)
#include "tst_window1.moc"
