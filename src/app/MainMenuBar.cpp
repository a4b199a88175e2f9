/*
 * Builds the File, Edit and Help menus on a QMenuBar and exposes the Quit and About actions for
 * others to connect. The Edit commands act on whichever QLineEdit has the keyboard focus when they
 * fire. Every application focus change moves the bar's textChanged and selectionChanged
 * connections to the newly focused field. Those signals, the Edit menu's aboutToShow and each
 * focus change all rerun refreshEditItems. This keeps the items' enabled state current even when a
 * command is given by its shortcut without the menu ever opening.
 */
#include "app/MainMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {
// The object name makes each action findable with findChild; the default empty key sequence means
// no shortcut.
QAction *item(QMenu *menu, const QString &name, const QString &text, const QKeySequence &shortcut = {})
{
    QAction *action = menu->addAction(text);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

// Separators are named too, so they can be found like the items.
QAction *separator(QMenu *menu, const QString &name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(name);
    return action;
}
}

// The bar starts without a parent; the destructor deletes it only if no window has taken it.
MainMenuBar::MainMenuBar(QObject *parent) : QObject(parent), m_bar(new QMenuBar)
{
    m_bar->setObjectName(QStringLiteral("MenuBar"));

    FileMenu = m_bar->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileQuit = item(FileMenu, QStringLiteral("FileQuit"), QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // With QuitRole and AboutRole, macOS moves these items into its application menu.
    FileQuit->setMenuRole(QAction::QuitRole);
    // Quitting is the program's: the shortcut works from the trace and About windows too,
    // not only from the window that carries the bar.
    FileQuit->setShortcutContext(Qt::ApplicationShortcut);

    EditMenu = m_bar->addMenu(QStringLiteral("&Edit"));
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    EditUndo = item(EditMenu, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    separator(EditMenu, QStringLiteral("UntitledMenu1"));
    EditCut = item(EditMenu, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    EditCopy = item(EditMenu, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    EditPaste
        = item(EditMenu, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    EditClear = item(EditMenu, QStringLiteral("EditClear"), QStringLiteral("&Delete"));
    separator(EditMenu, QStringLiteral("UntitledMenu0"));
    EditSelectAll = item(EditMenu, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"),
                         QKeySequence(Qt::CTRL | Qt::Key_A));

    HelpMenu = m_bar->addMenu(QStringLiteral("Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpAbout
        = item(HelpMenu, QStringLiteral("HelpAbout"), QStringLiteral("About Wendmoor Message Management Utility"));
    HelpAbout->setMenuRole(QAction::AboutRole);

    // The edit commands act on whichever text field has the focus when they are given.
    auto onField = [](auto command) {
        // Given a QLineEdit member function, returns a slot that calls it on the field focused at
        // trigger time, and does nothing when the focus is not on a line edit.
        return [command] {
            if (QLineEdit *field = focusedField())
                (field->*command)();
        };
    };
    connect(EditUndo, &QAction::triggered, this, onField(&QLineEdit::undo));
    connect(EditCut, &QAction::triggered, this, onField(&QLineEdit::cut));
    connect(EditCopy, &QAction::triggered, this, onField(&QLineEdit::copy));
    connect(EditPaste, &QAction::triggered, this, onField(&QLineEdit::paste));
    connect(EditClear, &QAction::triggered, this, [] {
        if (QLineEdit *field = focusedField())
            field->del();
    });
    connect(EditSelectAll, &QAction::triggered, this, onField(&QLineEdit::selectAll));

    connect(EditMenu, &QMenu::aboutToShow, this, &MainMenuBar::refreshEditItems);
    // The old-widget argument is not needed, because followFocus remembers the field it follows.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { followFocus(now); });
    // Sets the starting state, with the items disabled while no line edit has the focus.
    refreshEditItems();
}

MainMenuBar::~MainMenuBar()
{
    // Shown by a window, the bar belongs to it; a bar never shown is ours to delete.
    if (m_bar && !m_bar->parent())
        delete m_bar;
}

QLineEdit *MainMenuBar::focusedField()
{
    // qobject_cast yields null when nothing has focus or the focused widget is not a QLineEdit;
    // every caller treats null as "no field".
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

void MainMenuBar::followFocus(QWidget *now)
{
    // The items follow the focused field's text, selection and undo state as they change,
    // so a command given by its shortcut finds them right.
    if (m_followed)
        m_followed->disconnect(this);
    m_followed = qobject_cast<QLineEdit *>(now);
    if (m_followed) {
        connect(m_followed, &QLineEdit::textChanged, this, &MainMenuBar::refreshEditItems);
        connect(m_followed, &QLineEdit::selectionChanged, this, &MainMenuBar::refreshEditItems);
    }
    refreshEditItems();
}

void MainMenuBar::refreshEditItems()
{
    const QLineEdit *field = focusedField();
    // A read-only field still allows Copy and Select All, but nothing that would change its text.
    const bool editable = field && !field->isReadOnly();
    const bool selected = field && field->hasSelectedText();
    EditUndo->setEnabled(editable && field->isUndoAvailable());
    EditCut->setEnabled(editable && selected);
    EditCopy->setEnabled(selected);
    // The clipboard is read only when a refresh runs, and clipboard changes are not followed.
    // Opening the Edit menu refreshes, so the menu itself always shows the current state.
    EditPaste->setEnabled(editable && !QApplication::clipboard()->text().isEmpty());
    EditClear->setEnabled(editable && selected);
    // Select All is offered only when there is text to select.
    EditSelectAll->setEnabled(field && !field->text().isEmpty());
}
