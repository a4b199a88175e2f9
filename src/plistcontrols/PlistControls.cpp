// Storing and restoring the visible state of windows and controls: the part of
// plistDict that needs widgets, kept out of the core library.
#include "plistcontrols/PlistControls.h"

#include "plist/PlistDict.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QVariant>
#include <QWidget>

namespace {

const QString kDefault = QStringLiteral("default");
const QString kElements = QStringLiteral("elements");
const QString kWindowName = QStringLiteral("windowName");
const QString kWindowPos = QStringLiteral("WindowPos");

// The member's index in its control array; -1 outside one.
int controlIndex(const QWidget *w)
{
    bool ok = false;
    const int index = w->property("index").toInt(&ok);
    return ok ? index : -1;
}

// The control array's name: the objectName without its "_<index>" suffix.
QString controlName(const QWidget *w)
{
    const QString name = w->objectName();
    const int index = controlIndex(w);
    if (index >= 0) {
        const QString suffix = u'_' + QString::number(index);
        if (name.endsWith(suffix) && name.size() > suffix.size())
            return name.chopped(suffix.size());
    }
    return name;
}

// List boxes and pop-up menus: "<name>.<index>".
QString listKey(const QWidget *w)
{
    return controlName(w) + u'.' + QString::number(controlIndex(w));
}

bool isContainer(const QString &type)
{
    return type.compare(u"dict", Qt::CaseInsensitive) == 0 || type.compare(u"array", Qt::CaseInsensitive) == 0;
}

// The row whose current cell is selected; -1 when nothing is.
int selectedRow(const QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || !view->selectionModel() || !view->selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// The stored cells of row i of an "elements" array: the strings of an array
// element, or a plain string element as a one-cell row (a list stored from
// the other kind of control).
QStringList storedRow(plistDict *elements, int i)
{
    const QString key = QString::number(i);
    if (!isContainer(elements->GetType(key)))
        return {elements->GetString(key)};
    QStringList cells;
    if (plistDict *row = elements->index(i)) {
        const qint32 n = row->count();
        cells.reserve(n);
        for (qint32 j = 0; j < n; ++j)
            cells.append(row->GetString(QString::number(j)));
    }
    return cells;
}

// The stored rows of the list entry under key, and its default text. False when
// key holds no dictionary (the node has said why).
bool storedList(plistDict *node, const QString &key, QList<QStringList> &rows, QString &def)
{
    plistDict *entry = node->child(key);
    if (!entry)
        return false;
    def = entry->GetString(kDefault);
    plistDict *elements = entry->child(kElements);
    if (!elements)
        return true;
    const qint32 n = elements->count();
    rows.reserve(n);
    for (qint32 i = 0; i < n; ++i)
        rows.append(storedRow(elements, i));
    return true;
}

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Stores rows under key in node, replacing what was there.
void storeList(plistDict *node, const QString &key, const QString &def, const QList<QStringList> &rows, bool oneColumn)
{
    if (node->Exists(key))
        node->Remove(key);
    node->AddChild(key);
    node->searched.insert(key, false);
    plistDict *entry = node->child(key);
    if (!entry)
        return;
    entry->SetString(kDefault, def);
    if (!entry->AddArray(kElements))
        return;
    plistDict *elements = entry->child(kElements);
    for (const QStringList &row : rows) {
        if (oneColumn) {
            elements->AppendString(row.value(0));
        } else if (plistDict *cells = elements->AppendArray()) {
            for (const QString &cell : row)
                cells->AppendString(cell);
        }
    }
}

QList<QStringList> listRows(const QListWidget *list)
{
    QList<QStringList> rows;
    rows.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        rows.append({list->item(i)->text()});
    return rows;
}

QList<QStringList> tableRows(const QTableWidget *table)
{
    QList<QStringList> rows;
    rows.reserve(table->rowCount());
    for (int i = 0; i < table->rowCount(); ++i) {
        QStringList cells;
        for (int j = 0; j < table->columnCount(); ++j)
            cells.append(cellText(table, i, j));
        rows.append(cells);
    }
    return rows;
}

QString tableDefault(const QTableWidget *table)
{
    const int row = selectedRow(table);
    return row < 0 ? QString() : cellText(table, row, 0);
}

QString listDefault(const QListWidget *list)
{
    const int row = selectedRow(list);
    return row < 0 ? QString() : list->item(row)->text();
}

// title and frame into node (an existing dictionary).
void storeWindow(plistDict *node, const QWidget *window)
{
    node->SetString(kWindowName, window->windowTitle());
    if (!node->Exists(kWindowPos))
        node->AddChild(kWindowPos);
    plistDict *pos = node->child(kWindowPos);
    if (!pos)
        return;
    const QRect frame = window->frameGeometry();
    pos->SetInteger(QStringLiteral("left"), frame.left());
    pos->SetInteger(QStringLiteral("top"), frame.top());
    pos->SetInteger(QStringLiteral("width"), frame.width());
    pos->SetInteger(QStringLiteral("height"), frame.height());
}

// Sets a radio button to value, also to false inside an exclusive group, which
// would otherwise keep its checked button.
void setRadio(QRadioButton *button, bool value)
{
    if (value || !button->isChecked()) {
        button->setChecked(value);
        return;
    }
    QButtonGroup *group = button->group();
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = button->autoExclusive();
    if (groupExclusive)
        group->setExclusive(false);
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(autoExclusive);
    if (groupExclusive)
        group->setExclusive(true);
}

} // namespace

// ---------------------------------------------------------------------------
// Windows

namespace PlistControls {

void SetWindow(plistDict &node, const QString &key, QWidget *window)
{
    if (!window)
        return;
    if (!node.Exists(key))
        node.AddChild(key);
    node.searched.insert(key, false);
    if (plistDict *entry = node.child(key))
        storeWindow(entry, window);
}

void GetWindow(plistDict &node, const QString &key, QWidget *window)
{
    if (!window)
        return;
    if (!node.Exists(key))
        SetWindow(node, key, window);
    plistDict *entry = node.child(key);
    if (!entry)
        return;
    window->setWindowTitle(entry->GetString(kWindowName));
    plistDict *pos = entry->child(kWindowPos);
    if (!pos)
        return;
    const int left = pos->GetInteger(QStringLiteral("left"));
    const int top = pos->GetInteger(QStringLiteral("top"));
    const int width = pos->GetInteger(QStringLiteral("width"));
    const int height = pos->GetInteger(QStringLiteral("height"));
    // The stored frame includes the window's decoration; move() places the
    // frame, resize() sizes the inside.
    const QSize decoration = window->frameGeometry().size() - window->geometry().size();
    window->move(left, top);
    window->resize(width - decoration.width(), height - decoration.height());
}

void AppendWindow(plistDict &node, QWidget *window)
{
    if (!window)
        return;
    if (plistDict *element = node.AppendDict())
        storeWindow(element, window);
}

// ---------------------------------------------------------------------------
// List boxes

void SetListbox(plistDict &node, QListWidget *list)
{
    if (list)
        storeList(&node, listKey(list), listDefault(list), listRows(list), true);
}

void SetListbox(plistDict &node, QTableWidget *table)
{
    if (table)
        storeList(&node, listKey(table), tableDefault(table), tableRows(table), table->columnCount() < 2);
}

void GetListbox(plistDict &node, QListWidget *list, bool select)
{
    if (!list)
        return;
    const QString key = listKey(list);
    if (!node.Exists(key)) {
        // Nothing stored yet: store what it shows and leave it so (adding the
        // rows just stored would show each of them twice).
        SetListbox(node, list);
        return;
    }
    QList<QStringList> rows;
    QString def;
    if (!storedList(&node, key, rows, def))
        return;
    // The stored rows come after the present ones.
    const int first = list->count();
    for (int i = 0; i < rows.size(); ++i) {
        const QString text = rows.at(i).value(0);
        list->addItem(text);
        if (select && sameText(text, def))
            list->setCurrentRow(first + i);
    }
}

void GetListbox(plistDict &node, QTableWidget *table, bool select)
{
    if (!table)
        return;
    const QString key = listKey(table);
    if (!node.Exists(key)) {
        // Nothing stored yet: store what it shows and leave it so (adding the
        // rows just stored would show each of them twice).
        SetListbox(node, table);
        return;
    }
    QList<QStringList> rows;
    QString def;
    if (!storedList(&node, key, rows, def))
        return;
    const int first = table->rowCount();
    const int columns = table->columnCount();
    for (int i = 0; i < rows.size(); ++i) {
        const int row = first + i;
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(QString()));
        const QStringList &cells = rows.at(i);
        for (int j = 0; j < cells.size() && j < columns; ++j)
            table->setItem(row, j, new QTableWidgetItem(cells.at(j)));
        if (select && sameText(cellText(table, row, 0), def))
            table->setCurrentCell(row, 0);
    }
}

void AppendListbox(plistDict &node, QListWidget *list)
{
    if (!list || !node.CheckArray())
        return;
    if (plistDict *element = node.AppendDict())
        SetListbox(*element, list);
}

void AppendListbox(plistDict &node, QTableWidget *table)
{
    if (!table || !node.CheckArray())
        return;
    if (plistDict *element = node.AppendDict())
        SetListbox(*element, table);
}

// ---------------------------------------------------------------------------
// Pop-up menus

void SetPopup(plistDict &node, QComboBox *menu)
{
    if (!menu)
        return;
    QList<QStringList> items;
    items.reserve(menu->count());
    for (int i = 0; i < menu->count(); ++i)
        items.append({menu->itemText(i)});
    storeList(&node, listKey(menu), menu->currentText(), items, true);
}

void GetPopup(plistDict &node, QComboBox *menu, bool select)
{
    if (!menu)
        return;
    const QString key = listKey(menu);
    if (!node.Exists(key)) {
        SetPopup(node, menu);
        return;
    }
    QList<QStringList> items;
    QString def;
    if (!storedList(&node, key, items, def))
        return;
    const int first = menu->count();
    for (int i = 0; i < items.size(); ++i) {
        const QString text = items.at(i).value(0);
        menu->addItem(text);
        if (select && sameText(text, def))
            menu->setCurrentIndex(first + i);
    }
}

void AppendPopup(plistDict &node, QComboBox *menu)
{
    if (!menu || !node.CheckArray())
        return;
    if (plistDict *element = node.AppendDict())
        SetPopup(*element, menu);
}

// ---------------------------------------------------------------------------
// Single values, under the control's own name

void SetEditField(plistDict &node, QLineEdit *field)
{
    if (field)
        node.SetString(field->objectName(), field->text());
}

void GetEditField(plistDict &node, QLineEdit *field)
{
    if (field)
        field->setText(node.GetString(field->objectName(), field->text()));
}

void SetStaticText(plistDict &node, QLabel *label)
{
    if (label)
        node.SetString(label->objectName(), label->text());
}

void GetStaticText(plistDict &node, QLabel *label)
{
    if (label)
        label->setText(node.GetString(label->objectName(), label->text()));
}

void SetCheckbox(plistDict &node, QCheckBox *box)
{
    if (box)
        node.SetBoolean(box->objectName(), box->isChecked());
}

void GetCheckbox(plistDict &node, QCheckBox *box)
{
    if (box)
        box->setChecked(node.GetBoolean(box->objectName(), box->isChecked()));
}

void SetRadio(plistDict &node, QRadioButton *button)
{
    if (button)
        node.SetBoolean(button->objectName(), button->isChecked());
}

void GetRadio(plistDict &node, QRadioButton *button)
{
    if (button)
        setRadio(button, node.GetBoolean(button->objectName(), button->isChecked()));
}

} // namespace PlistControls
