#pragma once

#include "book/BookRules.h"

#include <QObject>
#include <QStringList>

#include <array>

class Dialogs;
class MessageBook;

// The group editor: shows one group of the book in the editor's fields, keeps each row
// within its character budget, tracks unsaved changes (the Save button's enabled state),
// and commits the shown group on Save.
//
// It holds what the fields hold and tells through signals what the fields, counters and
// buttons are to show; a front end binds them to its controls and hands every change of a
// field back through the *_TextChange handlers. Text the editor put there itself comes back
// unchanged and is taken as no change, as a field that is set to what it holds does not
// report a change either.
class GroupEditor : public QObject
{
    Q_OBJECT
public:
    enum class Field { Name, Text };

    GroupEditor(MessageBook &book, Dialogs &dialogs, QObject *parent = nullptr);

    // Shows the book after the settings were read: all group names, then group 0.
    void initializeUI();
    // Group button k pressed: asks about unsaved changes, then shows group k.
    void GroupButton_Action(int k);
    // The group name field, or a row's name or text field, now holds text.
    void GroupName_TextChange(const QString &text);
    void MessageName_TextChange(int row, const QString &text);
    void Message_TextChange(int row, const QString &text);
    // The Save command: commits the shown group into the book and announces bookSaved().
    void SaveButton_Action();

    // Puts a new name and text into a row, as a group switch or a device read does. The row
    // budget then judges the new contents alone (text cut first, then the name), never the
    // row's previous contents. Both changes go through the text change handling. "[" and "]"
    // (the record's delimiters) are left out, as the editor refuses them when typed.
    void fillRow(int row, const QString &name, const QString &text);

    // Whether the group names or the shown rows differ from their snapshots (case ignored).
    bool isDirty() const;
    // The unsaved-changes flag: the Save button's enabled state.
    bool saveEnabled() const { return m_saveEnabled; }
    void setSaveEnabled(bool enabled);

    // What the fields hold now.
    QString groupNameField() const { return m_groupName; }
    QStringList fieldNames() const;
    QStringList fieldTexts() const;
    // Characters left in a row, as its counter shows them.
    qsizetype charsLeft(int row) const;

    // True while the program fills the editor itself (the window's opening, a group
    // switch): text changes then leave the Save button alone.
    bool startup() const { return m_Startup; }
    void setStartup(bool on) { m_Startup = on; }

signals:
    // The program puts text into the group name field.
    void groupNameSet(const QString &text);
    // The program puts text into a row's field; cut: it was cut to the row budget, and the
    // text cursor belongs at its end.
    void fieldSet(int row, GroupEditor::Field field, const QString &text, bool cut);
    // A row's counter: the characters left.
    void counterChanged(int row, int left);
    // Group button g's caption is the group name.
    void groupCaptionChanged(int group, const QString &groupName);
    // The shown group's button is the default button.
    void defaultGroupChanged(int group);
    void saveEnabledChanged(bool enabled);
    // The program takes the rows over (a group switch, a save): no field keeps the user's
    // editing; the window moves the keyboard focus to its dummy field.
    void editingEnded();
    // The shown group was committed into the book; the settings store writes it.
    void bookSaved();

private:
    bool m_Startup = false;
    void setGroupNameField(const QString &text);
    // Puts text into a field as the program's own; the change handling runs when it differs.
    void setField(int row, Field field, const QString &text, bool cut);
    void rowChanged(int row, Field changed);
    void enforceBudget(int row, Field changed);
    void showCounter(int row);
    void showGroupRows(int group);

    MessageBook &m_book;
    Dialogs &m_dialogs;
    QString m_groupName;
    std::array<QString, BookRules::kMessageCount> m_names;
    std::array<QString, BookRules::kMessageCount> m_texts;
    bool m_saveEnabled = false;
    int m_fillingRow = -1;
};
