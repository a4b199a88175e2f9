#include "book/GroupEditor.h"

#include "book/EditorFieldValidator.h"
#include "book/MessageBook.h"
#include "book/TextLength.h"
#include "platform/Dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

GroupEditor::GroupEditor(MessageBook &book, const GroupEditorControls &controls, bool &startup, Dialogs &dialogs,
                         QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_book(book), m_controls(controls), m_Startup(startup), m_dialogs(dialogs),
      m_dialogParent(dialogParent)
{
    for (int g = 0; g < GroupRecord::kGroupCount; ++g)
        connect(m_controls.groupButtons[g], &QPushButton::clicked, this, [this, g] { GroupButton_Action(g); });
    connect(m_controls.groupName, &QLineEdit::textChanged, this, [this] { GroupName_TextChange(); });
    for (int r = 0; r < GroupRecord::kMessageCount; ++r) {
        connect(m_controls.messageNames[r], &QLineEdit::textChanged, this, [this, r] { MessageName_TextChange(r); });
        connect(m_controls.messages[r], &QLineEdit::textChanged, this, [this, r] { Message_TextChange(r); });
    }
    connect(m_controls.saveButton, &QPushButton::clicked, this, [this] { SaveButton_Action(); });
}

QString GroupEditor::captionFor(const QString &groupName)
{
    QString caption = groupName;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

QStringList GroupEditor::fieldNames() const
{
    QStringList names;
    for (const QLineEdit *field : m_controls.messageNames)
        names.append(field->text());
    return names;
}

QStringList GroupEditor::fieldTexts() const
{
    QStringList texts;
    for (const QLineEdit *field : m_controls.messages)
        texts.append(field->text());
    return texts;
}

bool GroupEditor::isDirty() const
{
    return m_book.isDirty(fieldNames(), fieldTexts());
}

void GroupEditor::showCaption(int group, const QString &groupName)
{
    QPushButton *button = m_controls.groupButtons[group];
    button->setText(captionFor(groupName));
    // The button is named by its number for a screen reader; the group's name follows it.
    button->setAccessibleDescription(groupName);
}

void GroupEditor::markDefault(int group)
{
    for (int g = 0; g < GroupRecord::kGroupCount; ++g)
        m_controls.groupButtons[g]->setDefault(g == group);
}

void GroupEditor::showGroupRows(int group)
{
    const GroupRecord decoded = decodeGroupRecord(m_book.GroupMessages.value(group));
    for (int r = 0; r < GroupRecord::kMessageCount; ++r)
        fillRow(r, decoded.names.at(r), decoded.texts.at(r));
    // Read back from the fields: what the budget cut is part of the snapshot.
    m_book.snapshotRows(fieldNames(), fieldTexts());
}

void GroupEditor::initializeUI()
{
    m_book.takeAllGroupNames();
    for (int g = 0; g < GroupRecord::kGroupCount; ++g)
        showCaption(g, m_book.GroupNames[g]);
    m_book.m_CurrentGroup = 0;
    EditorFieldValidator::setProgramText(m_controls.groupName, m_book.GroupNames[0]);
    markDefault(0);
    showGroupRows(0);
}

void GroupEditor::GroupButton_Action(int k)
{
    if (k < 0 || k >= GroupRecord::kGroupCount)
        return;
    m_controls.dummyField->setFocus();
    if (k != m_book.m_CurrentGroup && m_controls.saveButton->isEnabled()) {
        switch (m_dialogs.askSave(m_dialogParent,
                                  QStringLiteral("Do you want to save changes to this group before changing?"))) {
        case Dialogs::SaveAnswer::Save: SaveButton_Action(); break;
        case Dialogs::SaveAnswer::DontSave:
            // The typed group name stays in GroupNames (and so keeps the book dirty) until
            // that group is saved; only the message edits are dropped.
            m_controls.saveButton->setEnabled(false);
            break;
        case Dialogs::SaveAnswer::Cancel: return;
        }
    }
    m_book.m_CurrentGroup = quint8(k);
    m_Startup = true;
    EditorFieldValidator::setProgramText(m_controls.groupName, m_book.GroupNames[k]);
    markDefault(k);
    showGroupRows(k);
    m_Startup = false;
}

void GroupEditor::GroupName_TextChange()
{
    const QString text = m_controls.groupName->text();
    m_book.GroupNames[m_book.m_CurrentGroup] = text;
    showCaption(m_book.m_CurrentGroup, text);
    if (!m_Startup)
        m_controls.saveButton->setEnabled(isDirty());
}

void GroupEditor::MessageName_TextChange(int row)
{
    rowChanged(row, Field::Name);
}

void GroupEditor::Message_TextChange(int row)
{
    rowChanged(row, Field::Text);
}

void GroupEditor::rowChanged(int row, Field changed)
{
    if (!m_Startup)
        m_controls.saveButton->setEnabled(isDirty());
    if (row == m_fillingRow)
        return; // judged once both fields hold their new contents
    enforceBudget(row, changed);
}

void GroupEditor::showCounter(int row)
{
    const qsizetype left
        = TextLength::rowCharsLeft(m_controls.messageNames[row]->text(), m_controls.messages[row]->text());
    m_controls.counters[row]->setText(QString::number(left));
}

void GroupEditor::enforceBudget(int row, Field changed)
{
    QLineEdit *field = changed == Field::Name ? m_controls.messageNames[row] : m_controls.messages[row];
    const qsizetype left
        = TextLength::rowCharsLeft(m_controls.messageNames[row]->text(), m_controls.messages[row]->text());
    if (left < 0) {
        const QString text = field->text();
        EditorFieldValidator::setProgramText(field, TextLength::leftChars(text, TextLength::chars(text) + left));
        field->setCursorPosition(int(field->text().size()));
    }
    showCounter(row);
}

void GroupEditor::fillRow(int row, const QString &name, const QString &text)
{
    if (row < 0 || row >= GroupRecord::kMessageCount)
        return;
    m_fillingRow = row;
    EditorFieldValidator::setProgramText(m_controls.messageNames[row], name);
    EditorFieldValidator::setProgramText(m_controls.messages[row], text);
    m_fillingRow = -1;
    enforceBudget(row, Field::Text);
    enforceBudget(row, Field::Name);
}

void GroupEditor::SaveButton_Action()
{
    const QStringList names = fieldNames();
    const QStringList texts = fieldTexts();
    m_book.snapshotCurrentGroupName();
    m_book.snapshotRows(names, texts);
    m_book.commit(names, texts);
    emit bookSaved();
    m_controls.dummyField->setFocus();
    m_controls.saveButton->setEnabled(false);
}
