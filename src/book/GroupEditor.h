#pragma once

#include "book/GroupRecord.h"

#include <QObject>
#include <QStringList>

#include <array>

class Dialogs;
class MessageBook;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The editor's controls, owned by the main window.
struct GroupEditorControls
{
    std::array<QPushButton *, GroupRecord::kGroupCount> groupButtons{};
    QLineEdit *groupName = nullptr;
    std::array<QLineEdit *, GroupRecord::kMessageCount> messageNames{};
    std::array<QLineEdit *, GroupRecord::kMessageCount> messages{};
    std::array<QLabel *, GroupRecord::kMessageCount> counters{};
    QPushButton *saveButton = nullptr;
    QLineEdit *dummyField = nullptr;
};

// The group editor: shows one group of the book in the window's fields, keeps each row
// within its character budget, tracks unsaved changes in the Save button's enabled state,
// and commits the shown group on Save. The constructor binds the handlers to the controls.
class GroupEditor : public QObject
{
    Q_OBJECT
public:
    // startup is the window's m_Startup: while it is true, text changes leave the Save
    // button alone. dialogParent carries the save question.
    GroupEditor(MessageBook &book, const GroupEditorControls &controls, bool &startup, Dialogs &dialogs,
                QWidget *dialogParent, QObject *parent = nullptr);

    // Shows the book after the settings were read: all group names, then group 0.
    void initializeUI();
    // Group button k pressed: asks about unsaved changes, then shows group k.
    void GroupButton_Action(int k);
    void GroupName_TextChange();
    void MessageName_TextChange(int row);
    void Message_TextChange(int row);
    // The Save command: commits the shown group into the book and announces bookSaved().
    void SaveButton_Action();

    // Puts a new name and text into a row, as a group switch or a device read does. The row
    // budget then judges the new contents alone (text cut first, then the name), never the
    // row's previous contents. Both changes go through the text change handling.
    void fillRow(int row, const QString &name, const QString &text);

    // Whether the group names or the shown rows differ from their snapshots (case ignored).
    bool isDirty() const;

    QStringList fieldNames() const;
    QStringList fieldTexts() const;

    // A group name as a button caption ("&" is shown, not taken as an access letter).
    static QString captionFor(const QString &groupName);

signals:
    // The shown group was committed into the book; the settings store writes it.
    void bookSaved();

private:
    enum class Field { Name, Text };
    void rowChanged(int row, Field changed);
    void enforceBudget(int row, Field changed);
    void showCounter(int row);
    void showGroupRows(int group);
    void markDefault(int group);
    // The group button's caption (and what a screen reader tells of it) for a group name.
    void showCaption(int group, const QString &groupName);

    MessageBook &m_book;
    GroupEditorControls m_controls;
    bool &m_Startup;
    Dialogs &m_dialogs;
    QWidget *m_dialogParent;
    int m_fillingRow = -1;
};
