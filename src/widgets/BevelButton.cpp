/*
 * A QToolButton whose menu rows are checkable actions in an exclusive QActionGroup, so one checked
 * row matches m_menuValue. A click on the face and a chosen row both end in activated(). Choosing
 * a row is queued, so chooseRow runs after the menu's event loop has returned.
 */
#include "BevelButton.h"

#include <QActionGroup>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionToolButton>

BevelButton::BevelButton(const QString &caption, QWidget *parent)
    : QToolButton(parent), m_menu(new QMenu(this)), m_rows(new QActionGroup(this))
{
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(false); // always drawn as a raised bevel, not only under the mouse
    setFocusPolicy(Qt::StrongFocus);
    m_rows->setExclusive(true);
    // QToolButton's own clicked() fires only for the face, never for the arrow segment.
    connect(this, &QToolButton::clicked, this, &BevelButton::activated);
}

void BevelButton::addRow(const QString &text)
{
    QAction *action = m_menu->addAction(text);
    action->setCheckable(true);
    m_rows->addAction(action);
    // The new row's index is its position in the menu; the first row gets 0, matching the default
    // m_menuValue, and so starts checked.
    const int row = int(m_menu->actions().size()) - 1;
    action->setChecked(row == m_menuValue);
    // Captures the row index, not the action, which is why chooseRow checks the range again.
    connect(action, &QAction::triggered, this, [this, row] {
        QMetaObject::invokeMethod(
            this, [this, row] { chooseRow(row); }, Qt::QueuedConnection);
    });
}

int BevelButton::rowCount() const
{
    return int(m_menu->actions().size());
}

QString BevelButton::rowText(int row) const
{
    const QList<QAction *> rows = m_menu->actions();
    return row >= 0 && row < rows.size() ? rows.at(row)->text() : QString();
}

void BevelButton::setHasMenu(bool on)
{
    // Setting the same state again skips the menu swap and the relayout.
    if (on == m_hasMenu)
        return;
    m_hasMenu = on;
    // Without a menu attached QToolButton draws no arrow segment and takes the whole face.
    setMenu(on ? m_menu : nullptr);
    // Without a menu, DelayedPopup leaves the button behaving as a plain button.
    setPopupMode(on ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    updateGeometry();
    update();
}

void BevelButton::setMenuValue(int row)
{
    const QList<QAction *> rows = m_menu->actions();
    // Out-of-range rows change neither the value nor the checkmark; for a valid row, the exclusive
    // group unchecks the previous one.
    if (row < 0 || row >= rows.size())
        return;
    m_menuValue = row;
    rows.at(row)->setChecked(true);
}

void BevelButton::chooseRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    setMenuValue(row);
    emit activated();
}

QRect BevelButton::menuArrowRect() const
{
    if (!m_hasMenu)
        return {};
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Asks the current style where the arrow segment is, so the rectangle follows the style and
    // the popup mode.
    return style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
}
