/*
 * Binds a GroupEditor to its buttons, fields and counters in both directions. Each group button
 * and each row's two fields gets a lambda that captures its index by value, so one editor handler
 * serves every group or row. Text the editor sets goes in through setProgramText, so the field's
 * validator neither checks nor cuts it. setText still emits textChanged, so the editor's text
 * handlers also receive the text it set itself.
 */
#include "ui/GroupEditorControls.h"

#include "book/GroupEditor.h"
#include "ui/EditorFieldValidator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

GroupEditorControls::GroupEditorControls(GroupEditor &editor, const Controls &controls, QObject *parent)
    : QObject(parent), m_controls(controls)
{
    GroupEditor *e = &editor;
    for (int g = 0; g < BookRules::kGroupCount; ++g)
        connect(m_controls.groupButtons[g], &QPushButton::clicked, e, [e, g] { e->GroupButton_Action(g); });
    connect(m_controls.groupName, &QLineEdit::textChanged, e, &GroupEditor::GroupName_TextChange);
    for (int r = 0; r < BookRules::kMessageCount; ++r) {
        connect(m_controls.messageNames[r], &QLineEdit::textChanged, e,
                [e, r](const QString &text) { e->MessageName_TextChange(r, text); });
        connect(m_controls.messages[r], &QLineEdit::textChanged, e,
                [e, r](const QString &text) { e->Message_TextChange(r, text); });
    }
    connect(m_controls.saveButton, &QPushButton::clicked, e, &GroupEditor::SaveButton_Action);

    connect(e, &GroupEditor::groupNameSet, this,
            [this](const QString &text) { EditorFieldValidator::setProgramText(m_controls.groupName, text); });
    connect(e, &GroupEditor::fieldSet, this, [this](int row, GroupEditor::Field field, const QString &text, bool cut) {
        // Field::Name selects the row's name field; any other field value selects its message
        // text.
        QLineEdit *f = field == GroupEditor::Field::Name ? m_controls.messageNames[row] : m_controls.messages[row];
        EditorFieldValidator::setProgramText(f, text);
        // Only a cut text gets its cursor moved to the end.
        if (cut)
            f->setCursorPosition(int(f->text().size()));
    });
    connect(e, &GroupEditor::counterChanged, this,
            [this](int row, int left) { m_controls.counters[row]->setText(QString::number(left)); });
    connect(e, &GroupEditor::groupCaptionChanged, this, [this](int group, const QString &name) {
        QPushButton *button = m_controls.groupButtons[group];
        button->setText(captionFor(name));
        // The button is named by its number for a screen reader; the group's name follows it.
        button->setAccessibleDescription(name);
    });
    connect(e, &GroupEditor::defaultGroupChanged, this, &GroupEditorControls::markDefault);
    connect(e, &GroupEditor::saveEnabledChanged, m_controls.saveButton, &QPushButton::setEnabled);
    // Moves focus to the zero-width DummyField, so no visible field stays in editing.
    connect(e, &GroupEditor::editingEnded, this, [this] { m_controls.dummyField->setFocus(); });
}

QString GroupEditorControls::captionFor(const QString &groupName)
{
    QString caption = groupName;
    // "R&D" becomes "R&&D", which the button shows as "R&D" with no access letter.
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

void GroupEditorControls::markDefault(int group)
{
    // One button at most is marked: a group outside 0 to kGroupCount - 1 leaves none marked.
    for (int g = 0; g < BookRules::kGroupCount; ++g)
        m_controls.groupButtons[g]->setDefault(g == group);
}
