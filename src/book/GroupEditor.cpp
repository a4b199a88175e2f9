#include "book/GroupEditor.h"

#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "book/TextLength.h"
#include "platform/Dialogs.h"


GroupEditor::GroupEditor(MessageBook &book, Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_book(book), m_dialogs(dialogs)
{
}

QStringList GroupEditor::fieldNames() const
{
    return QStringList(m_names.begin(), m_names.end());
}

QStringList GroupEditor::fieldTexts() const
{
    return QStringList(m_texts.begin(), m_texts.end());
}

qsizetype GroupEditor::charsLeft(int row) const
{
    if (row < 0 || row >= BookRules::kMessageCount)
        return 0;
    return BookRules::rowCharsLeft(m_names[row], m_texts[row]);
}

bool GroupEditor::isDirty() const
{
    return m_book.isDirty(fieldNames(), fieldTexts());
}

void GroupEditor::setSaveEnabled(bool enabled)
{
    if (m_saveEnabled == enabled)
        return;
    m_saveEnabled = enabled;
    emit saveEnabledChanged(enabled);
}

void GroupEditor::showGroupRows(int group)
{
    const GroupRecord decoded = decodeGroupRecord(m_book.groupMessages().value(group));
    for (int r = 0; r < BookRules::kMessageCount; ++r)
        fillRow(r, decoded.names.at(r), decoded.texts.at(r));
    // Taken from the fields: what the budget cut is part of the snapshot.
    m_book.snapshotRows(fieldNames(), fieldTexts());
}

void GroupEditor::initializeUI()
{
    m_book.takeAllGroupNames();
    for (int g = 0; g < BookRules::kGroupCount; ++g)
        emit groupCaptionChanged(g, m_book.groupNames()[g]);
    m_book.setCurrentGroup(0);
    setGroupNameField(m_book.groupNames()[0]);
    emit defaultGroupChanged(0);
    showGroupRows(0);
}

void GroupEditor::GroupButton_Action(int k)
{
    if (k < 0 || k >= BookRules::kGroupCount)
        return;
    emit editingEnded();
    if (k != m_book.currentGroup() && m_saveEnabled) {
        // The question's loop runs events; the editor outlives it, for its owner, the window, is
        // deleted only after the event loop has ended.
        const Dialogs::SaveAnswer answer
            = m_dialogs.askSave(QStringLiteral("Do you want to save changes to this group before changing?"));
        switch (answer) {
        case Dialogs::SaveAnswer::Save: SaveButton_Action(); break;
        case Dialogs::SaveAnswer::DontSave:
            // The typed group name stays in GroupNames (and so keeps the book dirty) until
            // that group is saved; only the message edits are dropped.
            setSaveEnabled(false);
            break;
        case Dialogs::SaveAnswer::Cancel: return;
        }
    }
    m_book.setCurrentGroup(quint8(k));
    m_Startup = true;
    setGroupNameField(m_book.groupNames()[k]);
    emit defaultGroupChanged(k);
    showGroupRows(k);
    m_Startup = false;
}

void GroupEditor::setGroupNameField(const QString &text)
{
    if (text == m_groupName)
        return;
    GroupName_TextChange(text);
    emit groupNameSet(text);
}

void GroupEditor::GroupName_TextChange(const QString &text)
{
    if (text == m_groupName)
        return; // the editor's own text coming back
    m_groupName = text;
    m_book.setGroupName(m_book.currentGroup(), text);
    emit groupCaptionChanged(m_book.currentGroup(), text);
    if (!m_Startup)
        setSaveEnabled(isDirty());
}

void GroupEditor::MessageName_TextChange(int row, const QString &text)
{
    if (row < 0 || row >= BookRules::kMessageCount || text == m_names[row])
        return;
    m_names[row] = text;
    rowChanged(row, Field::Name);
}

void GroupEditor::Message_TextChange(int row, const QString &text)
{
    if (row < 0 || row >= BookRules::kMessageCount || text == m_texts[row])
        return;
    m_texts[row] = text;
    rowChanged(row, Field::Text);
}

void GroupEditor::setField(int row, Field field, const QString &text, bool cut)
{
    const QString &now = field == Field::Name ? m_names[row] : m_texts[row];
    if (text == now)
        return;
    if (field == Field::Name)
        MessageName_TextChange(row, text);
    else
        Message_TextChange(row, text);
    emit fieldSet(row, field, text, cut);
}

void GroupEditor::rowChanged(int row, Field changed)
{
    if (!m_Startup)
        setSaveEnabled(isDirty());
    if (row == m_fillingRow)
        return; // judged once both fields hold their new contents
    enforceBudget(row, changed);
}

void GroupEditor::showCounter(int row)
{
    emit counterChanged(row, int(charsLeft(row)));
}

void GroupEditor::enforceBudget(int row, Field changed)
{
    const qsizetype left = charsLeft(row);
    if (left < 0) {
        const QString text = changed == Field::Name ? m_names[row] : m_texts[row];
        setField(row, changed, TextLength::leftChars(text, TextLength::chars(text) + left), true);
    }
    showCounter(row);
}

void GroupEditor::fillRow(int row, const QString &givenName, const QString &givenText)
{
    if (row < 0 || row >= BookRules::kMessageCount)
        return;
    // What the book cannot keep ("[" and "]", which delimit the group record, and the wire's
    // frame bytes) stays out of the row, so that saving it cannot cut the record or a frame;
    // the row as the budget leaves it is worked out before the fields take it: each field
    // gets its contents once.
    const BookRules::KeptRow kept = BookRules::keptRow(givenName, givenText);
    // New contents are judged for Save even when their cut equals what the row holds.
    const bool arriving
        = BookRules::keptText(givenName) != m_names[row] || BookRules::keptText(givenText) != m_texts[row];
    m_fillingRow = row;
    setField(row, Field::Name, kept.name, kept.nameCut);
    setField(row, Field::Text, kept.text, kept.textCut);
    m_fillingRow = -1;
    if (arriving && !m_Startup)
        setSaveEnabled(isDirty());
    showCounter(row);
}

void GroupEditor::SaveButton_Action()
{
    const QStringList names = fieldNames();
    const QStringList texts = fieldTexts();
    m_book.snapshotCurrentGroupName();
    m_book.snapshotRows(names, texts);
    m_book.commit(names, texts);
    emit bookSaved();
    emit editingEnded();
    setSaveEnabled(false);
}
