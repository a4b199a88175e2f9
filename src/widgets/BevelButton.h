#pragma once

#include <QToolButton>

class QActionGroup;
class QMenu;

// A bevel button with a caption that can carry a drop-down menu of rows. With the menu on,
// a small arrow segment opens the menu; choosing a row makes it the menu value and acts.
// Pressing the face acts with the current menu value. Both ways emit activated(), so one
// handler serves the button.
class BevelButton : public QToolButton
{
    Q_OBJECT
public:
    explicit BevelButton(const QString &caption = {}, QWidget *parent = nullptr);

    // Adds a row at the end of the menu; the first row added becomes the chosen one.
    void addRow(const QString &text);
    int rowCount() const;
    QString rowText(int row) const;

    bool HasMenu() const { return m_hasMenu; }
    void setHasMenu(bool on);

    // The chosen row; 0 until the user chooses another one.
    int MenuValue() const { return m_menuValue; }
    // Chooses a row without acting; rows out of range are ignored.
    void setMenuValue(int row);

    // What choosing a row in the menu does: makes it the menu value and acts at once.
    // The menu itself calls this once it has closed, so the action never runs inside the
    // menu's own event loop.
    void chooseRow(int row);

    QMenu *rowMenu() const { return m_menu; }
    // Where the arrow segment that opens the menu is; empty while the menu is off.
    QRect menuArrowRect() const;

signals:
    void activated();

private:
    QMenu *m_menu;
    QActionGroup *m_rows;
    bool m_hasMenu = false;
    int m_menuValue = 0;
};
