#pragma once

#include <QMenuBar>
#include <QObject>
#include <QPointer>

class QAction;
class QLineEdit;
class QMenu;

// The menu bar: File (Quit), Edit (the standard edit commands, acting on the focused text
// field) and Help (About). Ctrl in the shortcuts is Cmd on macOS.
class MainMenuBar : public QObject
{
    Q_OBJECT
public:
    explicit MainMenuBar(QObject *parent = nullptr);
    ~MainMenuBar() override;

    // The bar itself; whoever shows it (the main window) takes ownership.
    QMenuBar *bar() const { return m_bar; }

    QMenu *FileMenu;
    QAction *FileQuit;
    QMenu *EditMenu;
    QAction *EditUndo;
    QAction *EditCut;
    QAction *EditCopy;
    QAction *EditPaste;
    QAction *EditClear;
    QAction *EditSelectAll;
    QMenu *HelpMenu;
    QAction *HelpAbout;

    // Enables the edit commands that the focused text field can take now.
    void refreshEditItems();

private:
    static QLineEdit *focusedField();
    void followFocus(QWidget *now);

    QPointer<QMenuBar> m_bar;
    QPointer<QLineEdit> m_followed;
};
