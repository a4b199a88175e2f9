// Window and control states stored in a property-list file and put back, through
// a saved and reloaded file.
#include "PlistTestSupport.h"
#include "plistcontrols/PlistClipboard.h"
#include "plistcontrols/PlistControls.h"
#include "plistcontrols/PlistQColor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

using Rows = QList<QStringList>;

// Sets the object name, and sets the "index" property only for a non-negative index. The
// controlKeys cases expect PlistControls to key an entry as name.index, with -1 when the property
// is absent, so -1 here means the control is not part of a control array.
QWidget *named(QWidget *w, const QString &name, int index = -1)
{
    w->setObjectName(name);
    if (index >= 0)
        w->setProperty("index", index);
    return w;
}

// Each item becomes a one-cell row, so list contents compare against the same Rows values that
// tables use.
Rows rowsOf(const QListWidget &list)
{
    Rows rows;
    for (int i = 0; i < list.count(); ++i)
        rows.append({list.item(i)->text()});
    return rows;
}

Rows rowsOf(const QTableWidget &table)
{
    Rows rows;
    for (int i = 0; i < table.rowCount(); ++i) {
        QStringList cells;
        for (int j = 0; j < table.columnCount(); ++j)
            cells.append(table.item(i, j) ? table.item(i, j)->text() : QStringLiteral("<none>"));
        rows.append(cells);
    }
    return rows;
}

// Combo-box items become one-cell rows, so they compare like list rows.
Rows itemsOf(const QComboBox &menu)
{
    Rows rows;
    for (int i = 0; i < menu.count(); ++i)
        rows.append({menu.itemText(i)});
    return rows;
}

// Only the first cell of each row is used. An empty row adds an empty item, because value(0) falls
// back to an empty string.
void fill(QListWidget &list, const Rows &rows)
{
    for (const QStringList &row : rows)
        list.addItem(row.value(0));
}

// The row count becomes exactly rows.size(), which drops any rows already there. The column count
// stays whatever the caller built the table with.
void fill(QTableWidget &table, const Rows &rows)
{
    table.setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        for (int j = 0; j < rows.at(i).size(); ++j)
            table.setItem(i, j, new QTableWidgetItem(rows.at(i).at(j)));
    }
}

} // namespace

// Each test builds a fresh file object over controls.plist in a temporary directory and stores
// control states into its root. Most tests then save and reload to check what survives on disk.
class TestPlistControls : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_path;
    // Owns the file object and, through it, the tree. Replacing it invalidates every plistDict
    // pointer taken from the old one.
    std::unique_ptr<plist> m_file;

    plistDict *freshFile()
    {
        m_path = m_dir.filePath(QStringLiteral("controls.plist"));
        // Deleting the file left by an earlier test makes each test start from a missing file and
        // an empty root.
        QFile::remove(m_path);
        m_file = std::make_unique<plist>(m_path);
        // The constructor on a missing file may leave the error flag set. Clearing it here means
        // expectNoError only sees errors raised by the test's own calls.
        clearError();
        return m_file->root.get();
    }
    // Saves the file and reads it again from disk.
    plistDict *reloaded()
    {
        // A failed save returns nullptr, so the caller's QVERIFY(root) stops the test before it
        // touches a tree that was never reloaded.
        m_file->Save();
        if (m_file->error)
            return nullptr;
        // Re-reading from the path proves the stored values survive a save. The old tree is
        // destroyed here, so callers must reassign their root pointer.
        m_file = std::make_unique<plist>(m_path);
        if (m_file->error)
            return nullptr;
        return m_file->root.get();
    }
    void clearError()
    {
        m_file->error = false;
        m_file->errorMessage.clear();
    }
    void expectError(const QString &message)
    {
        // Both the flag and the exact message are checked, so a different error from the same call
        // fails the test.
        QVERIFY(m_file->error);
        QCOMPARE(m_file->errorMessage, message);
    }
    void expectNoError() { QVERIFY2(!m_file->error, qPrintable(m_file->errorMessage)); }

private slots:
    void windowRoundTrip()
    {
        plistDict *root = freshFile();
        QWidget w;
        w.setWindowTitle(QStringLiteral("Message Book"));
        w.setGeometry(30, 40, 320, 210);
        // The window is shown and exposed before its frame is read, so frameGeometry includes any
        // frame the window manager adds. That frame is what SetWindow is expected to store.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect frame = w.frameGeometry();
        PlistControls::SetWindow(*root, QStringLiteral("Main"), &w);
        expectNoError();
        // The window's entry holds the title as windowName and the frame as a WindowPos dictionary
        // of left, top, width and height, in that order.
        QCOMPARE(describe(root->child(QStringLiteral("Main"))),
                 QStringLiteral("{windowName:string=Message Book,WindowPos:dict{left:integer=%1,top:integer=%2,"
                                "width:integer=%3,height:integer=%4}}")
                     .arg(frame.left())
                     .arg(frame.top())
                     .arg(frame.width())
                     .arg(frame.height()));

        root = reloaded();
        QVERIFY(root);
        QWidget w2;
        // A small, different geometry makes the restore visible: the comparison can only pass if
        // GetWindow moved and resized the window.
        w2.setGeometry(0, 0, 50, 50);
        w2.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w2));
        PlistControls::GetWindow(*root, QStringLiteral("Main"), &w2);
        expectNoError();
        QCOMPARE(w2.windowTitle(), QStringLiteral("Message Book"));
        // QTRY_COMPARE polls, because the window manager may apply the new geometry after
        // GetWindow has returned.
        QTRY_COMPARE(w2.frameGeometry(), frame);
    }

    void getWindowStoresAWindowNeverStored()
    {
        plistDict *root = freshFile();
        QWidget w;
        w.setWindowTitle(QStringLiteral("As It Is"));
        w.setGeometry(11, 12, 130, 140);
        const QRect frame = w.frameGeometry();
        // GetWindow on a key that was never stored leaves title and geometry as they are. It
        // writes the window's present state into the file instead, as the reload below shows.
        PlistControls::GetWindow(*root, QStringLiteral("New"), &w);
        QCOMPARE(w.windowTitle(), QStringLiteral("As It Is"));
        QCOMPARE(w.frameGeometry(), frame);
        root = reloaded();
        QVERIFY(root);
        // The entry is read back after the reload, so it must have been saved and not only held in
        // memory.
        plistDict *pos = root->child(QStringLiteral("New"))->child(QStringLiteral("WindowPos"));
        QCOMPARE(root->child(QStringLiteral("New"))->GetString(QStringLiteral("windowName")),
                 QStringLiteral("As It Is"));
        QCOMPARE(QRect(pos->GetInteger(QStringLiteral("left")), pos->GetInteger(QStringLiteral("top")),
                       pos->GetInteger(QStringLiteral("width")), pos->GetInteger(QStringLiteral("height"))),
                 frame);
    }

    void listBoxRoundTrip_data()
    {
        // 0 selects a QListWidget; any other value is the column count of a QTableWidget.
        QTest::addColumn<int>("columns"); // 0: a QListWidget
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("stored");
        // default holds the selected row's text and elements holds the rows in order. A one-column
        // table stores plain strings like a list, while wider tables store one array per row.
        QTest::newRow("one column")
            << 0 << Rows{{"Alpha"}, {"Beta"}, {"Gamma"}} << 1
            << "{default:string=Beta,elements:array[0:string=Alpha,1:string=Beta,2:string=Gamma]}";
        QTest::newRow("nothing selected")
            << 0 << Rows{{"Alpha"}, {"Beta"}} << -1 << "{default:string=,elements:array[0:string=Alpha,1:string=Beta]}";
        QTest::newRow("table of one column")
            << 1 << Rows{{"x"}, {"y"}} << 0 << "{default:string=x,elements:array[0:string=x,1:string=y]}";
        // The current cell here is row 1, last column, yet the expected default is "2". The stored
        // selection is the text of the selected row's first cell.
        QTest::newRow("three columns")
            << 3 << Rows{{"1", "Hello", "World"}, {"2", "Good", "Bye"}} << 1
            << "{default:string=2,elements:array[0:array[0:string=1,1:string=Hello,2:string=World],"
               "1:array[0:string=2,1:string=Good,2:string=Bye]]}";
        QTest::newRow("empty") << 3 << Rows{} << -1 << "{default:string=,elements:array[]}";
    }
    void listBoxRoundTrip()
    {
        QFETCH(int, columns);
        QFETCH(Rows, rows);
        QFETCH(int, selected);
        QFETCH(QString, stored);
        plistDict *root = freshFile();
        // No index property is set, so the key is the object name plus ".-1".
        const QString key = QStringLiteral("Names.-1");
        if (columns == 0) {
            QListWidget list;
            named(&list, QStringLiteral("Names"));
            fill(list, rows);
            // setCurrentRow(-1) clears the selection, which is how "nothing selected" gets an
            // empty default.
            list.setCurrentRow(selected);
            PlistControls::SetListbox(*root, &list);
        } else {
            QTableWidget table(0, columns);
            named(&table, QStringLiteral("Names"));
            fill(table, rows);
            // Set only when there is a selection. Otherwise the table's current row stays -1,
            // matching the stored empty default.
            if (selected >= 0)
                table.setCurrentCell(selected, columns - 1);
            PlistControls::SetListbox(*root, &table);
        }
        expectNoError();
        QCOMPARE(describe(root->child(key)), stored);

        root = reloaded();
        QVERIFY(root);
        if (columns == 0) {
            QListWidget list;
            named(&list, QStringLiteral("Names"));
            // The new list starts empty, so every row comes from the file. true asks for the
            // stored selection to be applied as well.
            PlistControls::GetListbox(*root, &list, true);
            QCOMPARE(rowsOf(list), rows);
            QCOMPARE(list.currentRow(), selected);
        } else {
            QTableWidget table(0, columns);
            named(&table, QStringLiteral("Names"));
            PlistControls::GetListbox(*root, &table, true);
            QCOMPARE(rowsOf(table), rows);
            // In the empty case the stored default is empty and the current row is expected to
            // stay -1.
            QCOMPARE(table.currentRow(), selected);
        }
        expectNoError();
    }

    void controlKeys_data()
    {
        // With an index property the key is the name without its _index suffix plus the index, so
        // "Names_1" with index 1 gives "Names.1". Without one the name is kept whole, even one
        // like "Row_3" that ends in an underscore and a number.
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::newRow("not in a control array") << "Names" << -1 << "Names.-1";
        QTest::newRow("member named with its index") << "Names_1" << 1 << "Names.1";
        QTest::newRow("member named like the array") << "Names" << 2 << "Names.2";
        QTest::newRow("a name that only looks indexed") << "Row_3" << -1 << "Row_3.-1";
    }
    void controlKeys()
    {
        QFETCH(QString, objectName);
        QFETCH(int, index);
        QFETCH(QString, key);
        plistDict *root = freshFile();
        QListWidget list;
        QComboBox menu;
        named(&list, objectName, index);
        named(&menu, objectName, index);
        PlistControls::SetListbox(*root, &list);
        // keyAt(0) is the first key in insertion order, the only one in this fresh root.
        QCOMPARE(root->types.keyAt(0), key);
        // Removing the list's entry lets the menu's entry be checked on the same key. The count of
        // 1 shows the menu stored one entry and added none under another key.
        root->Remove(key);
        PlistControls::SetPopup(*root, &menu);
        QCOMPARE(root->types.keyAt(0), key);
        QCOMPARE(root->count(), 1);
    }

    void storingAgainReplacesTheEntry()
    {
        plistDict *root = freshFile();
        // This unrelated entry shows that the second store leaves other keys alone.
        root->SetInteger(QStringLiteral("Top"), 5);
        QTableWidget table(0, 2);
        named(&table, QStringLiteral("Grid"));
        fill(table, {{"a", "b"}, {"c", "d"}});
        PlistControls::SetListbox(*root, &table);
        // setRowCount(0) empties the table before the refill, so only the new row is stored.
        table.setRowCount(0);
        fill(table, {{"e", "f"}});
        table.setCurrentCell(0, 1);
        // Storing under an existing key is expected to replace the whole dictionary. The result is
        // one row and default "e", the first cell of the current row, even though the current cell
        // is in column 1.
        PlistControls::SetListbox(*root, &table);
        QCOMPARE(describe(root),
                 QStringLiteral("{Top:integer=5,Grid.-1:dict{default:string=e,"
                                "elements:array[0:array[0:string=e,1:string=f]]}}"));
    }

    void storedRowsComeAfterThePresentOnes()
    {
        plistDict *root = freshFile();
        {
            QListWidget list;
            named(&list, QStringLiteral("L"));
            fill(list, {{"a"}, {"b"}});
            list.setCurrentRow(1);
            PlistControls::SetListbox(*root, &list);
            QTableWidget table(0, 2);
            named(&table, QStringLiteral("T"));
            fill(table, {{"k", "v"}, {"k2", "v2"}});
            // Current cell (1, 0) selects the second row, so the stored default is "k2".
            table.setCurrentCell(1, 0);
            PlistControls::SetListbox(*root, &table);
            QComboBox menu;
            named(&menu, QStringLiteral("M"));
            menu.addItems({"p", "q"});
            menu.setCurrentIndex(1);
            PlistControls::SetPopup(*root, &menu);
        }
        root = reloaded();
        QVERIFY(root);

        // Rows already there stay; the stored ones follow, and the selection is
        // the stored row, not a present one with the same text or number.
        QListWidget list;
        named(&list, QStringLiteral("L"));
        // Present row "b" has the same text as the stored selection. Reading must append the
        // stored rows after it and select row 2, the appended "b", not row 0.
        fill(list, {{"b"}});
        PlistControls::GetListbox(*root, &list, true);
        QCOMPARE(rowsOf(list), (Rows{{"b"}, {"a"}, {"b"}}));
        QCOMPARE(list.currentRow(), 2);

        QTableWidget table(0, 2);
        named(&table, QStringLiteral("T"));
        fill(table, {{"old", "row"}});
        PlistControls::GetListbox(*root, &table, true);
        QCOMPARE(rowsOf(table), (Rows{{"old", "row"}, {"k", "v"}, {"k2", "v2"}}));
        QCOMPARE(table.currentRow(), 2);

        QComboBox menu;
        named(&menu, QStringLiteral("M"));
        // "Q" differs only in case from the stored "q", yet the selection is expected at index 3,
        // the appended item.
        menu.addItems({"x", "Q"});
        PlistControls::GetPopup(*root, &menu, true);
        QCOMPARE(itemsOf(menu), (Rows{{"x"}, {"Q"}, {"p"}, {"q"}}));
        QCOMPARE(menu.currentIndex(), 3);

        QComboBox unselected;
        named(&unselected, QStringLiteral("M"));
        // With false the stored items are added but no stored selection is applied.
        PlistControls::GetPopup(*root, &unselected, false);
        QCOMPARE(itemsOf(unselected), (Rows{{"p"}, {"q"}}));
        QCOMPARE(unselected.currentIndex(), 0); // the menu's own choice of its first item
    }

    void rowsStoredByTheOtherKindOfList()
    {
        plistDict *root = freshFile();
        QTableWidget wide(0, 3);
        named(&wide, QStringLiteral("Rows"));
        fill(wide, {{"a", "b", "c"}});
        // Rows of a three-column table read into a list keep only each row's first cell.
        PlistControls::SetListbox(*root, &wide);
        QListWidget list;
        named(&list, QStringLiteral("Rows"));
        PlistControls::GetListbox(*root, &list, false);
        QCOMPARE(rowsOf(list), (Rows{{"a"}}));

        // The table's entry is dropped before the list's rows are stored under the same key.
        root->Remove(QStringLiteral("Rows.-1"));
        // The list still holds "a" from the read above, so the stored rows are "a" and "z".
        fill(list, {{"z"}});
        PlistControls::SetListbox(*root, &list);
        QTableWidget narrow(0, 2);
        named(&narrow, QStringLiteral("Rows"));
        // One-cell rows read into a two-column table fill the first column and leave the second
        // without an item.
        PlistControls::GetListbox(*root, &narrow, false);
        QCOMPARE(rowsOf(narrow), (Rows{{"a", "<none>"}, {"z", "<none>"}}));
    }

    void singleValueControlsRoundTrip()
    {
        plistDict *root = freshFile();
        {
            QLineEdit field(QStringLiteral("tty.usbserial"));
            QLabel label(QStringLiteral("Connected to R-Quill at 38400"));
            QCheckBox box;
            QRadioButton radio;
            named(&field, QStringLiteral("PortField"));
            named(&label, QStringLiteral("StatusText"));
            named(&box, QStringLiteral("TraceBox"));
            named(&radio, QStringLiteral("FastRadio"));
            box.setChecked(true);
            PlistControls::SetEditField(*root, &field);
            PlistControls::SetStaticText(*root, &label);
            PlistControls::SetCheckbox(*root, &box);
            PlistControls::SetRadio(*root, &radio);
        }
        // Text controls store strings and the two buttons store booleans, in the order they were
        // stored. The radio was never checked, so it stores false.
        QCOMPARE(describe(root),
                 QStringLiteral("{PortField:string=tty.usbserial,"
                                "StatusText:string=Connected to R-Quill at 38400,"
                                "TraceBox:boolean=true,FastRadio:boolean=false}"));
        root = reloaded();
        QVERIFY(root);
        QLineEdit field;
        QLabel label;
        QCheckBox box;
        QRadioButton radio;
        QRadioButton other;
        named(&field, QStringLiteral("PortField"));
        named(&label, QStringLiteral("StatusText"));
        named(&box, QStringLiteral("TraceBox"));
        named(&radio, QStringLiteral("FastRadio"));
        // The radio sits in an exclusive group and is checked, so a plain setChecked(false) would
        // not uncheck it. GetRadio must still leave it unchecked.
        QButtonGroup group;
        group.addButton(&radio);
        group.addButton(&other);
        radio.setChecked(true); // an exclusive group keeps a checked button unless told otherwise
        PlistControls::GetEditField(*root, &field);
        PlistControls::GetStaticText(*root, &label);
        PlistControls::GetCheckbox(*root, &box);
        PlistControls::GetRadio(*root, &radio);
        expectNoError();
        QCOMPARE(field.text(), QStringLiteral("tty.usbserial"));
        QCOMPARE(label.text(), QStringLiteral("Connected to R-Quill at 38400"));
        QVERIFY(box.isChecked());
        QVERIFY(!radio.isChecked());
        // The group must be exclusive again after the read.
        QVERIFY(group.exclusive());
    }

    void getOnAMissingKeyStoresThePresentState()
    {
        plistDict *root = freshFile();
        QCheckBox box;
        named(&box, QStringLiteral("Box"));
        box.setChecked(false);
        // With no entry under the key the control keeps its state, and that state is written to
        // the file, as the final describe shows.
        PlistControls::GetCheckbox(*root, &box);
        QVERIFY(!box.isChecked());
        QLineEdit field(QStringLiteral("as typed"));
        named(&field, QStringLiteral("Field"));
        PlistControls::GetEditField(*root, &field);
        QCOMPARE(field.text(), QStringLiteral("as typed"));
        QComboBox menu;
        named(&menu, QStringLiteral("Menu"));
        menu.addItems({"a", "b"});
        menu.setCurrentIndex(1);
        PlistControls::GetPopup(*root, &menu, true); // stored, and not added a second time
        QCOMPARE(itemsOf(menu), (Rows{{"a"}, {"b"}}));
        QCOMPARE(menu.currentIndex(), 1);
        QTableWidget table(0, 2);
        named(&table, QStringLiteral("Table"));
        fill(table, {{"c", "d"}});
        // The table's rows are stored and not added to it a second time.
        PlistControls::GetListbox(*root, &table, true);
        QCOMPARE(rowsOf(table), (Rows{{"c", "d"}}));
        root = reloaded();
        QVERIFY(root);
        // The table had no current cell, so its stored default is empty, while the menu stores its
        // current item "b".
        QCOMPARE(describe(root),
                 QStringLiteral("{Box:boolean=false,Field:string=as typed,Menu.-1:dict{default:string=b,"
                                "elements:array[0:string=a,1:string=b]},Table.-1:dict{default:string=,"
                                "elements:array[0:array[0:string=c,1:string=d]]}}"));
    }

    void wrongKindOfEntry()
    {
        plistDict *root = freshFile();
        // A boolean sits under "Name" and a string under "Flag", so each control below meets an
        // entry of the wrong kind.
        root->SetBoolean(QStringLiteral("Name"), true);
        root->SetString(QStringLiteral("Flag"), QStringLiteral("yes"));
        clearError();
        QLineEdit field(QStringLiteral("typed"));
        named(&field, QStringLiteral("Name"));
        // Storing a string over a boolean is refused with a type-mismatch error, and the entry
        // keeps its type.
        PlistControls::SetEditField(*root, &field);
        expectError(QStringLiteral("Type Mismatch: Name is a boolean"));
        QCOMPARE(root->GetType(QStringLiteral("Name")), QStringLiteral("boolean"));

        QCheckBox box;
        named(&box, QStringLiteral("Flag"));
        box.setChecked(true);
        // The read fails on the string entry, and the box, checked before the call, ends
        // unchecked.
        PlistControls::GetCheckbox(*root, &box);
        expectError(QStringLiteral("Type Mismatch: Flag is a string"));
        QVERIFY(!box.isChecked());

        // A list entry that is not a dictionary: nothing to put back.
        root->SetString(QStringLiteral("List.-1"), QStringLiteral("text"));
        QListWidget list;
        named(&list, QStringLiteral("List"));
        // A listbox entry that is a string has no child node, so the read reports the child
        // lookup's error and adds no rows.
        PlistControls::GetListbox(*root, &list, true);
        expectError(QStringLiteral("Child exists: List.-1 already exists"));
        QCOMPARE(list.count(), 0);
        QWidget w;
        w.setWindowTitle(QStringLiteral("kept"));
        // "Name" holds a boolean, so there is no window entry to read, and the title stays as set.
        PlistControls::GetWindow(*root, QStringLiteral("Name"), &w);
        QCOMPARE(w.windowTitle(), QStringLiteral("kept"));
    }

    void appendsToAnArray()
    {
        plistDict *root = freshFile();
        root->AddArray(QStringLiteral("states"));
        plistDict *states = root->child(QStringLiteral("states"));
        states->AppendString(QStringLiteral("first"));
        QWidget w;
        w.setWindowTitle(QStringLiteral("W"));
        w.setGeometry(1, 2, 103, 104);
        const QRect frame = w.frameGeometry();
        QListWidget list;
        named(&list, QStringLiteral("Names"), 1);
        fill(list, {{"a"}, {"b"}});
        list.setCurrentRow(0);
        QComboBox menu;
        named(&menu, QStringLiteral("Speed"));
        menu.addItems({"9600", "38400"});
        // Each append adds one element. The window's element is the window dictionary itself,
        // while the listbox and popup elements are dictionaries holding one entry under the
        // control's key.
        PlistControls::AppendWindow(*states, &w);
        PlistControls::AppendListbox(*states, &list);
        PlistControls::AppendPopup(*states, &menu);
        expectNoError();

        root = reloaded();
        QVERIFY(root);
        states = root->child(QStringLiteral("states"));
        QCOMPARE(
            describe(states),
            QStringLiteral("[0:string=first,"
                           "1:dict{windowName:string=W,WindowPos:dict{left:integer=%1,top:integer=%2,"
                           "width:integer=%3,height:integer=%4}},"
                           "2:dict{Names.1:dict{default:string=a,elements:array[0:string=a,1:string=b]}},"
                           "3:dict{Speed.-1:dict{default:string=9600,elements:array[0:string=9600,1:string=38400]}}]")
                .arg(frame.left())
                .arg(frame.top())
                .arg(frame.width())
                .arg(frame.height()));
        // Each element puts its control back like a dictionary holding it.
        QWidget w2;
        // Element numbers act as keys, so element 1 is read like a window stored under "1".
        PlistControls::GetWindow(*states, QStringLiteral("1"), &w2);
        QCOMPARE(w2.frameGeometry(), frame);
        QListWidget list2;
        named(&list2, QStringLiteral("Names_1"), 1);
        // The element is passed in as the dictionary to read from. "Names_1" with index 1 gives
        // the key Names.1, the key stored inside that element.
        PlistControls::GetListbox(*states->index(2), &list2, true);
        QCOMPARE(rowsOf(list2), (Rows{{"a"}, {"b"}}));
        QCOMPARE(list2.currentRow(), 0);

        // Only arrays take them.
        PlistControls::AppendWindow(*root, &w);
        expectError(QStringLiteral("root is not an array"));
        PlistControls::AppendListbox(*root, &list);
        expectError(QStringLiteral("root is not an array"));
        PlistControls::AppendPopup(*root, &menu);
        expectError(QStringLiteral("root is not an array"));
        // The three refused appends leave the root with only "states".
        QCOMPARE(root->count(), 1);
    }

    // The file's image replaces the clipboard's text; a node's image is appended to it.
    void dumpGoesToTheClipboard()
    {
        plistDict *root = freshFile();
        root->SetInteger(QStringLiteral("Top"), 120);
        root->AddChild(QStringLiteral("Main"));
        root->child(QStringLiteral("Main"))->SetString(QStringLiteral("k"), QStringLiteral("v"));
        QClipboard *clipboard = QApplication::clipboard();
        // The old text ends in a CR, so the comparison shows the whole text was replaced.
        clipboard->setText(QStringLiteral("before\r"));
        PlistClipboard::Dump(*m_file);
        QCOMPARE(clipboard->text(), m_file->Dump());
        // The second argument is the indent depth, which the next check expects as two tabs before
        // the key, with CR line ends.
        PlistClipboard::Dump(*root->child(QStringLiteral("Main")), 2);
        QCOMPARE(clipboard->text(), m_file->Dump() + root->child(QStringLiteral("Main"))->Dump(2));
        QVERIFY(clipboard->text().contains(QStringLiteral("\t\t<key>k</key>\r")));

        // A byte that is no text (kept as read from the file) shows as U+FFFD there.
        root->SetString(QStringLiteral("raw"), QStringLiteral("caf") + QChar(0xDCE9));
        PlistClipboard::Dump(*m_file);
        // The clipboard text holds U+FFFD where the file's own Dump keeps the lone surrogate
        // unchanged.
        QVERIFY(clipboard->text().contains(QStringLiteral("<string>caf\uFFFD</string>")));
        QVERIFY(m_file->Dump().contains(QStringLiteral("<string>caf") + QChar(0xDCE9)));
    }

    // Colours stored from a QColor come back as the same QColor.
    void colorsAsQColor()
    {
        plistDict *root = freshFile();
        // The QColor is stored through Rgb as six uppercase hex digits, two per channel.
        root->SetColor(QStringLiteral("lamp"), toRgb(QColor(0xB3, 0xB3, 0xB3)));
        QCOMPARE(root->GetValue(QStringLiteral("lamp")), QStringLiteral("B3B3B3"));
        QCOMPARE(toQColor(root->GetColor(QStringLiteral("lamp"))), QColor(0xB3, 0xB3, 0xB3));
    }
};

// QTEST_MAIN creates a QApplication, which the windows and the clipboard need.
QTEST_MAIN(TestPlistControls)
#include "tst_PlistControls.moc"
