/*
 * Holds the ten group records with the group names, and the snapshots that isDirty compares the
 * editor's rows and names against. takeAllGroupNames sets the names and their snapshots from the
 * records. snapshotRows sets the row snapshots. commit rebuilds the current group's record from
 * its name and the rows.
 */
#include "book/MessageBook.h"

namespace {
QStringList emptyGroups()
{
    QStringList list;
    for (int g = 0; g < BookRules::kGroupCount; ++g)
        list.append(QString());
    return list;
}

bool sameText(const QString &a, const QString &b)
{
    // Letter case alone never counts as a change.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
}

// Every list starts with ten empty entries, so indexing by group 0-9 stays in range.
MessageBook::MessageBook() : GroupNames(emptyGroups()), GroupMessages(emptyGroups()), m_OldGroupNames(emptyGroups()) {}

QStringList MessageBook::defaultBook()
{
    // Not the written form: the lenient decoder reads them, and a save rewrites them.
    QStringList book{QStringLiteral("Group 1[Message1[This is an example message") + QString(20, QLatin1Char(']'))};
    for (int g = 2; g <= BookRules::kGroupCount; ++g)
        book.append(QStringLiteral("Group %1[[").arg(g));
    return book;
}

QStringList MessageBook::withAllGroups(QStringList records)
{
    if (records.isEmpty())
        return defaultBook();
    const QStringList defaults = defaultBook();
    // Three stored records take the defaults for groups 4 to 10.
    while (records.size() < BookRules::kGroupCount)
        records.append(defaults.at(records.size()));
    return records;
}

void MessageBook::takeAllGroupNames()
{
    for (int g = 0; g < BookRules::kGroupCount; ++g) {
        // value(g) yields an empty record, and so an empty name, for a group missing from a short
        // list.
        GroupNames[g] = decodeGroupRecord(GroupMessages.value(g)).groupName;
        m_OldGroupNames[g] = GroupNames[g];
    }
}

void MessageBook::snapshotRows(const QStringList &names, const QStringList &texts)
{
    for (int r = 0; r < BookRules::kMessageCount; ++r) {
        m_OldCells[r][0] = names.value(r);
        m_OldCells[r][1] = texts.value(r);
    }
}

void MessageBook::snapshotCurrentGroupName()
{
    m_OldGroupNames[m_CurrentGroup] = GroupNames[m_CurrentGroup];
}

void MessageBook::commit(const QStringList &names, const QStringList &texts)
{
    // setGroupMessages may leave fewer records than the current group needs.
    while (GroupMessages.size() <= m_CurrentGroup)
        GroupMessages.append(QString());
    GroupMessages[m_CurrentGroup] = encodeGroupRecord(GroupNames[m_CurrentGroup], names, texts);
}

bool MessageBook::isDirty(const QStringList &names, const QStringList &texts) const
{
    for (int g = 0; g < BookRules::kGroupCount; ++g) {
        // Any group's name differing makes the book dirty, even when the shown rows are unchanged.
        if (!sameText(m_OldGroupNames[g], GroupNames[g]))
            return true;
    }
    for (int r = 0; r < BookRules::kMessageCount; ++r) {
        if (!sameText(m_OldCells[r][0], names.value(r)))
            return true;
        if (!sameText(m_OldCells[r][1], texts.value(r)))
            return true;
    }
    return false;
}

void MessageBook::setGroupName(int group, const QString &name)
{
    if (group >= 0 && group < GroupNames.size())
        GroupNames[group] = name;
}

void MessageBook::setCurrentGroup(int group)
{
    if (group >= 0 && group < BookRules::kGroupCount)
        m_CurrentGroup = quint8(group);
}
